import { describe, expect, it } from "vitest";

import { EditorSessionCache, type EditorSessionEntry } from "./editor_session_cache";

const entry = (editorPageSession: number): EditorSessionEntry => ({ session: { current: null, history: { entries: [], currentIndex: 0 }, applied: null }, viewport: { panX: 1, panY: 2, zoom: 1 }, editorPageSession });

describe("EditorSessionCache", () => {
  it("gives a session back only within the project session it was stored in", () => {
    const cache = new EditorSessionCache();
    const stored = entry(3);
    cache.put("document-1", "page-1", stored);
    expect(cache.get("document-1", "page-1", 3)).toBe(stored);
    expect(cache.get("document-1", "page-1", 4)).toBeNull();
    expect(cache.get("document-2", "page-1", 3)).toBeNull();
  });

  it.each([
    ["retainOpen", (cache: EditorSessionCache) => cache.retainOpen(["document-10"])],
    ["dropDocument", (cache: EditorSessionCache) => cache.dropDocument("document-1")],
  ])("%s drops document-1 without touching document-10", (_case, drop) => {
    const cache = new EditorSessionCache();
    cache.put("document-1", "page-1", entry(1));
    cache.put("document-1", "page-2", entry(1));
    cache.put("document-10", "page-1", entry(1));
    drop(cache);
    expect(cache.keys()).toEqual(["document-10:page-1"]);
  });
});
