import { describe, expect, it } from "vitest";
import {
  artboardCamera,
  availableArea,
  cameraAfterContentShift,
  boardDotCellSize,
  centreArtboardCamera,
  devicePixelPosition,
  fitArtboardCamera,
  fitCamera,
  focusRectCamera,
  insetsClearingPanels,
  layoutArtboards,
  toDocPoint,
  toScreenPoint,
  wheelAction,
  workspaceInsets,
  zoomAt,
  zoomStep,
  zoomToHundred,
  zoomToSelectionCamera,
  type Camera,
} from "./camera";

const near = (value: number) => expect.closeTo(value, 9);
const origin = { left: 0, top: 0 };

describe("zoom at a point", () => {
  it.each([
    { camera: { panX: 0, panY: 0, zoom: 1 }, factor: 2, point: { x: 300, y: 200 } },
    { camera: { panX: -120, panY: 45, zoom: 0.37 }, factor: 1.25, point: { x: 12, y: 640 } },
    { camera: { panX: 800, panY: -300, zoom: 3 }, factor: 0.2, point: { x: 999, y: 1 } },
    { camera: { panX: 5, panY: 5, zoom: 1 }, factor: 0.999 ** -240, point: { x: 640, y: 360 } },
  ])("keeps the document point under $point with factor $factor", ({ camera, factor, point }) => {
    const before = toDocPoint(camera, origin, point.x, point.y);
    const next = zoomAt(camera, factor, point);
    expect(next.zoom).toBeCloseTo(camera.zoom * factor, 12);
    const after = toDocPoint(next, origin, point.x, point.y);
    expect(after).toEqual({ x: near(before.x), y: near(before.y) });
  });

  it.each([
    { zoom: 4, factor: 10, expected: 8 },
    { zoom: 8, factor: 1.25, expected: 8 },
    { zoom: 0.02, factor: 0.1, expected: 0.01 },
    { zoom: 0.01, factor: 0.8, expected: 0.01 },
  ])("clamps zoom $zoom × $factor to $expected and still keeps the point fixed", ({ zoom, factor, expected }) => {
    const camera = { panX: 30, panY: -70, zoom };
    const point = { x: 400, y: 250 };
    const next = zoomAt(camera, factor, point);
    expect(next.zoom).toBe(expected);
    const before = toDocPoint(camera, origin, point.x, point.y);
    expect(toDocPoint(next, origin, point.x, point.y)).toEqual({ x: near(before.x), y: near(before.y) });
  });

  it.each([0, -2, Number.NaN, Infinity])("leaves the camera alone for the factor %s", (factor) => {
    const camera = { panX: 1, panY: 2, zoom: 3 };
    expect(zoomAt(camera, factor, { x: 10, y: 10 })).toEqual(camera);
  });

  it.each([
    { steps: 1, zoom: 1.25 },
    { steps: -1, zoom: 0.8 },
    { steps: 3, zoom: 1.953125 },
  ])("steps $steps about the stage centre to $zoom", ({ steps, zoom }) => {
    const stage = { width: 1000, height: 600 };
    const camera = { panX: 100, panY: 50, zoom: 1 };
    const next = zoomStep(camera, steps, stage);
    expect(next.zoom).toBeCloseTo(zoom, 12);
    const centreBefore = toDocPoint(camera, origin, 500, 300);
    expect(toDocPoint(next, origin, 500, 300)).toEqual({ x: near(centreBefore.x), y: near(centreBefore.y) });
  });

  it("returns to 100 % about the centre", () => {
    const next = zoomToHundred({ panX: -40, panY: 10, zoom: 2.5 }, { width: 800, height: 400 });
    expect(next).toEqual({ zoom: 1, panX: near(400 - (400 + 40) / 2.5), panY: near(200 - (200 - 10) / 2.5) });
  });
});

