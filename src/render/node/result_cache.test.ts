import { describe, expect, it } from "vitest";

import { ResultCache, resultCaches, RESULT_CACHE_LIMITS } from "./result_cache";

describe("the painter's result caches", () => {
  it("are sized 24, 24 and 32", () => {
    const caches = resultCaches();
    expect({ boolean: caches.boolean.limit, customBlend: caches.customBlend.limit, softPath: caches.softPath.limit }).toEqual({ boolean: 24, customBlend: 24, softPath: 32 });
    expect(RESULT_CACHE_LIMITS).toEqual({ boolean: 24, customBlend: 24, softPath: 32 });
  });

  it("key by the parameters' JSON, whatever the order of their fields", () => {
    const cache = new ResultCache<string>(4);
    cache.set({ node: "a", region: { x: 1, y: 2 } }, "first");
    expect(cache.get({ region: { y: 2, x: 1 }, node: "a" })).toBe("first");
    expect(cache.get({ node: "a", region: { x: 1, y: 3 } })).toBeUndefined();
    // Arrays keep their order: a transform is not a set.
    cache.set({ matrix: [1, 0, 0, 1] }, "m");
    expect(cache.get({ matrix: [0, 1, 1, 0] })).toBeUndefined();
  });

  it("drop the least recently used entry first, a read counting as a use", () => {
    const cache = new ResultCache<number>(3);
    for (const n of [1, 2, 3]) cache.set({ n }, n);
    expect(cache.get({ n: 1 })).toBe(1);
    cache.set({ n: 4 }, 4);
    expect(cache.get({ n: 2 })).toBeUndefined();
    expect([1, 3, 4].map((n) => cache.get({ n }))).toEqual([1, 3, 4]);
    cache.set({ n: 3 }, 30);
    cache.set({ n: 5 }, 5);
    expect(cache.size).toBe(3);
    expect(cache.get({ n: 1 })).toBeUndefined();
    expect(cache.get({ n: 3 })).toBe(30);
  });
});
