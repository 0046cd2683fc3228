import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it } from "vitest";
import { COVERS_KEPT, COVER_TEXT_LIMIT, CoverStore } from "./cover_store";

const cover = (n: number) => `data:image/png;base64,${n}`;

describe.each([
  ["database", () => new IDBFactory() as IDBFactory | null],
  ["memory", () => null],
])("the cover store in %s", (_name, makeFactory) => {
  it("keeps a picture data URL by path and ignores anything else", async () => {
    const factory = makeFactory();
    let clock = 0;
    const store = new CoverStore(() => factory, () => (clock += 1));
    await store.put("/p/a.qel", cover(1));
    await store.put("/p/b.qel", "data:text/html,<script>");
    await store.put("/p/c.qel", `data:image/png;base64,${"A".repeat(COVER_TEXT_LIMIT)}`);
    await store.put("/p/d.qel", null);
    expect(await store.get("/p/a.qel")).toBe(cover(1));
    for (const key of ["/p/b.qel", "/p/c.qel", "/p/d.qel", "/p/none.qel"]) expect(await store.get(key)).toBeNull();
    await store.put("/p/a.qel", cover(2));
    expect(await store.get("/p/a.qel")).toBe(cover(2));
  });
});

describe("the cover store's limit", () => {
  it("drops the oldest covers beyond the limit", async () => {
    const factory = new IDBFactory();
    let clock = 0;
    const store = new CoverStore(() => factory, () => (clock += 1));
    for (let n = 0; n <= COVERS_KEPT; n += 1) await store.put(`/p/${n}.qel`, cover(n));
    expect(await store.get("/p/0.qel")).toBeNull();
    expect(await store.get("/p/1.qel")).toBe(cover(1));
    expect(await new CoverStore(() => factory).get(`/p/${COVERS_KEPT}.qel`)).toBe(cover(COVERS_KEPT));
  });
});
