import { describe, expect, it } from "vitest";
import {
  IDLE_GUIDE_DRAG,
  addGuide,
  applyGuideReport,
  displayGuides,
  guideAt,
  guidesDuringDrag,
  nextGuideId,
  readStoredGuides,
  reduceGuidePointer,
  type Guide,
  type GuideDragReport,
  type GuideDragState,
  type GuidePointerContext,
  type GuidePointerEvent,
} from "./guides";

describe("stored guides", () => {
  it.each([
    {
      name: "the other spellings of type and position",
      stored: [
        { id: "a", orientation: "horizontal", position: 40 },
        { id: "b", type: "vertical", pos: 12 },
        { id: "c", type: "h", pos: -3 },
      ],
      expected: [
        { id: "b", type: "v", pos: 12 },
        { id: "c", type: "h", pos: -3 },
        { id: "a", type: "h", pos: 40 },
      ],
    },
    {
      name: "ids from the index when missing",
      stored: [{ type: "v", pos: 5 }, { type: "h", pos: 5 }, { id: "", type: "v", pos: 1 }],
      expected: [
        { id: "guide-3", type: "v", pos: 1 },
        { id: "guide-1", type: "v", pos: 5 },
        { id: "guide-2", type: "h", pos: 5 },
      ],
    },
    {
      name: "duplicate ids dropped, the first kept",
      stored: [
        { id: "guide-2", type: "v", pos: 9 },
        { type: "v", pos: 1 },
        { type: "h", pos: 7 },
      ],
      expected: [
        { id: "guide-2", type: "v", pos: 9 },
        { id: "guide-3", type: "h", pos: 7 },
      ],
    },
    {
      name: "unreadable entries skipped",
      stored: [null, 4, { type: "diagonal", pos: 2 }, { type: "v", pos: "8" }, { type: "h", pos: Number.NaN }, { type: "h", pos: 3 }],
      expected: [{ id: "guide-6", type: "h", pos: 3 }],
    },
    {
      name: "same position sorted by id",
      stored: [
        { id: "z", type: "v", pos: 1 },
        { id: "a", type: "v", pos: 1 },
      ],
      expected: [
        { id: "a", type: "v", pos: 1 },
        { id: "z", type: "v", pos: 1 },
      ],
    },
  ])("reads $name", ({ stored, expected }) => {
    expect(readStoredGuides(stored)).toEqual(expected);
  });

  it.each([undefined, null, "guides", { type: "v", pos: 1 }])("reads %o as no guides", (stored) => {
    expect(readStoredGuides(stored)).toEqual([]);
  });

  it.each([
    { ids: [], next: "guide-1" },
    { ids: ["guide-1", "guide-2"], next: "guide-3" },
    { ids: ["guide-2", "guide-3", "other"], next: "guide-1" },
    { ids: ["guide-1", "guide-3"], next: "guide-2" },
  ])("the next id after $ids is $next", ({ ids, next }) => {
    expect(nextGuideId(ids.map((id) => ({ id })))).toBe(next);
  });

  it("adds a guide with the smallest free id, kept in order", () => {
    const guides = addGuide([{ id: "guide-2", type: "h", pos: 0 }], "v", 30);
    expect(guides).toEqual([
      { id: "guide-1", type: "v", pos: 30 },
      { id: "guide-2", type: "h", pos: 0 },
    ]);
  });

  it("merges temporary lines for display without repeating a stored type and position", () => {
    const stored: Guide[] = [{ id: "guide-1", type: "v", pos: 100 }];
    const shown = displayGuides(stored, [
      { type: "v", pos: 100, startY: 0, endY: 50 },
      { type: "h", pos: 100 },
      { type: "v", pos: 101 },
      { type: "gap_h", x1: 0, x2: 40, y: 5, gap: 40, label: "40px", pos: 20 },
    ]);
    expect(shown.map((g) => `${g.type}@${g.pos}`)).toEqual(["v@100", "h@100", "v@101", "gap_h@20"]);
  });
});

