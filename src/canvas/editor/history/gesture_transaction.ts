// A gesture (a drag, a stroke, typing into a field) groups its many small
// changes into one step. One transaction may be open at a time, keyed by a
// string the caller chooses; it reaches its owner's commit only when something
// changed.

export const GESTURE_KEY_REQUIRED = "editor-gesture-transaction-key-required";
export const GESTURE_ALREADY_ACTIVE = "editor-gesture-transaction-already-active";

interface OpenGesture<C> {
  key: string;
  context: C;
  changed: boolean;
}

export class GestureTransactions<C> {
  private open: OpenGesture<C> | null = null;

  /** `commitChange` performs the step for a changed transaction and says whether it did. */
  constructor(private readonly commitChange: (context: C) => boolean) {}

  get activeKey(): string | null {
    return this.open?.key ?? null;
  }

  /** Opens a transaction; false when this key is already open. */
  begin(key: string, context: C): boolean {
    if (typeof key !== "string" || key === "") throw new Error(GESTURE_KEY_REQUIRED);
    if (this.open) {
      if (this.open.key === key) return false;
      throw new Error(GESTURE_ALREADY_ACTIVE);
    }
    this.open = { key, context, changed: false };
    return true;
  }

  markChanged(key: string): boolean {
    if (this.open?.key !== key) return false;
    this.open.changed = true;
    return true;
  }

  /** Closes the transaction; returns whether a step was made. */
  commit(key: string): boolean {
    const open = this.open;
    if (open?.key !== key) return false;
    this.open = null;
    return open.changed ? this.commitChange(open.context) : false;
  }

  cancel(key: string): boolean {
    if (this.open?.key !== key) return false;
    this.open = null;
    return true;
  }
}
