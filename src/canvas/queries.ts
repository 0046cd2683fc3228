import { ancestryOf } from "./ancestry";
import { REGION_PALETTE, type CanvasDocument, type CanvasNode } from "./nodes";

// Read-only questions about a document. None of them changes it; lists they
// return are fresh copies the caller may change.

export function findNode(doc: CanvasDocument, id: string): CanvasNode | null {
  return ancestryOf(doc.nodes).byId.get(id) ?? null;
}

export function nodeRect(node: CanvasNode) {
  return { x: node.x, y: node.y, width: node.width, height: node.height };
}

export const isGroupNode = (node: CanvasNode | null | undefined): boolean => node?.kind === "group";

/** A frame: a group marked as one by any of the flags files carry. */
export function isFrameNode(node: CanvasNode): boolean {
  return node.kind === "group" && (node.frame === true || node.isFrame === true || node.containerType === "frame");
}

/** A section: a group marked as one by any of the flags files carry. */
export function isSectionNode(node: CanvasNode): boolean {
  return node.kind === "group" && (node.section === true || node.isSection === true || node.containerType === "section");
}

export const isBooleanNode = (node: CanvasNode | null | undefined): boolean => node?.kind === "boolean";
export const isContainerNode = (node: CanvasNode | null | undefined): boolean => isGroupNode(node) || isBooleanNode(node);
export const isRegionNode = (node: CanvasNode | null | undefined): boolean => node?.kind === "region";
export const isAdjustmentNode = (node: CanvasNode | null | undefined): boolean => node?.kind === "adjustment";

export function groupChildren(doc: CanvasDocument, id: string): CanvasNode[] {
  return [...(ancestryOf(doc.nodes).childrenByParent.get(id) ?? [])];
}

export function booleanChildren(doc: CanvasDocument, id: string): CanvasNode[] {
  return groupChildren(doc, id);
}

/** Depth first: each child followed by its own descendants when it is a container. */
export function groupDescendants(doc: CanvasDocument, id: string): CanvasNode[] {
  const { childrenByParent } = ancestryOf(doc.nodes);
  const out: CanvasNode[] = [];
  const seen = new Set<string>([id]);
  // An explicit stack keeps the depth-first order without recursion.
  const stack: CanvasNode[] = [...(childrenByParent.get(id) ?? [])].reverse();
  while (stack.length > 0) {
    const child = stack.pop()!;
    if (seen.has(child.id)) continue;
    seen.add(child.id);
    out.push(child);
    if (isContainerNode(child)) stack.push(...[...(childrenByParent.get(child.id) ?? [])].reverse());
  }
  return out;
}

export function topLevelGroupOf(doc: CanvasDocument, node: CanvasNode): CanvasNode | null {
  const { byId } = ancestryOf(doc.nodes);
  const seen = new Set<string>([node.id]);
  let current: CanvasNode | null = null;
  let parentId = node.parentId;
  while (typeof parentId === "string") {
    const parent = byId.get(parentId);
    if (!parent || !isContainerNode(parent) || seen.has(parent.id)) return null;
    seen.add(parent.id);
    current = parent;
    parentId = parent.parentId;
  }
  return current;
}

export function isHiddenByGroup(doc: CanvasDocument, node: CanvasNode): boolean {
  return ancestryOf(doc.nodes).flags(node).hidden;
}

export function isInsideBooleanGroup(doc: CanvasDocument, node: CanvasNode): boolean {
  return ancestryOf(doc.nodes).flags(node).inBoolean;
}

export function isLockedByGroup(doc: CanvasDocument, node: CanvasNode): boolean {
  const { byId } = ancestryOf(doc.nodes);
  const seen = new Set<string>([node.id]);
  let parentId = node.parentId;
  while (typeof parentId === "string" && !seen.has(parentId)) {
    const parent = byId.get(parentId);
    if (!parent) return false;
    if (parent.locked === true) return true;
    seen.add(parentId);
    parentId = parent.parentId;
  }
  return false;
}

export function imageUnderRect(doc: CanvasDocument, rect: { x: number; y: number; width: number; height: number }): CanvasNode | null {
  for (let i = doc.nodes.length - 1; i >= 0; i--) {
    const n = doc.nodes[i]!;
    if (n.kind !== "image" || n.visible === false) continue;
    const w = Math.min(n.x + n.width, rect.x + rect.width) - Math.max(n.x, rect.x);
    const h = Math.min(n.y + n.height, rect.y + rect.height) - Math.max(n.y, rect.y);
    if (w > 0 && h > 0) return n;
  }
  return null;
}

export function hasBlendModes(doc: CanvasDocument): boolean {
  return doc.nodes.some((n) => n.blendMode !== undefined && n.blendMode !== "source-over");
}

export function effectivePage(doc: CanvasDocument) {
  const crop = doc.crop as { x: number; y: number; width: number; height: number } | undefined;
  if (crop && crop.width > 0 && crop.height > 0) return { x: crop.x, y: crop.y, width: crop.width, height: crop.height };
  return { x: 0, y: 0, width: doc.width, height: doc.height };
}

export function regionsOf(doc: CanvasDocument) {
  if (!doc.width || !doc.height) return [];
  return doc.nodes
    .filter((n) => n.kind === "region")
    .map((n, i) => {
      const palette = REGION_PALETTE[i % REGION_PALETTE.length]!;
      const own = typeof n.color === "string";
      return {
        id: n.id,
        label: typeof n.label === "string" ? n.label : "",
        intent: n.intent,
        color: own ? (n.color as string) : palette.color,
        colorName: own ? n.colorName : palette.name,
        x: n.x / doc.width,
        y: n.y / doc.height,
        width: n.width / doc.width,
        height: n.height / doc.height,
      };
    });
}

/** The first non-empty trimmed line is the region's name, the other non-empty lines its detail. */
export function regionParts(label: unknown): { name: string; detail: string[] } {
  const lines = (typeof label === "string" ? label : "").split("\n").map((l) => l.trim()).filter((l) => l !== "");
  return { name: lines[0] ?? "", detail: lines.slice(1) };
}

export function regionName(label: unknown): string {
  return regionParts(label).name;
}

export function promptLayersOf(doc: CanvasDocument) {
  if (!doc.width || !doc.height) return [];
  return doc.nodes
    .filter((n) => n.kind !== "region" && typeof n.prompt === "string" && n.prompt.trim() !== "")
    .map((n) => ({
      kind: n.kind,
      prompt: (n.prompt as string).trim(),
      x: n.x / doc.width,
      y: n.y / doc.height,
      width: n.width / doc.width,
      height: n.height / doc.height,
    }))
    .sort((a, b) => a.y - b.y || a.x - b.x);
}

/** Plain groups and the overlay and adjustment kinds have no colour of their own. */
export function supportsColour(node: CanvasNode): boolean {
  if (node.kind === "region" || node.kind === "adjustment") return false;
  if (node.kind === "group") return isFrameNode(node) || isSectionNode(node);
  return true;
}

export function colourKeyOf(node: CanvasNode): "stroke" | "fill" {
  return node.kind === "path" ? "stroke" : "fill";
}

export function normalizeNodeName(name: unknown): string | undefined {
  if (typeof name !== "string") return undefined;
  const trimmed = name.trim();
  return trimmed === "" ? undefined : trimmed;
}