describe("conversions", () => {
  it("maps client points to document points and back through the stage origin", () => {
    const camera = { panX: 37, panY: -12, zoom: 0.75 };
    const stage = { left: 284, top: 92 };
    const doc = toDocPoint(camera, stage, 500, 300);
    expect(doc).toEqual({ x: near((500 - 284 - 37) / 0.75), y: near((300 - 92 + 12) / 0.75) });
    expect(toScreenPoint(camera, stage, doc.x, doc.y)).toEqual({ x: near(500), y: near(300) });
  });

  it("rounds device-pixel positions on each axis", () => {
    expect(devicePixelPosition({ panX: 0.3, panY: 10, zoom: 1.5 }, 10.1, 3.3, 2)).toEqual({ x: Math.round((15.15 + 0.3) * 2), y: Math.round((4.95 + 10) * 2) });
  });

  it("keeps content in place on screen when the document's origin moves", () => {
    const camera = { panX: 40, panY: 10, zoom: 2 };
    const next = cameraAfterContentShift(camera, 100, -25);
    expect(toScreenPoint(next, origin, 100 + 7, -25 + 3)).toEqual(toScreenPoint(camera, origin, 7, 3));
  });

  it("shifts the board camera by a page's artboard origin", () => {
    expect(artboardCamera({ panX: 10, panY: 20, zoom: 0.5 }, { x: 1264, y: -80 })).toEqual({ zoom: 0.5, panX: 642, panY: -20 });
  });
});

describe("zoom to fit", () => {
  it("keeps a document smaller than the stage at 100 %, centred", () => {
    const camera = fitCamera({ width: 1000, height: 800 }, { x: 0, y: 0, width: 400, height: 300 });
    expect(camera).toEqual({ zoom: 1, panX: 300, panY: 250 });
  });

  it("fits a large document with the margin min(96, 20 % of the smaller side)", () => {
    const camera = fitCamera({ width: 1000, height: 800 }, { x: 100, y: -50, width: 2000, height: 1000 })!;
    expect(camera.zoom).toBeCloseTo(0.452, 12);
    expect(camera.panX).toBeCloseTo((1000 - 2000 * 0.452) / 2 - 100 * 0.452, 9);
    expect(camera.panY).toBeCloseTo((800 - 1000 * 0.452) / 2 + 50 * 0.452, 9);
  });

  it("uses a 20 % margin on a small stage", () => {
    const camera = fitCamera({ width: 300, height: 200 }, { x: 0, y: 0, width: 1000, height: 1000 })!;
    expect(camera.zoom).toBeCloseTo((200 - 40) / 1000, 12);
  });

  it("centres the document inside the area the insets leave", () => {
    const insets = { left: 284, right: 356, top: 92, bottom: 64 };
    const camera = fitCamera({ width: 1600, height: 900 }, { x: 0, y: 0, width: 400, height: 300 }, insets)!;
    expect(camera).toEqual({ zoom: 1, panX: 284 + (1600 - 640 - 400) / 2, panY: 92 + (900 - 156 - 300) / 2 });
  });

  it("uses the whole stage when side panels cover most of a narrow stage", () => {
    const stage = { width: 500, height: 700 };
    const insets = workspaceInsets(stage.width);
    expect(stage.width - insets.left - insets.right).toBeLessThan(160);
    const camera = fitCamera(stage, { x: 0, y: 0, width: 200, height: 100 }, insets)!;
    expect(camera.panX).toBe((500 - 200) / 2);
    expect(camera.panY).toBe(92 + (700 - 92 - 64 - 100) / 2);
  });

  it("uses the whole stage when overlapping panels leave less than 160 px", () => {
    const stage = { x: 0, y: 0, width: 600, height: 500 };
    const panels = [
      { x: 0, y: 0, width: 260, height: 500 },
      { x: 380, y: 0, width: 220, height: 500 },
    ];
    const insets = insetsClearingPanels({ left: 0, right: 0, top: 0, bottom: 0 }, stage, panels);
    expect(insets).toMatchObject({ left: 276, right: 236 });
    expect(availableArea(stage, insets)).toEqual({ x: 0, y: 0, width: 600, height: 500 });
  });

  it.each([
    { name: "no stage", stage: null, bounds: { x: 0, y: 0, width: 10, height: 10 } },
    { name: "a stage without size", stage: { width: 0, height: 600 }, bounds: { x: 0, y: 0, width: 10, height: 10 } },
    { name: "no bounds", stage: { width: 800, height: 600 }, bounds: null },
    { name: "non-finite bounds", stage: { width: 800, height: 600 }, bounds: { x: 0, y: 0, width: Number.NaN, height: 10 } },
  ])("does nothing with $name", ({ stage, bounds }) => {
    expect(fitCamera(stage, bounds)).toBeNull();
  });

  it("keeps an inset pair for artboards while 120 px remain, where a page fit drops it", () => {
    const stage = { width: 500, height: 700 };
    const insets = workspaceInsets(500);
    const layout = { x: 0, y: 0, width: 100, height: 100 };
    expect(fitArtboardCamera(stage, layout, insets)!.panX).toBe(284 + (500 - 356 - 100) / 2);
    expect(fitCamera(stage, layout, insets)!.panX).toBe((500 - 100) / 2);
  });

  it("centres the focused artboard at 100 %", () => {
    expect(centreArtboardCamera({ width: 1000, height: 800 }, { x: 1264, y: 0, width: 1200, height: 800 })).toEqual({ zoom: 1, panX: -1364, panY: 0 });
  });
});