const context = (guides: Guide[], rulersShown = true): GuidePointerContext => ({
  camera: { panX: 20, panY: 20, zoom: 2 },
  stage: { left: 100, top: 50 },
  rulersShown,
  guides,
});

function play(events: GuidePointerEvent[], ctx: GuidePointerContext): { reports: GuideDragReport[]; state: GuideDragState } {
  let state: GuideDragState = IDLE_GUIDE_DRAG;
  const reports: GuideDragReport[] = [];
  for (const event of events) {
    const step = reduceGuidePointer(state, event, ctx);
    state = step.state;
    if (step.report) reports.push(step.report);
  }
  return { reports, state };
}

describe("guides with the pointer", () => {
  const existing: Guide[] = [
    { id: "guide-1", type: "v", pos: 150 },
    { id: "guide-3", type: "h", pos: 75 },
  ];

  it("creates a guide from the horizontal ruler once the pointer has moved 3 px, at an integer position", () => {
    const ctx = context(existing);
    const { reports, state } = play(
      [
        { type: "rulerDown", ruler: "horizontal", clientX: 300, clientY: 60 },
        { type: "move", clientX: 301, clientY: 62 },
        { type: "move", clientX: 300, clientY: 63 },
        { type: "move", clientX: 300, clientY: 171 },
        { type: "up", clientX: 300, clientY: 190 },
      ],
      ctx,
    );
    expect(reports).toEqual([
      { stage: "begin", mode: "create", guide: { id: "guide-2", type: "h", pos: -3 } },
      { stage: "preview", mode: "create", guide: { id: "guide-2", type: "h", pos: 51 } },
      { stage: "commit", mode: "create", guide: { id: "guide-2", type: "h", pos: 60 }, deleted: false },
    ]);
    expect(state).toEqual(IDLE_GUIDE_DRAG);
    expect(applyGuideReport(existing, reports[2]!)).toEqual([
      { id: "guide-1", type: "v", pos: 150 },
      { id: "guide-2", type: "h", pos: 60 },
      { id: "guide-3", type: "h", pos: 75 },
    ]);
  });

  it("creates a vertical guide from the vertical ruler", () => {
    const { reports } = play(
      [
        { type: "rulerDown", ruler: "vertical", clientX: 110, clientY: 300 },
        { type: "move", clientX: 221, clientY: 300 },
        { type: "up", clientX: 221, clientY: 300 },
      ],
      context([]),
    );
    expect(reports.at(-1)).toEqual({ stage: "commit", mode: "create", guide: { id: "guide-1", type: "v", pos: 51 }, deleted: false });
  });

  it("moves a guide and commits its new position", () => {
    const ctx = context(existing);
    const { reports } = play(
      [
        { type: "guideDown", guideId: "guide-1", clientX: 420, clientY: 300 },
        { type: "move", clientX: 500.4, clientY: 310 },
        { type: "up", clientX: 500.4, clientY: 310 },
      ],
      ctx,
    );
    expect(reports.map((r) => r.stage)).toEqual(["begin", "commit"]);
    expect(applyGuideReport(existing, reports[1]!)).toEqual([
      { id: "guide-1", type: "v", pos: 190 },
      { id: "guide-3", type: "h", pos: 75 },
    ]);
  });

  it("deletes a guide dropped back onto its ruler", () => {
    const ctx = context(existing);
    const { reports } = play(
      [
        { type: "guideDown", guideId: "guide-3", clientX: 300, clientY: 220 },
        { type: "move", clientX: 300, clientY: 120 },
        { type: "up", clientX: 300, clientY: 65 },
      ],
      ctx,
    );
    expect(reports.at(-1)).toMatchObject({ stage: "commit", mode: "move", deleted: true, guide: { id: "guide-3" } });
    expect(applyGuideReport(existing, reports.at(-1)!)).toEqual([{ id: "guide-1", type: "v", pos: 150 }]);
  });

  it("keeps a guide dropped on the ruler band while the rulers are hidden", () => {
    const { reports } = play(
      [
        { type: "guideDown", guideId: "guide-1", clientX: 420, clientY: 300 },
        { type: "move", clientX: 200, clientY: 300 },
        { type: "up", clientX: 110, clientY: 300 },
      ],
      context(existing, false),
    );
    expect(reports.at(-1)).toEqual({ stage: "commit", mode: "move", guide: { id: "guide-1", type: "v", pos: -5 }, deleted: false });
  });

  it("drops a new guide released on its ruler", () => {
    const { reports } = play(
      [
        { type: "rulerDown", ruler: "horizontal", clientX: 300, clientY: 60 },
        { type: "move", clientX: 300, clientY: 140 },
        { type: "up", clientX: 300, clientY: 69 },
      ],
      context(existing),
    );
    expect(reports.at(-1)).toEqual({ stage: "cancel", mode: "create", guide: null });
  });

  it("keeps a guide released without movement at its position", () => {
    const ctx = context(existing);
    const { reports } = play(
      [
        { type: "guideDown", guideId: "guide-1", clientX: 420, clientY: 300 },
        { type: "move", clientX: 421, clientY: 301 },
        { type: "up", clientX: 421, clientY: 301 },
      ],
      ctx,
    );
    expect(reports).toEqual([{ stage: "cancel", mode: "move", guide: { id: "guide-1", type: "v", pos: 150 } }]);
    expect(applyGuideReport(existing, reports[0]!)).toEqual(existing);
  });

  it.each([
    { mode: "create", down: { type: "rulerDown", ruler: "vertical", clientX: 105, clientY: 200 } as GuidePointerEvent, guide: null },
    { mode: "move", down: { type: "guideDown", guideId: "guide-3", clientX: 300, clientY: 220 } as GuidePointerEvent, guide: existing[1] },
  ])("Escape cancels a $mode", ({ mode, down, guide }) => {
    const ctx = context(existing);
    const { reports, state } = play([down, { type: "move", clientX: 260, clientY: 330 }, { type: "escape" }, { type: "up", clientX: 260, clientY: 330 }], ctx);
    expect(reports.map((r) => r.stage)).toEqual(["begin", "cancel"]);
    expect(reports[1]).toEqual({ stage: "cancel", mode, guide });
    expect(state).toEqual(IDLE_GUIDE_DRAG);
  });

  it("shows the dragged guide at its current position", () => {
    const ctx = context(existing);
    let state: GuideDragState = IDLE_GUIDE_DRAG;
    state = reduceGuidePointer(state, { type: "guideDown", guideId: "guide-1", clientX: 420, clientY: 300 }, ctx).state;
    state = reduceGuidePointer(state, { type: "move", clientX: 140, clientY: 300 }, ctx).state;
    expect(guidesDuringDrag(existing, state)).toEqual([
      { id: "guide-1", type: "v", pos: 10 },
      { id: "guide-3", type: "h", pos: 75 },
    ]);
  });

  it("ignores a press on an unknown guide and a second press during a drag", () => {
    const ctx = context(existing);
    expect(reduceGuidePointer(IDLE_GUIDE_DRAG, { type: "guideDown", guideId: "nope", clientX: 0, clientY: 0 }, ctx)).toEqual({ state: IDLE_GUIDE_DRAG, report: null });
    const pressed = reduceGuidePointer(IDLE_GUIDE_DRAG, { type: "guideDown", guideId: "guide-1", clientX: 420, clientY: 300 }, ctx).state;
    expect(reduceGuidePointer(pressed, { type: "rulerDown", ruler: "horizontal", clientX: 0, clientY: 0 }, ctx).state).toBe(pressed);
  });

  it.each([
    { x: 426, y: 0, id: "guide-1" },
    { x: 414, y: 0, id: "guide-1" },
    { x: 427, y: 0, id: null },
    { x: 0, y: 50 + 20 + 150 + 5, id: "guide-3" },
  ])("finds the guide within 6 px of ($x, $y)", ({ x, y, id }) => {
    expect(guideAt(existing, context(existing).camera, context(existing).stage, x, y)?.id ?? null).toBe(id);
  });
});
