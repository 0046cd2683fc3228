import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Rect } from "../../pages";
import { PageViewport, type PageViewportHost, type StageBox } from "./page_viewport";
import { SETTLE_DELAY_MS, type Insets } from "./camera";

interface Recorder {
  renders: boolean[];
  notes: number;
  settled: number;
}

function setup(overrides: Partial<PageViewportHost> & { stage?: StageBox | null; bounds?: Rect | null; insets?: Insets; panels?: Rect[] } = {}) {
  const frames: (() => void)[] = [];
  const record: Recorder = { renders: [], notes: 0, settled: 0 };
  const host: PageViewportHost = {
    getStage: () => (overrides.stage === undefined ? { left: 100, top: 50, width: 1000, height: 800 } : overrides.stage),
    getDocumentBounds: () => (overrides.bounds === undefined ? { x: 0, y: 0, width: 400, height: 300 } : overrides.bounds),
    getInsets: () => overrides.insets ?? { left: 0, right: 0, top: 0, bottom: 0 },
    getPanelBoxes: () => overrides.panels ?? [],
    requestRender: () => record.renders.push(viewport.isMoving()),
    notify: () => {
      record.notes += 1;
    },
    settleCaches: () => {
      record.settled += 1;
    },
    scheduleFrame: (callback) => {
      frames.push(callback);
      return () => {
        const index = frames.indexOf(callback);
        if (index >= 0) frames.splice(index, 1);
      };
    },
    ...overrides,
  };
  const viewport = new PageViewport(host);
  const runFrames = () => frames.splice(0).forEach((f) => f());
  return { viewport, record, runFrames, frames };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("setting the viewport", () => {
  it("renders at once while moving, and settles 400 ms after the change on the next frame", () => {
    const { viewport, record, runFrames } = setup();
    expect(viewport.setViewport({ panX: 10, panY: 20, zoom: 2 })).toBe(true);
    expect(viewport.getViewport()).toEqual({ panX: 10, panY: 20, zoom: 2 });
    expect(record).toEqual({ renders: [true], notes: 0, settled: 0 });
    vi.advanceTimersByTime(SETTLE_DELAY_MS - 1);
    runFrames();
    expect(viewport.isMoving()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(viewport.isMoving()).toBe(true);
    runFrames();
    expect(viewport.isMoving()).toBe(false);
    expect(record).toEqual({ renders: [true, false], notes: 1, settled: 1 });
  });

  it("restarts the settle delay on every change", () => {
    const { viewport, record, runFrames } = setup();
    viewport.panBy(5, 0);
    vi.advanceTimersByTime(300);
    viewport.panBy(5, 0);
    vi.advanceTimersByTime(300);
    runFrames();
    expect(viewport.isMoving()).toBe(true);
    vi.advanceTimersByTime(100);
    runFrames();
    expect(viewport.isMoving()).toBe(false);
    expect(record.notes).toBe(1);
    expect(viewport.getViewport().panX).toBe(10);
  });

  it("does not settle when a change arrives between the delay and the frame", () => {
    const { viewport, record, runFrames, frames } = setup();
    viewport.panBy(1, 1);
    vi.advanceTimersByTime(SETTLE_DELAY_MS);
    expect(frames).toHaveLength(1);
    viewport.panBy(1, 1);
    runFrames();
    expect(viewport.isMoving()).toBe(true);
    expect(record.notes).toBe(0);
    vi.advanceTimersByTime(SETTLE_DELAY_MS);
    runFrames();
    expect(viewport.isMoving()).toBe(false);
    expect(record.notes).toBe(1);
  });

  it("notifies at once when the host asks for it", () => {
    const { viewport, record } = setup({ notifiesAtOnce: () => true });
    viewport.panBy(1, 2);
    viewport.zoomIn();
    expect(record.notes).toBe(2);
  });

  it.each([
    { panX: Number.NaN, panY: 0, zoom: 1 },
    { panX: 0, panY: Infinity, zoom: 1 },
    { panX: 0, panY: 0, zoom: 0 },
    { panX: 0, panY: 0, zoom: -2 },
    { panX: 0, panY: 0, zoom: Number.NaN },
  ])("refuses %o without rendering", (camera) => {
    const { viewport, record } = setup();
    expect(viewport.setViewport(camera)).toBe(false);
    expect(viewport.getViewport()).toEqual({ panX: 0, panY: 0, zoom: 1 });
    expect(record.renders).toEqual([]);
  });

  it("clamps a stored zoom to the limits", () => {
    const { viewport } = setup();
    viewport.setViewport({ panX: 0, panY: 0, zoom: 20 });
    expect(viewport.getZoom()).toBe(8);
  });
});

describe("zooming", () => {
  it("keeps the document point under a client point", () => {
    const { viewport } = setup();
    viewport.setViewport({ panX: 33, panY: -12, zoom: 0.8 });
    const before = viewport.toDocPoint(640, 410);
    viewport.zoomAt(1.7, { x: 640, y: 410 });
    const after = viewport.toDocPoint(640, 410);
    expect(after.x).toBeCloseTo(before.x, 9);
    expect(after.y).toBeCloseTo(before.y, 9);
    expect(viewport.toScreenPoint(after.x, after.y).x).toBeCloseTo(640, 9);
  });

  it("zooms in and out by 1.25 about the stage centre and back to 100 %", () => {
    const { viewport } = setup();
    viewport.setViewport({ panX: 0, panY: 0, zoom: 1 });
    const centre = viewport.toDocPoint(100 + 500, 50 + 400);
    viewport.zoomIn();
    expect(viewport.getZoom()).toBe(1.25);
    viewport.zoomOut();
    viewport.zoomOut();
    expect(viewport.getZoom()).toBeCloseTo(0.8, 12);
    viewport.zoomToHundred();
    expect(viewport.getZoom()).toBe(1);
    const after = viewport.toDocPoint(600, 450);
    expect(after.x).toBeCloseTo(centre.x, 9);
    expect(after.y).toBeCloseTo(centre.y, 9);
  });

  it("zooms with Ctrl on the wheel and pans without", () => {
    const { viewport } = setup();
    viewport.wheel({ deltaX: 0, deltaY: -200, ctrlKey: true, clientX: 100, clientY: 50 });
    expect(viewport.getViewport()).toEqual({ panX: 0, panY: 0, zoom: 0.999 ** -200 });
    viewport.wheel({ deltaX: 4, deltaY: 30, clientX: 0, clientY: 0 });
    expect(viewport.getViewport()).toEqual({ panX: -4, panY: -30, zoom: 0.999 ** -200 });
  });
});

describe("fit and zoom to selection", () => {
  it("fits the document bounds, centred, at most at 100 %", () => {
    const { viewport } = setup();
    expect(viewport.zoomToFit()).toBe(true);
    expect(viewport.getViewport()).toEqual({ zoom: 1, panX: 300, panY: 250 });
  });

  it("moves the fit clear of a panel overlapping the stage", () => {
    const { viewport } = setup({ panels: [{ x: 100, y: 50, width: 284, height: 800 }] });
    viewport.zoomToFit();
    expect(viewport.getViewport().panX).toBe(300 + (1000 - 300 - 400) / 2);
  });

  it.each([
    { name: "the stage has no size", stage: { left: 0, top: 0, width: 0, height: 0 }, bounds: undefined },
    { name: "there is no stage", stage: null, bounds: undefined },
    { name: "there are no bounds", stage: undefined, bounds: null },
  ])("fit does nothing when $name", ({ stage, bounds }) => {
    const { viewport, record } = setup({ stage, bounds });
    expect(viewport.zoomToFit()).toBe(false);
    expect(record.renders).toEqual([]);
  });

  it.each([
    { name: "nothing is selected", stage: undefined, rects: [] },
    { name: "the selection is null", stage: undefined, rects: null },
    { name: "the stage has no size", stage: { left: 0, top: 0, width: 500, height: 0 }, rects: [{ x: 0, y: 0, width: 10, height: 10 }] },
  ])("zoom to selection does nothing when $name", ({ stage, rects }) => {
    const { viewport, record } = setup({ stage });
    expect(viewport.zoomToSelection(rects)).toBe(false);
    expect(record.renders).toEqual([]);
  });

  it("zooms to the selection without a 100 % cap", () => {
    const { viewport } = setup();
    viewport.zoomToSelection([{ x: 10, y: 10, width: 100, height: 100 }]);
    expect(viewport.getZoom()).toBeCloseTo(7.04, 12);
  });
});

describe("dispose", () => {
  it("cancels the pending settle, clears the caches' moving flags and ignores later changes", () => {
    const { viewport, record, runFrames } = setup();
    viewport.panBy(10, 10);
    viewport.dispose();
    expect(record.settled).toBe(1);
    vi.advanceTimersByTime(SETTLE_DELAY_MS * 2);
    runFrames();
    expect(record.notes).toBe(0);
    expect(viewport.panBy(1, 1)).toBe(false);
    expect(viewport.getViewport()).toEqual({ panX: 10, panY: 10, zoom: 1 });
  });

  it("cancels a settle frame already requested", () => {
    const { viewport, record, runFrames, frames } = setup();
    viewport.panBy(10, 10);
    vi.advanceTimersByTime(SETTLE_DELAY_MS);
    expect(frames).toHaveLength(1);
    viewport.dispose();
    expect(frames).toHaveLength(0);
    runFrames();
    expect(record.notes).toBe(0);
  });
});
