import type { Camera } from "../../pages";
import { toDocPoint, type StageOrigin } from "./camera";
import { GUIDE_HIT_BAND, RULER_THICKNESS } from "./rulers";

// Ruler guides: reading them from a stored document, keeping them sorted with
// unique ids, merging temporary lines for display, and the pointer gestures
// that create, move and delete them, as a pure reducer over pointer events.

/** "v" is a vertical line at x = pos, "h" a horizontal line at y = pos (document units). */
export type GuideType = "v" | "h";

export interface Guide {
  id: string;
  type: GuideType;
  pos: number;
}

export const GUIDE_ID_PREFIX = "guide-";
export const GUIDE_DRAG_THRESHOLD = 3;

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

function guideType(value: unknown): GuideType | null {
  if (value === "v" || value === "vertical") return "v";
  if (value === "h" || value === "horizontal") return "h";
  return null;
}

/** Vertical before horizontal, then by position, then by id. */
export function compareGuides(a: Guide, b: Guide): number {
  if (a.type !== b.type) return a.type === "v" ? -1 : 1;
  if (a.pos !== b.pos) return a.pos - b.pos;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

export function sortGuides(guides: readonly Guide[]): Guide[] {
  return [...guides].sort(compareGuides);
}

/**
 * The guides of a stored document. "vertical"/"horizontal" and an
 * `orientation` field are read as types, `position` as the position; an entry
 * without an id gets "guide-<index+1>"; a repeated id keeps only its first
 * entry; unreadable entries are skipped.
 */
export function readStoredGuides(value: unknown): Guide[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const guides: Guide[] = [];
  value.forEach((entry, index) => {
    if (!isRecord(entry)) return;
    const type = guideType(entry.type) ?? guideType(entry.orientation);
    const rawPos = typeof entry.pos === "number" ? entry.pos : entry.position;
    if (type === null || typeof rawPos !== "number" || !Number.isFinite(rawPos)) return;
    const id = typeof entry.id === "string" && entry.id !== "" ? entry.id : `${GUIDE_ID_PREFIX}${index + 1}`;
    if (seen.has(id)) return;
    seen.add(id);
    guides.push({ id, type, pos: rawPos });
  });
  return sortGuides(guides);
}

/** "guide-<n>" with the smallest positive n not in use. */
export function nextGuideId(guides: readonly Pick<Guide, "id">[]): string {
  const used = new Set(guides.map((g) => g.id));
  let n = 1;
  while (used.has(`${GUIDE_ID_PREFIX}${n}`)) n += 1;
  return `${GUIDE_ID_PREFIX}${n}`;
}

export function addGuide(guides: readonly Guide[], type: GuideType, pos: number): Guide[] {
  if (!Number.isFinite(pos)) return [...guides];
  return sortGuides([...guides, { id: nextGuideId(guides), type, pos }]);
}

export function moveGuide(guides: readonly Guide[], id: string, pos: number): Guide[] {
  if (!Number.isFinite(pos)) return [...guides];
  return sortGuides(guides.map((g) => (g.id === id ? { ...g, pos } : g)));
}

export function removeGuide(guides: readonly Guide[], id: string): Guide[] {
  return guides.filter((g) => g.id !== id);
}

/** A line shown with the guides; snap lines may carry more fields and other types. */
export interface DisplayLine {
  type: string;
  pos?: number;
}

/** The stored guides followed by the temporary lines that do not repeat a stored type and position. */
export function displayGuides<T extends DisplayLine>(stored: readonly Guide[], temporary: readonly T[]): (Guide | T)[] {
  const taken = new Set(stored.map((g) => `${g.type}:${g.pos}`));
  return [...stored, ...temporary.filter((line) => line.pos === undefined || !taken.has(`${line.type}:${line.pos}`))];
}

/** The guide within ±6 px of a client point, the nearest when several are. */
export function guideAt(guides: readonly Guide[], camera: Camera, stage: StageOrigin, clientX: number, clientY: number): Guide | null {
  let best: Guide | null = null;
  let bestDistance = Infinity;
  for (const guide of guides) {
    const screen = guide.type === "v" ? stage.left + camera.panX + guide.pos * camera.zoom : stage.top + camera.panY + guide.pos * camera.zoom;
    const distance = Math.abs((guide.type === "v" ? clientX : clientY) - screen);
    if (distance <= GUIDE_HIT_BAND && distance < bestDistance) {
      best = guide;
      bestDistance = distance;
    }
  }
  return best;
}

export type GuideDragMode = "create" | "move";

export type GuideDragState =
  | { phase: "idle" }
  /** Pressed but not yet moved past the threshold; `guide` is the guide being moved or the one a create will make. */
  | { phase: "pressed" | "dragging"; mode: GuideDragMode; guide: Guide; startX: number; startY: number };

export const IDLE_GUIDE_DRAG: GuideDragState = Object.freeze({ phase: "idle" });

export type GuidePointerEvent =
  /** A press on a ruler: the horizontal ruler (along the top) makes an "h" guide, the vertical one a "v" guide. */
  | { type: "rulerDown"; ruler: "horizontal" | "vertical"; clientX: number; clientY: number }
  | { type: "guideDown"; guideId: string; clientX: number; clientY: number }
  | { type: "move"; clientX: number; clientY: number }
  | { type: "up"; clientX: number; clientY: number }
  | { type: "escape" };

export interface GuidePointerContext {
  camera: Camera;
  /** The stage's client origin; the rulers lie along its top and left edges. */
  stage: StageOrigin;
  rulersShown: boolean;
  /** The stored guides. */
  guides: readonly Guide[];
}

export type GuideDragReport =
  | { stage: "begin" | "preview"; mode: GuideDragMode; guide: Guide }
  /** `deleted` is set when the guide was dropped back onto its ruler. */
  | { stage: "commit"; mode: GuideDragMode; guide: Guide; deleted: boolean }
  /** `guide` is the guide as it was (a move), or null for a create that never showed one. */
  | { stage: "cancel"; mode: GuideDragMode; guide: Guide | null };

export interface GuidePointerStep {
  state: GuideDragState;
  report: GuideDragReport | null;
}

function positionAt(type: GuideType, context: GuidePointerContext, clientX: number, clientY: number): number {
  const point = toDocPoint(context.camera, context.stage, clientX, clientY);
  const pos = Math.round(type === "v" ? point.x : point.y);
  return Object.is(pos, -0) ? 0 : pos;
}

/** Whether a client point lies on the ruler a guide of this type belongs to (or beyond it, off the stage). */
function onOwnRuler(type: GuideType, context: GuidePointerContext, clientX: number, clientY: number): boolean {
  return type === "v" ? clientX - context.stage.left < RULER_THICKNESS : clientY - context.stage.top < RULER_THICKNESS;
}

const idle = (report: GuideDragReport | null = null): GuidePointerStep => ({ state: IDLE_GUIDE_DRAG, report });

/**
 * One pointer event of a guide gesture. A guide appears (and a move starts)
 * once the pointer has travelled 3 px, at the document position under it
 * rounded to an integer. Releasing without that movement, or Escape, cancels;
 * releasing on the guide's own ruler while the rulers are shown deletes a
 * moved guide and drops a new one.
 */
export function reduceGuidePointer(state: GuideDragState, event: GuidePointerEvent, context: GuidePointerContext): GuidePointerStep {
  switch (event.type) {
    case "rulerDown": {
      if (state.phase !== "idle") return { state, report: null };
      const type: GuideType = event.ruler === "horizontal" ? "h" : "v";
      const guide: Guide = { id: nextGuideId(context.guides), type, pos: positionAt(type, context, event.clientX, event.clientY) };
      return { state: { phase: "pressed", mode: "create", guide, startX: event.clientX, startY: event.clientY }, report: null };
    }
    case "guideDown": {
      if (state.phase !== "idle") return { state, report: null };
      const guide = context.guides.find((g) => g.id === event.guideId);
      if (!guide) return { state, report: null };
      return { state: { phase: "pressed", mode: "move", guide: { ...guide }, startX: event.clientX, startY: event.clientY }, report: null };
    }
    case "move": {
      if (state.phase === "idle") return { state, report: null };
      if (state.phase === "pressed" && Math.hypot(event.clientX - state.startX, event.clientY - state.startY) < GUIDE_DRAG_THRESHOLD) {
        return { state, report: null };
      }
      const guide = { ...state.guide, pos: positionAt(state.guide.type, context, event.clientX, event.clientY) };
      const stage = state.phase === "pressed" ? "begin" : "preview";
      return { state: { ...state, phase: "dragging", guide }, report: { stage, mode: state.mode, guide } };
    }
    case "up": {
      if (state.phase === "idle") return { state, report: null };
      const original = state.mode === "move" ? context.guides.find((g) => g.id === state.guide.id) ?? null : null;
      if (state.phase === "pressed") return idle({ stage: "cancel", mode: state.mode, guide: state.mode === "move" ? original : null });
      const guide = { ...state.guide, pos: positionAt(state.guide.type, context, event.clientX, event.clientY) };
      if (context.rulersShown && onOwnRuler(guide.type, context, event.clientX, event.clientY)) {
        if (state.mode === "create") return idle({ stage: "cancel", mode: "create", guide: null });
        return idle({ stage: "commit", mode: "move", guide, deleted: true });
      }
      return idle({ stage: "commit", mode: state.mode, guide, deleted: false });
    }
    case "escape": {
      if (state.phase === "idle") return { state, report: null };
      const original = state.mode === "move" ? context.guides.find((g) => g.id === state.guide.id) ?? null : null;
      return idle({ stage: "cancel", mode: state.mode, guide: original });
    }
  }
}

/** The stored guides after a committed gesture; other reports change nothing. */
export function applyGuideReport(guides: readonly Guide[], report: GuideDragReport | null): Guide[] {
  if (!report || report.stage !== "commit") return [...guides];
  if (report.deleted) return removeGuide(guides, report.guide.id);
  if (report.mode === "move") return moveGuide(guides, report.guide.id, report.guide.pos);
  const id = guides.some((g) => g.id === report.guide.id) ? nextGuideId(guides) : report.guide.id;
  return sortGuides([...guides, { ...report.guide, id }]);
}

/** The guides to draw during a gesture: the dragged guide at its current position. */
export function guidesDuringDrag(guides: readonly Guide[], state: GuideDragState): Guide[] {
  if (state.phase !== "dragging") return [...guides];
  const others = guides.filter((g) => g.id !== state.guide.id);
  return sortGuides([...others, state.guide]);
}
