import type { CanvasDocument } from "../../nodes";
import type { GestureHost } from "./gesture";

// What a resize, rotation or corner-radius drag shares: the document and
// selection at the press to fall back to, previews without entries while the
// pointer moves, and one entry on release. Nothing is recorded for a press
// that changed nothing.

export const TRANSFORM_GESTURE_KEY = "stage-transform";
const TRANSFORM_LABEL = "editor.history.entry.transform";

export class TransformSession {
  readonly base: CanvasDocument;
  private readonly baseSelection: readonly string[];
  private readonly baseGroup: string | null;
  private started = false;

  constructor(private readonly host: GestureHost) {
    const engine = host.engine;
    this.base = engine.getDocument();
    this.baseSelection = [...engine.getSelectedIds()];
    this.baseGroup = engine.getSelectedGroupId();
  }

  get changed(): boolean {
    return this.started;
  }

  preview(doc: CanvasDocument): void {
    const engine = this.host.engine;
    if (!this.started) {
      this.started = true;
      engine.beginGesture(TRANSFORM_GESTURE_KEY, { name: TRANSFORM_LABEL });
    }
    engine.setDoc(doc, { preview: true });
    engine.markGestureChanged(TRANSFORM_GESTURE_KEY);
  }

  finish(): void {
    if (!this.started) return;
    const engine = this.host.engine;
    engine.setDoc(engine.getDocument(), { commit: false });
    engine.commitGesture(TRANSFORM_GESTURE_KEY);
  }

  /** Escape: the document and selection at the press come back, with no entry. */
  cancel(): void {
    const engine = this.host.engine;
    if (this.started) engine.cancelGesture(TRANSFORM_GESTURE_KEY);
    engine.setDoc(this.base, { commit: false });
    engine.mute(() => {
      if (this.baseGroup) engine.selectGroup(this.baseGroup);
      else engine.selectExactly(this.baseSelection);
    });
    this.host.requestPaint();
  }
}
