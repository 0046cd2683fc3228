import { describe, expect, it } from "vitest";

import { intersectRects, offscreenPieces, offscreenRegion, OFFSCREEN_PIECE_SIDE } from "./offscreen_region";

const area = (rects: { width: number; height: number }[]) => rects.reduce((sum, r) => sum + r.width * r.height, 0);

describe("the offscreen region of a node", () => {
  it.each([
    {
      case: "a 5,000-unit node at zoom 8 is cut to the stage",
      box: { x: -12000, y: -9000, width: 40000, height: 40000 },
      surface: { x: 0, y: 0, width: 1600, height: 1000 },
      clip: null,
      want: { x: 0, y: 0, width: 1600, height: 1000 },
    },
    {
      case: "a frame's clip cuts it further",
      box: { x: 100, y: 100, width: 500, height: 500 },
      surface: { x: 0, y: 0, width: 1600, height: 1000 },
      clip: { x: 300, y: -50, width: 1000, height: 400 },
      want: { x: 300, y: 100, width: 300, height: 250 },
    },
    {
      case: "a node off the stage has no region",
      box: { x: 2000, y: 10, width: 50, height: 50 },
      surface: { x: 0, y: 0, width: 1600, height: 1000 },
      clip: null,
      want: { x: 2000, y: 10, width: 0, height: 50 },
    },
  ])("$case", ({ box, surface, clip, want }) => {
    const region = offscreenRegion(box, surface, clip);
    expect(region.width * region.height).toBe(want.width * want.height);
    if (want.width > 0) expect(region).toEqual(want);
  });

  it("is split into pieces within the bound that cover every pixel once", () => {
    const region = { x: -3, y: 7, width: 2 * OFFSCREEN_PIECE_SIDE + 5, height: OFFSCREEN_PIECE_SIDE + 1 };
    const pieces = offscreenPieces(region);
    expect(pieces.length).toBe(6);
    for (const piece of pieces) {
      expect(piece.width).toBeGreaterThan(0);
      expect(piece.width).toBeLessThanOrEqual(OFFSCREEN_PIECE_SIDE);
      expect(piece.height).toBeLessThanOrEqual(OFFSCREEN_PIECE_SIDE);
      expect(intersectRects(piece, region)).toEqual(piece);
    }
    expect(area(pieces)).toBe(region.width * region.height);
    // No two pieces overlap.
    for (let i = 0; i < pieces.length; i++) for (let j = i + 1; j < pieces.length; j++) expect(area([intersectRects(pieces[i]!, pieces[j]!)])).toBe(0);
  });

  it("has no pieces when empty", () => {
    expect(offscreenPieces({ x: 0, y: 0, width: 0, height: 10 })).toEqual([]);
  });
});