describe("zoom to selection", () => {
  it("fits the union with 48 px per side and no 100 % cap", () => {
    const camera = zoomToSelectionCamera({ width: 1000, height: 800 }, [
      { x: 100, y: 100, width: 100, height: 100 },
      { x: 300, y: 150, width: 100, height: 50 },
    ])!;
    const zoom = Math.min(904 / 300, 704 / 100);
    expect(camera).toEqual({ zoom: near(zoom), panX: near((1000 - 300 * zoom) / 2 - 100 * zoom), panY: near((800 - 100 * zoom) / 2 - 100 * zoom) });
  });

  it("gives a line-like selection a size of at least 1", () => {
    const camera = zoomToSelectionCamera({ width: 1000, height: 800 }, [{ x: 50, y: 0, width: 0, height: 400 }])!;
    expect(camera.zoom).toBeCloseTo(704 / 400, 12);
    expect(camera.panX).toBeCloseTo(500 - 50.5 * camera.zoom, 9);
  });

  it("keeps at least 160 px on each axis", () => {
    const camera = zoomToSelectionCamera({ width: 200, height: 200 }, [{ x: 0, y: 0, width: 320, height: 320 }])!;
    expect(camera.zoom).toBe(0.5);
  });

  it.each([
    { name: "no selection", stage: { width: 800, height: 600 }, rects: [] },
    { name: "a null selection", stage: { width: 800, height: 600 }, rects: null },
    { name: "a stage without size", stage: { width: 800, height: 0 }, rects: [{ x: 0, y: 0, width: 1, height: 1 }] },
  ])("does nothing with $name", ({ stage, rects }) => {
    expect(zoomToSelectionCamera(stage, rects)).toBeNull();
  });

  it("frames a page rectangle on the board at its artboard origin, ignoring unusable rectangles", () => {
    const stage = { x: 0, y: 0, width: 1248, height: 952 };
    const camera = focusRectCamera(stage, { x: 0, y: 0, width: 600, height: 400 }, { x: 1000, y: 500 })!;
    expect(camera.zoom).toBeCloseTo(Math.min(1200 / 600, 800 / 400), 12);
    expect(camera.panX).toBeCloseTo(24 - 1000 * 2, 9);
    expect(camera.panY).toBeCloseTo(76 - 500 * 2, 9);
    for (const rect of [{ x: 0, y: 0, width: 0, height: 10 }, { x: 0, y: 0, width: -5, height: 10 }, { x: 0, y: Infinity, width: 5, height: 10 }, null]) {
      expect(focusRectCamera(stage, rect, { x: 0, y: 0 })).toBeNull();
    }
  });

  it("raises the focus insets to clear a side panel by 20 px", () => {
    const stage = { x: 0, y: 0, width: 1248, height: 952 };
    const camera = focusRectCamera(stage, { x: 0, y: 0, width: 100, height: 100 }, { x: 0, y: 0 }, [{ x: 0, y: 0, width: 284, height: 952 }])!;
    const width = 1248 - 304 - 24;
    expect(camera.zoom).toBe(8);
    expect(camera.panX).toBeCloseTo(304 + (width - 800) / 2, 9);
  });
});

