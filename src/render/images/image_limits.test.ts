import { describe, expect, it } from "vitest";

import { displaySize, imageSizeRefusal, placeholderSize } from "./image_limits";
import { rasterLevelFor } from "./raster_levels";

describe("picture sizes", () => {
  it.each([
    { width: 9000, height: 100, want: { code: "image-too-large", message: "Image 9000×100 exceeds max dimension 8192" } },
    { width: 100, height: 8193, want: { code: "image-too-large", message: "Image 100×8193 exceeds max dimension 8192" } },
    { width: 8000, height: 8001, want: { code: "image-too-large", message: "Image 8000×8001 (64008000 px) exceeds max 64000000 px" } },
    { width: 0, height: 10, want: { code: "image-invalid-size", message: "Invalid image dimensions: 0×10" } },
    { width: 10, height: -3, want: { code: "image-invalid-size", message: "Invalid image dimensions: 10×-3" } },
    { width: Number.NaN, height: 10, want: { code: "image-invalid-size", message: "Invalid image dimensions: NaN×10" } },
    { width: 8192, height: 7812, want: null },
    { width: 8000, height: 8000, want: null },
  ])("$width×$height is refused as $want.code", ({ width, height, want }) => {
    expect(imageSizeRefusal(width, height)).toEqual(want);
  });

  it.each([
    { width: 4096, height: 1024, want: { width: 2048, height: 512 } },
    { width: 1000, height: 3000, want: { width: 683, height: 2048 } },
    { width: 2048, height: 2048, want: { width: 2048, height: 2048 } },
    { width: 300, height: 20, want: { width: 300, height: 20 } },
  ])("$width×$height is kept at $want.width×$want.height for display", ({ width, height, want }) => {
    expect(displaySize(width, height)).toEqual(want);
  });

  it.each([
    { width: 4, height: 5000, want: { width: 16, height: 1024 } },
    { width: 300, height: 200, want: { width: 300, height: 200 } },
    { width: null, height: undefined, want: { width: 256, height: 256 } },
  ])("a placeholder for $width×$height is $want.width×$want.height", ({ width, height, want }) => {
    expect(placeholderSize(width, height)).toEqual(want);
  });
});

describe("raster levels", () => {
  it.each([
    { case: "2048×1536 at 0.3 is drawn from its quarter (512×384)", width: 2048, height: 1536, scale: 0.3, want: 2 },
    { case: "2048×1536 at 0.5 from its half", width: 2048, height: 1536, scale: 0.5, want: 1 },
    { case: "2048×1536 at 0.7 whole", width: 2048, height: 1536, scale: 0.7, want: 0 },
    { case: "1200×900 always whole, below the threshold", width: 1200, height: 900, scale: 0.05, want: 0 },
    { case: "1536×100 at 0.1: a quarter would be 384, kept", width: 1536, height: 100, scale: 0.1, want: 2 },
    { case: "1535 on the longer side is below the threshold", width: 1535, height: 1535, scale: 0.1, want: 0 },
  ])("$case", ({ width, height, scale, want }) => {
    expect(rasterLevelFor(width, height, scale)).toBe(want);
  });

  it("keeps the quarter of the smallest picture with levels, which is exactly the floor, and draws exports whole", () => {
    expect(rasterLevelFor(1536, 1536, 0.01)).toBe(2);
    expect(rasterLevelFor(4000, 3000, 0.01, true)).toBe(0);
  });
});
