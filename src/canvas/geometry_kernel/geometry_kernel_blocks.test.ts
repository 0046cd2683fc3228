import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { beforeAll, describe, expect, it } from "vitest";

import { anchorsToFlat, loadGeometryKernel, type GeometryAnchor, type GeometryKernel } from "./geometry_kernel";

// The kernel wrapper keeps one block of the module's memory per argument
// position between calls and reads answers where the kernels left them: no
// answer may depend on what an earlier, longer or shorter, call left there,
// and an answer handed out must not change under a later call.

const MODULE_DIR = fileURLToPath(new URL("../../../public/engine/", import.meta.url));
const fetchBytes = async (url: string): Promise<ArrayBuffer> => new Uint8Array(await readFile(MODULE_DIR + basename(url))).buffer;

let kernel: GeometryKernel;
beforeAll(async () => {
  kernel = await loadGeometryKernel({ fetchBytes });
});

/** An open wave of `count` anchors; `lift` moves it up so different waves give different answers. */
const wave = (count: number, lift = 0): GeometryAnchor[] =>
  Array.from({ length: count }, (_, i) => ({ x: i * 3, y: 50 + 20 * Math.sin(i / 7) - lift, in: i === 0 ? null : [-1, 0.5], out: i === count - 1 ? null : [1, -0.5] }));

const SMALL = wave(4, 5);
const LARGE = wave(60000);
const FRAME = { x: 10, y: 20, width: 0, height: 0 };

const answers = (k: GeometryKernel) => ({
  bounds: k.pathBounds(SMALL),
  rebase: k.rebaseAnchors(SMALL, FRAME, 1.5, { dx: 1, dy: 2, width: 3, height: 4 }),
  page: k.anchorsToPage(SMALL, { x: 5, y: 6, width: 10, height: 10, baseWidth: 20, baseHeight: 20, rotation: 30 }),
  join: k.joinPaths(SMALL, wave(3, -200)),
});

describe("kept memory blocks", () => {
  it("answers for a short path are the same before and after a long path outgrew every block", () => {
    const first = answers(kernel);
    // A path of 60 000 anchors takes 3.4 MB per argument, growing the blocks and the module's memory.
    expect(kernel.pathBounds(LARGE)!.maxX).toBeCloseTo((LARGE.length - 1) * 3, 6);
    expect(kernel.joinPaths(LARGE, SMALL).length).toBeGreaterThan(LARGE.length);
    expect(kernel.rebaseAnchors(LARGE, FRAME, 0)!.anchors).toHaveLength(LARGE.length);
    expect(answers(kernel)).toEqual(first);
  });

  it.each([
    ["the short path second", LARGE, SMALL],
    ["the short path first", SMALL, LARGE],
  ])("a join of two paths reads each in full with %s", (_name, a, b) => {
    const joined = kernel.joinPaths(a, b);
    expect(joined.length).toBeGreaterThanOrEqual(a.length + b.length - 1);
    // Every inner anchor of both paths is in the join where it was (the ends may merge or turn round).
    const at = new Set(joined.map((p) => `${p.x.toFixed(6)},${p.y.toFixed(6)}`));
    const missing = [a, b].flatMap((path) => path.slice(1, -1)).filter((p) => !at.has(`${p.x.toFixed(6)},${p.y.toFixed(6)}`));
    expect(missing).toEqual([]);
  });

  it("a copied answer and the records decoded from an answer stay as they were after later calls", () => {
    const flat = anchorsToFlat(SMALL);
    const raw = kernel.raw([flat], (abi, p) => abi.qel_geometry_reverse_anchors(p[0]!, flat.length));
    const doubles = Array.from(raw.doubles);
    const reversed = kernel.reverseAnchors(SMALL);
    const copy = structuredClone(reversed);
    kernel.reverseAnchors(LARGE);
    kernel.pathBounds(wave(500, 90));
    expect(Array.from(raw.doubles)).toEqual(doubles);
    expect(reversed).toEqual(copy);
    expect(reversed.map((a) => a.x)).toEqual(SMALL.map((a) => a.x).reverse());
  });

  it("bounds written into a caller's array are the bounds the record form gives", () => {
    const into = new Float64Array(4);
    for (const path of [SMALL, LARGE, wave(9, 30)]) {
      const box = kernel.pathBounds(path)!;
      expect(kernel.pathBoundsInto(path, into)).toBe(into);
      expect(Array.from(into)).toEqual([box.minX, box.minY, box.maxX, box.maxY]);
    }
    expect(kernel.pathBoundsInto([], into)).toBeNull();
  });
});
