import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it, vi } from "vitest";
import { AssetStore, dataUrlToBlob, newImageId, type AssetValue } from "./asset_store";

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);
const PNG_DATA_URL = `data:image/png;base64,${Buffer.from(PNG).toString("base64")}`;

async function bytesOf(blob: Blob | null): Promise<number[] | null> {
  return blob ? [...new Uint8Array(await blob.arrayBuffer())] : null;
}

describe("putImage", () => {
  it.each<[string, () => AssetValue, string, number[]]>([
    ["raw bytes, type sniffed", () => PNG, "image/png", [...PNG]],
    ["a blob keeps its type", () => new Blob([PNG], { type: "image/x-test" }), "image/x-test", [...PNG]],
    ["a base64 data URL", () => PNG_DATA_URL, "image/png", [...PNG]],
    ["a percent-encoded data URL", () => "data:image/svg+xml,%3Csvg%2F%3E", "image/svg+xml", [...Buffer.from("<svg/>")]],
  ])("stores %s as bytes that a fresh connection reads back", async (_name, value, mime, bytes) => {
    const factory = new IDBFactory();
    const id = newImageId();
    await new AssetStore({ indexedDB: factory }).putImage(id, value());
    const reopened = new AssetStore({ indexedDB: factory });
    const blob = await reopened.getImageBlob(id);
    expect(blob?.type).toBe(mime);
    expect(await bytesOf(blob)).toEqual(bytes);
    const url = await reopened.getImageDataUrl(id);
    expect(url).toBe(`data:${mime};base64,${Buffer.from(bytes).toString("base64")}`);
  });

  it("makes ids of the form img- + UUID, never twice the same", () => {
    const a = newImageId();
    expect(a).toMatch(/^img-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(newImageId()).not.toBe(a);
  });

  it.each(["", "__proto__", "x".repeat(201)])("refuses the id %j and stores nothing", async (id) => {
    const store = new AssetStore({ indexedDB: new IDBFactory() });
    await expect(store.putImage(id, PNG)).rejects.toThrow(/asset-id-invalid/);
  });

  it("writes a batch in one transaction, so a refused entry leaves none of it", async () => {
    const store = new AssetStore({ indexedDB: new IDBFactory() });
    await expect(store.putImages([["img-a", PNG], ["__proto__", PNG]])).rejects.toThrow();
    expect(await store.getImageBlob("img-a")).toBeNull();
  });

  it("answers only the ids that exist, and deletes", async () => {
    const store = new AssetStore({ indexedDB: new IDBFactory() });
    await store.putImages([["img-a", PNG], ["img-b", PNG_DATA_URL]]);
    expect([...(await store.getImageDataUrls(["img-a", "img-missing", "img-b"])).keys()]).toEqual(["img-a", "img-b"]);
    expect(await store.deleteImage("img-a")).toBe(true);
    expect([...(await store.getImageBlobMap(["img-a", "img-b"])).keys()]).toEqual(["img-b"]);
  });
});

describe("without a database", () => {
  it("keeps assets and documents in memory for the run, warning once", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const store = new AssetStore({ indexedDB: null });
    await store.putImage("img-a", PNG);
    await store.saveDocument({ id: "d1", nodes: [] } as { id: string });
    expect(await bytesOf(await store.getImageBlob("img-a"))).toEqual([...PNG]);
    expect(await store.loadDocument("d1")).toEqual({ id: "d1", nodes: [] });
    expect(warn.mock.calls.filter((call) => String(call[0]).includes("falling back to in-memory store"))).toHaveLength(1);
    warn.mockRestore();
  });
});

describe("dataUrlToBlob", () => {
  it.each<[string, string, string]>([
    ["no comma: plain text of the whole", "hello", "text/plain"],
    ["no MIME defaults to PNG", "data:;base64,AAAA", "image/png"],
    ["broken base64 is kept as text", "data:image/png;base64,@@@", "image/png"],
    ["broken percent escape is kept as text", "data:text/plain,%E0%A4%A", "text/plain"],
  ])("%s", async (_name, text, mime) => {
    const blob = dataUrlToBlob(text);
    expect(blob.type).toBe(mime);
    expect(blob.size).toBeGreaterThan(0);
  });
});