describe("workspace insets", () => {
  it.each([
    { width: 1120, options: {}, expected: { left: 284, right: 356 } },
    { width: 1119, options: {}, expected: { left: 284, right: 72 } },
    { width: 900, options: { panelsSwapped: true }, expected: { left: 16, right: 356 } },
    { width: 900, options: { reserveBothPanels: true }, expected: { left: 284, right: 356 } },
    { width: 2000, options: { panelsSwapped: true }, expected: { left: 284, right: 356 } },
  ])("for a $width px stage with $options", ({ width, options, expected }) => {
    expect(workspaceInsets(width, options)).toEqual({ ...expected, top: 92, bottom: 64 });
  });

  it.each([
    { name: "a left panel", panel: { x: 100, y: 0, width: 284, height: 600 }, expected: { left: 284 + 16, right: 0 } },
    { name: "a right panel", panel: { x: 1000, y: 50, width: 300, height: 400 }, expected: { left: 0, right: 1200 - 1000 + 16 + 100 } },
    { name: "a panel of 40 px", panel: { x: 100, y: 0, width: 40, height: 600 }, expected: { left: 0, right: 0 } },
    { name: "a panel beside the stage", panel: { x: 1400, y: 0, width: 300, height: 600 }, expected: { left: 0, right: 0 } },
  ])("raises the side insets for $name", ({ panel, expected }) => {
    const stage = { x: 100, y: 0, width: 1200, height: 700 };
    expect(insetsClearingPanels({ left: 0, right: 0, top: 5, bottom: 5 }, stage, [panel])).toEqual({ ...expected, top: 5, bottom: 5 });
  });

  it("never lowers an inset", () => {
    const stage = { x: 0, y: 0, width: 1000, height: 700 };
    expect(insetsClearingPanels({ left: 400, right: 0, top: 0, bottom: 0 }, stage, [{ x: 0, y: 0, width: 100, height: 100 }]).left).toBe(400);
  });
});

describe("wheel", () => {
  it.each([
    { input: { deltaX: 0, deltaY: 100, ctrlKey: true }, expected: { kind: "zoom", factor: 0.999 ** 100 } },
    { input: { deltaX: 0, deltaY: -50, metaKey: true }, expected: { kind: "zoom", factor: 0.999 ** -50 } },
    { input: { deltaX: 3, deltaY: 20, altKey: true, shiftKey: true }, expected: { kind: "zoom", factor: 0.999 ** 20 } },
    { input: { deltaX: 0, deltaY: 40, shiftKey: true }, expected: { kind: "pan", dx: -40, dy: 0 } },
    { input: { deltaX: 7, deltaY: 40, shiftKey: true }, expected: { kind: "pan", dx: -7, dy: -40 } },
    { input: { deltaX: 12, deltaY: -30 }, expected: { kind: "pan", dx: -12, dy: 30 } },
  ])("$input → $expected", ({ input, expected }) => {
    expect(wheelAction(input)).toEqual(expected);
  });
});

describe("board background", () => {
  it.each([
    [1, 20],
    [0.5, 20],
    [0.6, 24],
    [0.1, 16],
    [2, 40],
    [3, 30],
    [8, 40],
    [0.01, 25.6],
  ])("at zoom %s the dots are %s px apart", (zoom, size) => {
    expect(boardDotCellSize(zoom)).toBeCloseTo(size, 9);
  });
});

describe("automatic artboard layout", () => {
  it("places rows of 3 in cells of the largest size, centred, 64 apart inside a 48 margin", () => {
    const layouts = layoutArtboards([
      { id: "a", width: 1200, height: 800 },
      { id: "b", width: 375, height: 812 },
      { id: "c", width: 1001, height: 600 },
      { id: "d", width: 1200, height: 801 },
    ]);
    expect(layouts).toEqual({
      a: { x: 48, y: 54, width: 1200, height: 800 },
      b: { x: 48 + 1264 + 413, y: 48, width: 375, height: 812 },
      c: { x: 48 + 2 * 1264 + 100, y: 154, width: 1001, height: 600 },
      d: { x: 48, y: 48 + 876 + 6, width: 1200, height: 801 },
    });
    for (const rect of Object.values(layouts)) expect([rect.x, rect.y].every(Number.isInteger)).toBe(true);
  });
});

it("keeps a camera without a pan change when zooming by 1", () => {
  const camera: Camera = { panX: 12.5, panY: -3, zoom: 0.7 };
  expect(zoomAt(camera, 1, { x: 99, y: 42 })).toEqual(camera);
});
