// Which assets a document needs. The walk covers every place a page can refer
// to stored bytes: any node's `imageId`, `maskId` and `assetId`, every paint
// entry's `imageId` (shape image fills), the `components` documents, and every
// page of a composite document, so nothing a page draws is left out of a file.

type AnyRecord = Record<string, unknown>;

export type DocumentKind = "design" | "clip" | "model3d";

const MAX_DEPTH = 32;

function isRecord(value: unknown): value is AnyRecord {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function records(value: unknown): AnyRecord[] {
  return Array.isArray(value) ? value.filter(isRecord) : [];
}

class IdList {
  readonly ids: string[] = [];
  private readonly seen = new Set<string>();
  add(value: unknown): void {
    if (typeof value !== "string" || value === "" || this.seen.has(value)) return;
    this.seen.add(value);
    this.ids.push(value);
  }
}

const NODE_ASSET_FIELDS = ["imageId", "maskId", "assetId"] as const;

function walkDesign(doc: AnyRecord, out: IdList, depth: number, visited: Set<object>): void {
  if (depth > MAX_DEPTH || visited.has(doc)) return;
  visited.add(doc);
  for (const node of records(doc.nodes)) {
    for (const field of NODE_ASSET_FIELDS) out.add(node[field]);
    for (const paint of records(node.fills)) out.add(paint.imageId);
  }
  if (isRecord(doc.components)) {
    for (const component of Object.values(doc.components)) if (isRecord(component)) walkDesign(component, out, depth + 1, visited);
  }
  for (const page of records(doc.pages)) {
    const pageDoc = isRecord(page.sceneDoc) ? page.sceneDoc : isRecord(page.document) ? page.document : page;
    walkDesign(pageDoc, out, depth + 1, visited);
  }
}

function walkClip(doc: AnyRecord, out: IdList): void {
  const timeline = isRecord(doc.timeline) ? doc.timeline : {};
  for (const track of records(timeline.tracks)) {
    for (const clip of [...records(track.clips), ...records(track.items)]) {
      out.add(clip.assetId);
      if (typeof clip.nodeId === "string" && clip.nodeId.startsWith("audio-")) out.add(clip.nodeId);
    }
  }
  for (const clip of [...records(timeline.clips), ...records(doc.clips)]) out.add(clip.assetId);
  for (const overlay of records(doc.overlays)) for (const field of ["pipAssetId", "assetId", "imageId"]) out.add(overlay[field]);
  for (const track of records(doc.audioTracks)) out.add(track.assetId ?? track.id);
}

function walkModel(doc: AnyRecord, out: IdList): void {
  for (const field of ["modelAssetId", "assetId", "previewAssetId"]) out.add(doc[field]);
  const texture = (value: unknown) => (isRecord(value) ? (value.assetId ?? value.id) : value);
  if (Array.isArray(doc.textures)) for (const entry of doc.textures) out.add(texture(entry));
  else if (isRecord(doc.textures)) for (const entry of Object.values(doc.textures)) out.add(isRecord(entry) ? entry.assetId : entry);
  const materialFields = ["mapAssetId", "normalMapAssetId", "roughnessMapAssetId", "metalnessMapAssetId", "aoMapAssetId", "textureId", "assetId"];
  for (const material of records(doc.materials)) for (const field of materialFields) out.add(material[field]);
  for (const node of records(doc.nodes)) for (const field of ["assetId", "modelAssetId", "textureId"]) out.add(node[field]);
}

/** Every asset id the document needs, each once, in order of first appearance. */
export function documentAssetIds(doc: unknown, kind: DocumentKind = "design"): string[] {
  const out = new IdList();
  if (!isRecord(doc)) return out.ids;
  if (kind === "clip") walkClip(doc, out);
  else if (kind === "model3d") walkModel(doc, out);
  else walkDesign(doc, out, 0, new Set());
  return out.ids;
}

/** The `imageId` of the first image node that has one, or null. */
export function qelMainImageId(doc: unknown): string | null {
  if (!isRecord(doc)) return null;
  for (const node of records(doc.nodes)) if (node.kind === "image" && typeof node.imageId === "string" && node.imageId !== "") return node.imageId;
  return null;
}

/** URLs whose bytes live only in this run ("blob:") or on this machine ("file:"). */
export function isTransientPictureUrl(value: unknown): value is string {
  if (typeof value !== "string") return false;
  const lower = value.trim().slice(0, 5).toLowerCase();
  return lower === "blob:" || lower === "file:";
}

/** A picture a document draws from a transient URL, now named by an asset id. */
export interface TransientPicture {
  id: string;
  url: string;
}

/**
 * Gives every picture drawn from a "blob:" or "file:" URL (an image node's
 * `src`, a node's image `fill`, a paint entry's `fill`) an asset id, so that
 * its bytes can travel in the file. A picture that already has an id keeps
 * it; the same URL always gets the same id through `idFor`. Returns the new
 * document (the input is not changed) and the pictures to read.
 */
export function nameTransientPictures<T>(doc: T, idFor: (url: string) => string): { doc: T; pictures: TransientPicture[] } {
  const pictures: TransientPicture[] = [];
  const seen = new Set<string>();
  const note = (id: string, url: string) => {
    if (seen.has(id)) return;
    seen.add(id);
    pictures.push({ id, url });
  };
  const visit = (value: AnyRecord, depth: number): AnyRecord => {
    if (depth > MAX_DEPTH) return value;
    let changed = false;
    const nextNodes = Array.isArray(value.nodes)
      ? (value.nodes as unknown[]).map((raw) => {
          if (!isRecord(raw)) return raw;
          let node = raw;
          const ownUrl = raw.kind === "image" ? raw.src : Array.isArray(raw.fills) ? null : raw.fill;
          if (isTransientPictureUrl(ownUrl)) {
            const id = typeof raw.imageId === "string" && raw.imageId !== "" ? raw.imageId : idFor(ownUrl);
            note(id, ownUrl);
            if (id !== raw.imageId) node = { ...node, imageId: id };
          }
          if (Array.isArray(raw.fills) && records(raw.fills).some((paint) => isTransientPictureUrl(paint.fill))) {
            node = {
              ...node,
              fills: (raw.fills as unknown[]).map((paint) => {
                if (!isRecord(paint) || !isTransientPictureUrl(paint.fill)) return paint;
                const id = typeof paint.imageId === "string" && paint.imageId !== "" ? paint.imageId : idFor(paint.fill);
                note(id, paint.fill);
                return id === paint.imageId ? paint : { ...paint, imageId: id };
              }),
            };
          }
          if (node !== raw) changed = true;
          return node;
        })
      : value.nodes;
    let components = value.components;
    if (isRecord(value.components)) {
      const next: AnyRecord = {};
      for (const [key, component] of Object.entries(value.components)) {
        next[key] = isRecord(component) ? visit(component, depth + 1) : component;
        if (next[key] !== component) changed = true;
      }
      components = next;
    }
    let pages = value.pages;
    if (Array.isArray(value.pages)) {
      pages = (value.pages as unknown[]).map((page) => {
        if (!isRecord(page)) return page;
        const key = isRecord(page.sceneDoc) ? "sceneDoc" : isRecord(page.document) ? "document" : null;
        if (!key) return page;
        const inner = visit(page[key] as AnyRecord, depth + 1);
        if (inner === page[key]) return page;
        changed = true;
        return { ...page, [key]: inner };
      });
    }
    if (!changed) return value;
    return { ...value, nodes: nextNodes, ...(components !== undefined ? { components } : {}), ...(pages !== undefined ? { pages } : {}) };
  };
  const next = isRecord(doc) ? (visit(doc, 0) as T) : doc;
  return { doc: next, pictures };
}
