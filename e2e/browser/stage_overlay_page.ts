// The page stage_overlay.test.mjs loads into Chromium: the stage overlay
// drawn on canvases of the page's own, so the tests read real Canvas 2D
// pixels.

import type { CanvasNode } from "../../src/canvas/nodes";
import type { Camera } from "../../src/canvas/pages";
import { paintOverlay } from "../../src/render/basic/stage_overlay";

function draw(selection: CanvasNode[], camera: Camera, canvasWidth: number, canvasHeight: number, stageWidth: number, stageHeight: number): ImageData {
  const canvas = document.createElement("canvas");
  canvas.width = canvasWidth;
  canvas.height = canvasHeight;
  const context = canvas.getContext("2d", { willReadFrequently: true })!;
  paintOverlay({ context, cssWidth: stageWidth, cssHeight: stageHeight, devicePixelRatio: 1 }, { camera, grid: null, guides: [], snapGuides: [], rulersShown: false, selection });
  return context.getImageData(0, 0, canvasWidth, canvasHeight);
}

/**
 * The selection overlay of `selection` on a stage of width × height beside a
 * reference of the same place that leaves out nothing near it: either a
 * canvas grown by `grow` on every side with the camera moved along
 * ("grown"), or the same canvas told its stage reaches `grow` further right
 * and down ("wider"; the rasteriser draws a turned line crossing a canvas's
 * edge a little differently from one inside it, so turned outlines are
 * compared on canvases of one size). Returns the pixels that differ, the
 * largest difference of a channel and the pixels the stage inked.
 */
function compareWithLargerStage(mode: "grown" | "wider", selection: CanvasNode[], camera: Camera, width: number, height: number, grow: number): { differing: number; largest: number; inked: number } {
  const small = draw(selection, camera, width, height, width, height);
  const shift = mode === "grown" ? grow : 0;
  const reference =
    mode === "grown"
      ? draw(selection, { ...camera, panX: camera.panX + grow, panY: camera.panY + grow }, width + 2 * grow, height + 2 * grow, width + 2 * grow, height + 2 * grow)
      : draw(selection, camera, width, height, width + grow, height + grow);
  let differing = 0;
  let largest = 0;
  let inked = 0;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = 4 * (y * width + x);
      const from = 4 * ((y + shift) * reference.width + x + shift);
      if (small.data[at + 3]! > 0) inked++;
      let most = 0;
      for (let c = 0; c < 4; c++) most = Math.max(most, Math.abs(small.data[at + c]! - reference.data[from + c]!));
      if (most > 0) differing++;
      largest = Math.max(largest, most);
    }
  }
  return { differing, largest, inked };
}

(window as unknown as { overlayKit: unknown }).overlayKit = { compareWithLargerStage };
