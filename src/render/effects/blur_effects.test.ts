import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

import { loadEngine } from "../../base/wasm/engine_loader";
import type { CanvasNode } from "../../canvas/nodes";
import { backdropBlur, blurReach, deviceRect } from "./blur_effects";

const MODULE_DIR = fileURLToPath(new URL("../../../public/engine/", import.meta.url));
const engine = loadEngine({ forceScalar: true, fetchBytes: async (url) => new Uint8Array(await readFile(MODULE_DIR + basename(url))).buffer });

// Node has no DOMMatrix: the two members deviceRect reads, for an affine [a, b, c, d, e, f].
function affine([a = 1, b = 0, c = 0, d = 1, e = 0, f = 0]: number[]): DOMMatrixReadOnly {
  return { a, b, c, d, e, f, transformPoint: (p: DOMPointInit) => ({ x: a * (p.x ?? 0) + c * (p.y ?? 0) + e, y: b * (p.x ?? 0) + d * (p.y ?? 0) + f }) } as DOMMatrixReadOnly;
}

describe("blur planes", () => {
  // The layer blur's plane is padded by blurReach: the kernel must never spread a pixel further.
  it.each([0.5, 1, 2, 2.5, 4, 7.3, 16, 40])("blurReach(%s) covers how far the kernel spreads an opaque edge", async (sigma) => {
    const reach = Math.ceil(blurReach(sigma));
    // A tall opaque block whose right edge is at 20 + reach; its middle row is read.
    const width = 2 * reach + 41;
    const height = 4 * reach + 3;
    const pixels = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; y++) for (let x = 0; x <= 20 + reach; x++) pixels.set([255, 0, 0, 255], (y * width + x) * 4);
    const out = (await engine).gaussianBlurRgba8(pixels, width, height, sigma, "transparent");
    const middle = (height - 1) / 2;
    let furthest = 20 + reach;
    for (let x = 0; x < width; x++) if ((out[(middle * width + x) * 4 + 3] ?? 0) > 0) furthest = Math.max(furthest, x);
    const spread = furthest - (20 + reach);
    expect(spread).toBeLessThanOrEqual(reach);
    expect(spread).toBeGreaterThanOrEqual(Math.floor(reach / 2));
  });

  it.each([
    { case: "an axis-aligned box grown and cut to the surface", m: [2, 0, 0, 2, 10, 10], box: { x: 0, y: 0, width: 50, height: 20 }, grow: 3, expected: { x: 7, y: 7, width: 106, height: 46 } },
    { case: "a box partly left of the surface", m: [1, 0, 0, 1, -30, 5], box: { x: 0, y: 0, width: 50, height: 20 }, grow: 0, expected: { x: 0, y: 5, width: 20, height: 20 } },
    { case: "a box wholly off the surface", m: [1, 0, 0, 1, 500, 500], box: { x: 0, y: 0, width: 10, height: 10 }, grow: 2, expected: { width: 0, height: 0 } },
    { case: "a rotated box's bounding square", m: [0, 1, -1, 0, 100, 0], box: { x: 0, y: 0, width: 40, height: 10 }, grow: 0, expected: { x: 90, y: 0, width: 10, height: 40 } },
  ])("deviceRect: $case", ({ m, box, grow, expected }) => {
    expect(deviceRect(affine(m), box, grow, { x: 0, y: 0, width: 200, height: 200 })).toMatchObject(expected);
  });

  it.each([
    { case: "no blur", node: {}, expected: 0 },
    { case: "its own background blur", node: { backgroundBlur: 6 }, expected: 6 },
    { case: "the larger of it and the glass blur", node: { backgroundBlur: 6, effects: { glass: { enabled: true, blur: 20 } } }, expected: 20 },
    { case: "a disabled glass ignored", node: { backgroundBlur: 6, effects: { glass: { enabled: false, blur: 20 } } }, expected: 6 },
    { case: "a negative or non-number blur ignored", node: { backgroundBlur: -3, effects: { glass: { blur: "9" } } }, expected: 0 },
  ])("backdropBlur: $case", ({ node, expected }) => {
    expect(backdropBlur(node as unknown as CanvasNode)).toBe(expected);
  });
});
