import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it, vi } from "vitest";
import { dozazeDocument, dozazeImageNode, dozazeRectNode } from "../../canvas/nodes";
import { pageRecord } from "../../canvas/pages";
import { AssetStore } from "../assets/asset_store";
import { documentAssetIds, nameTransientPictures } from "./document_assets";
import { buildProjectQelFile, EDITOR_PIXEL_SAVE_FAILED, hydrateQelImages, projectFromQelFile, type ProjectSnapshot } from "./project_file";
import { encodeQelBinary, parseQelFile } from "./qel_container";

const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 9]);

const page = (nodes: unknown[], extra: Record<string, unknown> = {}) => ({ version: 2, width: 100, height: 100, nodes, ...extra });

describe("the assets a document needs", () => {
  it.each<[string, unknown, string[]]>([
    ["an image node", page([{ kind: "image", imageId: "img-node" }]), ["img-node"]],
    ["a shape's own image fill", page([{ kind: "rect", fill: "blob:x", imageId: "img-shape" }]), ["img-shape"]],
    ["a fills entry", page([{ kind: "rect", fills: [{ fill: "#fff" }, { fill: "blob:y", imageId: "img-entry" }] }]), ["img-entry"]],
    ["a layer mask", page([{ kind: "rect", maskId: "mask-1" }]), ["mask-1"]],
    ["a paint layer", page([{ kind: "image", paint: true, imageId: "img-paint" }]), ["img-paint"]],
    ["a video", page([{ kind: "video", assetId: "vid-1" }]), ["vid-1"]],
    ["a component's document", page([], { components: { c1: page([{ kind: "image", imageId: "img-comp" }]) } }), ["img-comp"]],
    ["a second page", page([{ kind: "image", imageId: "img-a" }], { pages: [{ id: "p1" }, { id: "p2", sceneDoc: page([{ kind: "rect", fills: [{ imageId: "img-b" }] }, { kind: "image", imageId: "img-a" }]) }] }), ["img-a", "img-b"]],
  ])("include %s", (_name, doc, ids) => {
    expect(documentAssetIds(doc)).toEqual(ids);
  });

  it("are found in a component that shows itself without looping", () => {
    const doc: Record<string, unknown> = page([{ kind: "image", imageId: "img-loop" }]);
    doc.components = { self: doc };
    expect(documentAssetIds(doc)).toEqual(["img-loop"]);
  });
});

describe("pictures drawn from transient URLs", () => {
  it("get asset ids on image sources, own fills and fill entries, one id per URL, the input unchanged", () => {
    const doc = page([
      { id: "a", kind: "image", src: "blob:http://x/1" },
      { id: "b", kind: "rect", fill: "file:///tmp/p.png" },
      { id: "c", kind: "rect", fills: [{ fill: "blob:http://x/1" }, { fill: "#000" }] },
      { id: "d", kind: "image", src: "blob:http://x/2", imageId: "img-kept" },
    ]);
    const before = JSON.stringify(doc);
    let n = 0;
    const ids = new Map<string, string>();
    const { doc: named, pictures } = nameTransientPictures(doc, (url) => ids.get(url) ?? (ids.set(url, `img-${++n}`), `img-${n}`));
    expect(JSON.stringify(doc)).toBe(before);
    expect(pictures).toEqual([
      { id: "img-1", url: "blob:http://x/1" },
      { id: "img-2", url: "file:///tmp/p.png" },
      { id: "img-kept", url: "blob:http://x/2" },
    ]);
    expect(documentAssetIds(named)).toEqual(["img-1", "img-2", "img-kept"]);
  });
});

function project(nodes: ReturnType<typeof pageRecord>[]): ProjectSnapshot {
  return { nodes, editingNodeId: nodes[0]!.id, editorArtboardLayouts: { [nodes[0]!.id]: { x: 5, y: 6, width: 100, height: 100 } }, editorCamera: { panX: 1, panY: 2, zoom: 0.5 }, canvasBackgroundColor: "#101010" };
}

