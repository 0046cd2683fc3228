import { freezeDeep } from "../../immutability";
import type { CanvasDocument } from "../../nodes";
import type { EditorEngine } from "../editor_engine";

// Edits that keys build up over several presses: a nudge (held or repeated
// arrows, committed when the arrow is released) and an opacity typed as one
// or two digits (committed after the 800 ms window). Until committed they
// are previews without an entry, and anything else that touches the
// history (undo, redo, another command, a press, a page switch, blur)
// commits them first, so no step is lost or undone in their place.

export const NUDGE_STEP = 1;
export const NUDGE_STEP_WITH_SHIFT = 10;
export const OPACITY_DIGIT_WINDOW_MS = 800;
const NUDGE_KEY = "key-nudge";
const OPACITY_KEY = "key-opacity";
const NUDGE_LABEL = "editor.history.entry.transform";
const OPACITY_ACTION = "editor.layer.settings";

/** The opacity one or two typed digits give: d → d × 10 %, 0 → 100 %, two digits → that percentage. */
export function opacityFromDigits(digits: string): number {
  if (digits.length >= 2) {
    const percent = Number(digits.slice(0, 2));
    return percent === 0 ? 1 : percent / 100;
  }
  const d = Number(digits);
  return d === 0 ? 1 : d / 10;
}

export class PendingKeyEdits {
  private nudge: { dx: number; dy: number } | null = null;
  private opacity: { digits: string; timer: ReturnType<typeof setTimeout>; base: CanvasDocument; ids: readonly string[] } | null = null;

  constructor(private readonly engine: EditorEngine) {}

  get pending(): boolean {
    return this.nudge !== null || this.opacity !== null;
  }

  /** Moves the listed nodes (with their contents) by a step, without an entry until `commitNudge`. */
  nudgeBy(ids: ReadonlySet<string>, dx: number, dy: number): void {
    if (ids.size === 0) return;
    this.commitOpacity();
    const engine = this.engine;
    if (!this.nudge) {
      this.nudge = { dx: 0, dy: 0 };
      engine.beginGesture(NUDGE_KEY, { name: NUDGE_LABEL });
    }
    this.nudge.dx += dx;
    this.nudge.dy += dy;
    const doc = engine.getDocument();
    const nodes = doc.nodes.map((n) => (ids.has(n.id) ? freezeDeep({ ...n, x: n.x + dx, y: n.y + dy }) : n));
    engine.setDoc(freezeDeep({ ...doc, nodes }), { preview: true });
    engine.markGestureChanged(NUDGE_KEY);
  }

  /** The arrow was released (or something else needs the history): one entry for the whole nudge. */
  commitNudge(): void {
    if (!this.nudge) return;
    this.nudge = null;
    const engine = this.engine;
    engine.setDoc(engine.getDocument(), { commit: false });
    engine.commitGesture(NUDGE_KEY);
  }

  /** A digit for the opacity of the listed nodes; a second digit within the window makes a two-digit percentage. */
  typeOpacityDigit(ids: readonly string[], digit: string): void {
    this.commitNudge();
    const engine = this.engine;
    const open = this.opacity && this.opacity.digits.length === 1 && sameIds(this.opacity.ids, ids) ? this.opacity : null;
    if (!open) this.commitOpacity();
    if (open) clearTimeout(open.timer);
    const base = open?.base ?? engine.getDocument();
    const digits = (open?.digits ?? "") + digit;
    const opacity = opacityFromDigits(digits);
    const nodes = base.nodes.map((n) => (ids.includes(n.id) ? freezeDeep({ ...n, opacity }) : n));
    if (!open) engine.beginGesture(OPACITY_KEY, { name: "editor.history.entry.layer" });
    engine.setDoc(freezeDeep({ ...base, nodes }), { preview: true });
    engine.markGestureChanged(OPACITY_KEY);
    const timer = setTimeout(() => this.commitOpacity(), OPACITY_DIGIT_WINDOW_MS);
    // Two digits end the number at once.
    this.opacity = { digits, timer, base, ids: [...ids] };
    if (digits.length >= 2) this.commitOpacity();
  }

  commitOpacity(): void {
    const open = this.opacity;
    if (!open) return;
    this.opacity = null;
    clearTimeout(open.timer);
    const engine = this.engine;
    engine.runAction(OPACITY_ACTION, () => {
      engine.setDoc(engine.getDocument(), { commit: false });
      engine.commitGesture(OPACITY_KEY);
    });
  }

  /** Commits whatever is pending: before a history move, another command, a press, a page switch or blur. */
  commitAll(): void {
    this.commitNudge();
    this.commitOpacity();
  }
}

const sameIds = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((id, i) => id === b[i]);
