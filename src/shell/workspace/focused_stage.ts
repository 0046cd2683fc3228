import type { RenderStatsSnapshot } from "../../render/document/render_loop";

// Which stage the page shows now, for readers that must not load the editor
// to ask (the automation hooks of end-to-end tests).

/** What end-to-end tests read of the focused stage: plain copies, nothing to call back into. */
export interface StageSnapshot {
  readonly tool: string;
  readonly previousTool: string | null;
  readonly selection: string[];
  readonly gesture: string | null;
  readonly snapping: boolean;
  readonly editingTextId: string | null;
  readonly camera: { panX: number; panY: number; zoom: number };
  /** The stage's box in client pixels: a document point (x, y) shows at left + panX + x × zoom. */
  readonly stage: { left: number; top: number; width: number; height: number } | null;
  readonly history: Array<{ name: string; active: boolean }>;
  /** Frames drawn, whole-document and partial paints, tiles drawn and reused, frame times. */
  readonly render?: RenderStatsSnapshot;
}

let reader: (() => StageSnapshot) | null = null;

/** The focused stage says how to read it; it clears the reader it set when it goes. */
export function setFocusedStage(read: (() => StageSnapshot) | null): void {
  reader = read;
}

export function isFocusedStage(read: () => StageSnapshot): boolean {
  return reader === read;
}

/** A copy of the focused stage's state; null while none is mounted. */
export function focusedStageSnapshot(): StageSnapshot | null {
  return reader ? (JSON.parse(JSON.stringify(reader())) as StageSnapshot) : null;
}
