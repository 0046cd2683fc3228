import { describe, expect, it } from "vitest";

import type { ReadyBitmap } from "../basic/bitmap_sources";
import { BITMAP_BYTE_BUDGET_MAX, BITMAP_CACHE_MAX, BitmapCache, type DecodedPicture, type PictureEvent } from "./bitmap_cache";

// Node has no picture decoder: a blob's text names the size it decodes to.
// Every picture decoded records whether it was released.
function harness(options: { sizes?: Record<string, string>; fail?: Set<string> } = {}) {
  const released: string[] = [];
  const events: Array<{ event: PictureEvent; key: string; code?: string; message?: string }> = [];
  let changes = 0;
  const fail = options.fail ?? new Set<string>();
  const cache = new BitmapCache({
    load: async (key) => (fail.has(key) ? null : new Blob([options.sizes?.[key] ?? "10x10"])),
    decode: async (blob): Promise<DecodedPicture> => {
      const [w, h] = (await blob.text()).split("x").map(Number) as [number, number];
      const tag = `${w}x${h}`;
      const capped = Math.max(w, h) > 2048 ? 2048 / Math.max(w, h) : 1;
      return { image: { tag } as unknown as CanvasImageSource, pixelWidth: Math.round(w * capped), pixelHeight: Math.round(h * capped), naturalWidth: w, naturalHeight: h, release: () => released.push(tag) };
    },
    emit: (event, detail) => events.push({ event, ...detail }),
    onChange: () => changes++,
    sizeOf: () => ({ width: 5000, height: 40 }),
    placeholder: (width, height): ReadyBitmap => ({ image: { placeholder: true } as unknown as CanvasImageSource, width, height }),
  });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { cache, released, events, settle, changes: () => changes, fail };
}

describe("the bitmap cache", () => {
  it("decodes each key once in the background and asks for a repaint when it arrives", async () => {
    const { cache, settle, changes } = harness({ sizes: { a: "300x200" } });
    cache.want(["a"]);
    expect(cache.lookup("a")).toBeNull();
    cache.want(["a"]);
    await settle();
    expect(cache.lookup("a")).toMatchObject({ width: 300, height: 200 });
    expect(changes()).toBe(1);
  });

  it.each([
    { size: "9000x100", code: "image-too-large", message: "Image 9000×100 exceeds max dimension 8192" },
    { size: "8000x8001", code: "image-too-large", message: "Image 8000×8001 (64008000 px) exceeds max 64000000 px" },
    { size: "0x5", code: "image-invalid-size", message: "Invalid image dimensions: 0×5" },
  ])("refuses $size with $code and draws the placeholder", async ({ size, code, message }) => {
    const { cache, settle, events, released } = harness({ sizes: { big: size } });
    cache.want(["big"]);
    await settle();
    expect(events).toEqual([{ event: "asset-unavailable", key: "big", code, message }]);
    expect(cache.failure("big")).toBe(code);
    expect(cache.lookup("big")).toMatchObject({ width: 1024, height: 40 });
    expect(released).toEqual([size]);
  });

  it("shows a placeholder for a picture that cannot be loaded until a retry works, then raises asset-restored", async () => {
    const fail = new Set(["gone"]);
    const { cache, settle, events } = harness({ fail });
    cache.want(["gone"]);
    await settle();
    expect(cache.lookup("gone")?.image).toEqual({ placeholder: true });
    cache.want(["gone"]);
    await settle();
    expect(events.map((e) => e.event)).toEqual(["asset-unavailable"]);
    fail.delete("gone");
    cache.retry("gone");
    await settle();
    expect(cache.lookup("gone")?.image).toEqual({ tag: "10x10" });
    expect(events.map((e) => e.event)).toEqual(["asset-unavailable", "asset-restored"]);
    expect(cache.failure("gone")).toBeNull();
  });

  it("takes a picture a URL's image element already decoded, refusing it by the same sizes", async () => {
    const events: string[] = [];
    const element = { decoded: true } as unknown as CanvasImageSource;
    const cache = new BitmapCache({
      load: async (key) => (key === "https://pictures/ok.png" ? { image: element, width: 300, height: 200 } : { image: element, width: 9000, height: 10 }),
      onChange: () => {},
      emit: (event, detail) => events.push(`${event} ${detail.code}`),
      placeholder: (width, height) => ({ image: element, width, height }),
    });
    cache.want(["https://pictures/ok.png", "https://pictures/huge.png"]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(cache.lookup("https://pictures/ok.png")).toMatchObject({ image: element, width: 300, height: 200 });
    expect(events).toEqual(["asset-unavailable image-too-large"]);
  });

  it("keeps a large picture's own size while holding it at the display cap", async () => {
    const { cache, settle } = harness({ sizes: { wide: "4096x1024" } });
    cache.want(["wide"]);
    await settle();
    const ready = cache.lookup("wide")!;
    expect({ width: ready.width, height: ready.height }).toEqual({ width: 4096, height: 1024 });
    expect(cache.stats.bytes).toBe(2048 * 512 * 4);
    expect(ready.levels?.level(0).scale).toBe(0.5);
  });

  it(`keeps at most ${BITMAP_CACHE_MAX} pictures, dropping the least recently used unpinned first`, async () => {
    const { cache, settle, released } = harness();
    const keys = Array.from({ length: BITMAP_CACHE_MAX }, (_, i) => `k${i}`);
    cache.want(keys);
    await settle();
    cache.setPinned(["k0"]);
    cache.lookup("k1");
    cache.want(["extra-1", "extra-2"]);
    await settle();
    expect(cache.stats.entries).toBe(BITMAP_CACHE_MAX);
    expect(cache.lookup("k0")).not.toBeNull();
    expect(cache.lookup("k1")).not.toBeNull();
    expect(cache.lookup("k2")).toBeNull();
    expect(cache.lookup("k3")).toBeNull();
    expect(released.length).toBe(2);
  });

  it("keeps at most 256 MiB of pixels, unless pinned pictures alone exceed it", async () => {
    const sizes = Object.fromEntries(Array.from({ length: 20 }, (_, i) => [`p${i}`, "2048x2048"]));
    const { cache, settle } = harness({ sizes });
    const perPicture = 2048 * 2048 * 4;
    cache.want(Object.keys(sizes).slice(0, 16));
    await settle();
    expect(cache.stats.bytes).toBe(16 * perPicture);
    expect(cache.stats.bytes).toBeLessThanOrEqual(BITMAP_BYTE_BUDGET_MAX);
    cache.setPinned(Object.keys(sizes));
    cache.want(Object.keys(sizes).slice(16));
    await settle();
    expect(cache.stats.entries).toBe(20);
    cache.setPinned([]);
    expect(cache.stats.entries).toBe(16);
    expect(cache.lookup("p0")).toBeNull();
    expect(cache.lookup("p19")).not.toBeNull();
  });

  it("frees every picture when disposed and drops what arrives later", async () => {
    const { cache, settle, released } = harness({ sizes: { a: "1x1", b: "2x2" } });
    cache.want(["a"]);
    await settle();
    cache.want(["b"]);
    cache.dispose();
    await settle();
    expect(released.sort()).toEqual(["1x1", "2x2"]);
    expect(cache.stats).toEqual({ entries: 0, bytes: 0 });
  });
});