describe("a saved project", () => {
  it("carries a shape's image fill from the store and a blob picture through the file, and reopens with both", async () => {
    const store = new AssetStore({ indexedDB: new IDBFactory() });
    await store.putImage("img-fill", PNG);
    const shape = { ...dozazeRectNode(0, 0, 50, 50), fills: [{ fill: "blob:gone", imageId: "img-fill", opacity: 1, visible: true }] };
    const image = dozazeImageNode(10, 10, 20, 20, null, "blob:http://page/abc");
    const pages = [pageRecord("page-a", "One", { ...dozazeDocument(100, 100), nodes: [shape] }), pageRecord("page-b", "Two", { ...dozazeDocument(100, 100), nodes: [image] })];
    const readUrl = vi.fn(async () => ({ bytes: Uint8Array.from([0xff, 0xd8, 0xff, 1]), mime: "image/jpeg" }));
    const built = await buildProjectQelFile(project(pages), { store, readUrl, editorFor: () => null, idForUrl: () => "img-from-blob" });
    expect(built.unreadable).toEqual([]);
    expect(readUrl).toHaveBeenCalledWith("blob:http://page/abc");

    const reopened = parseQelFile(encodeQelBinary(built.file));
    const fresh = new AssetStore({ indexedDB: new IDBFactory() });
    await hydrateQelImages([reopened], fresh);
    expect([...(await fresh.getAssets(["img-fill", "img-from-blob"])).values()].map((a) => [...a.bytes])).toEqual([[...PNG], [0xff, 0xd8, 0xff, 1]]);
    const loaded = projectFromQelFile(reopened, { fileName: "p.qel" });
    expect(loaded.nodes.map((p) => [p.id, p.data.label, p.data.editorDoc.nodes.length])).toEqual([["page-a", "One", 1], ["page-b", "Two", 1]]);
    expect(loaded.nodes[1]!.data.editorDoc.nodes[0]!.imageId).toBe("img-from-blob");
    expect(loaded.editorArtboardLayouts!["page-a"]).toEqual({ x: 5, y: 6, width: 100, height: 100 });
    expect(loaded.editorCamera).toEqual({ panX: 1, panY: 2, zoom: 0.5 });
  });

  it("reports an asset that nothing can read instead of dropping it silently", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const store = new AssetStore({ indexedDB: new IDBFactory() });
    const pages = [pageRecord("p", "P", { ...dozazeDocument(100, 100), nodes: [dozazeImageNode(0, 0, 5, 5, "img-lost", null)] })];
    const built = await buildProjectQelFile(project(pages), { store, editorFor: () => null, idForUrl: () => "x" });
    expect(built.unreadable.map((u) => u.id)).toEqual(["img-lost"]);
    vi.restoreAllMocks();
  });

  it("fails when an editor still holds pixels it could not persist", async () => {
    const store = new AssetStore({ indexedDB: new IDBFactory() });
    const doc = dozazeDocument(100, 100);
    const pages = [pageRecord("p", "P", doc)];
    const editor = { getDocument: () => doc, flushPendingWrites: async () => {}, hasUncommittedPixels: () => true };
    await expect(buildProjectQelFile(project(pages), { store, editorFor: () => editor, idForUrl: () => "x" })).rejects.toThrow(EDITOR_PIXEL_SAVE_FAILED);
  });

  it("rolls an asset import back: new ids deleted, replaced bytes restored", async () => {
    const store = new AssetStore({ indexedDB: new IDBFactory() });
    await store.putImage("img-old", Uint8Array.from([1]));
    const file = parseQelFile(encodeQelBinary({ format: "qel-editor", version: 2, kind: "design", document: page([]), assets: { "img-old": PNG, "img-new": PNG } }));
    const rollback = await hydrateQelImages([file], store);
    expect((await store.getAssets(["img-old"])).get("img-old")!.bytes).toEqual(PNG);
    await rollback();
    const after = await store.getAssets(["img-old", "img-new"]);
    expect([...after.keys()]).toEqual(["img-old"]);
    expect([...after.get("img-old")!.bytes]).toEqual([1]);
  });

  it("takes a picture stored as a data URL that is not base64 and saves it again as bytes", async () => {
    const json = JSON.stringify({ format: "qel", version: 1, document: page([{ id: "i", kind: "image", imageId: "img-svg", x: 0, y: 0, width: 5, height: 5 }]), images: { "img-svg": "data:image/svg+xml,%3Csvg%2F%3E" } });
    const file = parseQelFile(new TextEncoder().encode(json));
    const store = new AssetStore({ indexedDB: new IDBFactory() });
    await hydrateQelImages([file], store);
    const project = projectFromQelFile(file);
    const built = await buildProjectQelFile({ nodes: project.nodes, editingNodeId: project.nodes[0]!.id, editorArtboardLayouts: {}, editorCamera: { panX: 0, panY: 0, zoom: 1 }, canvasBackgroundColor: "#000" }, { store, editorFor: () => null, idForUrl: () => "x" });
    expect(built.unreadable).toEqual([]);
    const reread = parseQelFile(encodeQelBinary(built.file));
    const asset = reread.assets!["img-svg"] as { bytes: Uint8Array; mime: string };
    expect([Buffer.from(asset.bytes).toString(), asset.mime]).toEqual(["<svg/>", "image/svg+xml"]);
  });

  it("gives repeated or missing page ids fresh ones, keeping the first", () => {
    const file = parseQelFile(encodeQelBinary({ format: "qel-editor", version: 2, kind: "design", document: page([], { pages: [{ id: "same", sceneDoc: page([]) }, { id: "same", sceneDoc: page([]) }, { sceneDoc: page([]) }] }) }));
    const ids = projectFromQelFile(file).nodes.map((p) => p.id);
    expect(ids[0]).toBe("same");
    expect(new Set(ids).size).toBe(3);
  });
});
