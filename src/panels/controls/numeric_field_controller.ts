// The behaviour of a numeric field, apart from the DOM: typing with live
// updates, arrow-key steps, commit and cancel, and scrubbing on the label.
// Each edit runs as one gesture transaction keyed "bounded-number-input", so
// the owner's commit callback runs once per edit and only when the value
// actually changed.

import { GestureTransactions } from "../../canvas/editor/history/gesture_transaction";
import { acceptNumber, evaluateNumericExpression, formatNumber, isInRange, type NumericBounds } from "./numeric_expression";
import { isScrubTap, scrubValue, type ScrubModifiers } from "./numeric_scrub";

export const NUMERIC_INPUT_GESTURE = "bounded-number-input";

export interface NumericFieldConfig extends NumericBounds {
  value: number;
  /** One arrow-key press; one scrub step per 1.5 px. Default 1. */
  step?: number;
  shiftSnapStep?: number;
  /** Called with each value applied while typing or scrubbing. */
  onChange?: (value: number) => void;
  /** Called once per finished edit whose value differs from where it began. */
  onCommit: (value: number) => void;
}

export interface NumericFieldState {
  readonly text: string;
  readonly scrubbing: boolean;
}

export interface FieldKey {
  key: string;
  shiftKey?: boolean;
  /** An input method is composing text; its keys belong to it. */
  isComposing?: boolean;
}

export interface KeyOutcome {
  handled: boolean;
  /** The field should give up focus (after Escape). */
  blur: boolean;
}

export type PointerUpOutcome = "none" | "tap" | "scrubbed";

interface FieldGesture {
  commit(): void;
}

interface Press {
  x: number;
  y: number;
  base: number;
  dx: number;
  scrubbing: boolean;
  modifiers: ScrubModifiers;
}

const NOT_HANDLED: KeyOutcome = { handled: false, blur: false };

export class NumericFieldController {
  private config: NumericFieldConfig;
  /** The value the last finished edit left (the owner's value between edits). */
  private committed: number;
  /** The value last handed to the owner, live or committed. */
  private live: number;
  private typed = false;
  private press: Press | null = null;
  private state: NumericFieldState;
  private readonly listeners = new Set<() => void>();
  private readonly transactions = new GestureTransactions<FieldGesture>((gesture) => {
    gesture.commit();
    return true;
  });

  constructor(config: NumericFieldConfig) {
    this.config = config;
    this.committed = config.value;
    this.live = config.value;
    this.state = { text: this.format(config.value), scrubbing: false };
  }

  readonly getSnapshot = (): NumericFieldState => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /**
   * Takes the owner's latest props. Between edits the field follows the owner's
   * value; during one it keeps what the user is doing. Does not notify, so a
   * component can call it while rendering.
   */
  configure(config: NumericFieldConfig): void {
    this.config = config;
    // The owner echoing what the field just applied is not an outside change.
    if (this.press || this.typed || Object.is(config.value, this.live)) return;
    this.committed = config.value;
    this.live = config.value;
    this.state = { ...this.state, text: this.format(config.value) };
  }

  get isEditing(): boolean {
    return this.transactions.activeKey === NUMERIC_INPUT_GESTURE;
  }

  focus(): void {
    this.begin();
  }

  blur(): void {
    this.commitText();
  }

  /** Typing: the text is kept as written and applied live when it parses inside the range. */
  input(text: string): void {
    this.begin();
    this.typed = true;
    this.setState({ text });
    const value = evaluateNumericExpression(text, this.committed);
    if (value === null || !isInRange(value, this.config)) return;
    this.applyLive(acceptNumber(value, this.config));
  }

  keyDown({ key, shiftKey = false, isComposing = false }: FieldKey): KeyOutcome {
    if (isComposing) return NOT_HANDLED;
    switch (key) {
      case "ArrowUp":
      case "ArrowDown": {
        const direction = key === "ArrowUp" ? 1 : -1;
        const from = this.typedValue() ?? this.live;
        this.settle(acceptNumber(from + direction * this.step * (shiftKey ? 10 : 1), this.config));
        return { handled: true, blur: false };
      }
      case "Enter":
        this.commitText();
        return { handled: true, blur: false };
      case "Tab":
        // Focus moves on as usual; the edit is committed first.
        this.commitText();
        return NOT_HANDLED;
      case "Escape":
        this.cancel();
        return { handled: true, blur: true };
      default:
        return NOT_HANDLED;
    }
  }

  /** The primary button went down on the label or unit. */
  pointerDown(x: number, y: number): void {
    // Leaving typed text for the label finishes that edit first.
    if (this.typed) this.commitText();
    this.press = { x, y, base: this.live, dx: 0, scrubbing: false, modifiers: { shift: false, alt: false } };
  }

  pointerMove(x: number, y: number, modifiers: ScrubModifiers): void {
    const press = this.press;
    if (!press) return;
    press.dx = x - press.x;
    press.modifiers = modifiers;
    if (!press.scrubbing) {
      if (isScrubTap(press.dx, y - press.y)) return;
      press.scrubbing = true;
      this.begin();
      this.setState({ scrubbing: true });
    }
    this.applyScrub(press);
  }

  /** Shift or Alt pressed or released mid-scrub, without the pointer moving. */
  scrubModifiers(modifiers: ScrubModifiers): void {
    const press = this.press;
    if (!press?.scrubbing) return;
    press.modifiers = modifiers;
    this.applyScrub(press);
  }

  /** Release: a scrub commits once; a press that never moved far is a tap. */
  pointerUp(): PointerUpOutcome {
    const press = this.press;
    this.press = null;
    if (!press) return "none";
    if (!press.scrubbing) return "tap";
    this.finish();
    this.setState({ scrubbing: false, text: this.format(this.live) });
    return "scrubbed";
  }

  /** Escape or the window losing focus mid-scrub: back to where the scrub began. */
  cancelScrub(): void {
    const press = this.press;
    this.press = null;
    if (!press?.scrubbing) return;
    this.restore(press.base);
    this.setState({ scrubbing: false, text: this.format(press.base) });
  }

  private get step(): number {
    const step = this.config.step ?? 1;
    return Number.isFinite(step) && step > 0 ? step : 1;
  }

  private format(value: number): string {
    return formatNumber(value, this.config.precision ?? 0);
  }

  private typedValue(): number | null {
    if (!this.typed) return null;
    const value = evaluateNumericExpression(this.state.text, this.committed);
    return value === null ? null : acceptNumber(value, this.config);
  }

  private applyScrub(press: Press): void {
    const value = scrubValue({
      base: press.base,
      dx: press.dx,
      step: this.step,
      shift: press.modifiers.shift,
      alt: press.modifiers.alt,
      shiftSnapStep: this.config.shiftSnapStep,
      min: this.config.min,
      max: this.config.max,
      precision: this.config.precision,
    });
    this.applyLive(value);
    this.setState({ text: this.format(value) });
  }

  private begin(): void {
    this.transactions.begin(NUMERIC_INPUT_GESTURE, { commit: () => this.config.onCommit(this.live) });
  }

  private applyLive(value: number): void {
    if (Object.is(value, this.live)) return;
    this.live = value;
    if (!Object.is(value, this.committed)) this.transactions.markChanged(NUMERIC_INPUT_GESTURE);
    this.config.onChange?.(value);
  }

  /** Enter, Tab or blur: a refused text keeps the field's value. */
  private commitText(): void {
    this.settle(this.typedValue() ?? this.live);
  }

  /** Applies the value and finishes the edit in one step. */
  private settle(value: number): void {
    this.begin();
    this.applyLive(value);
    this.finish();
    this.setState({ text: this.format(this.live) });
  }

  /** Ends the transaction: the owner's commit runs only when the value moved. */
  private finish(): void {
    this.typed = false;
    if (Object.is(this.live, this.committed)) {
      this.transactions.cancel(NUMERIC_INPUT_GESTURE);
      return;
    }
    this.committed = this.live;
    this.transactions.markChanged(NUMERIC_INPUT_GESTURE);
    this.transactions.commit(NUMERIC_INPUT_GESTURE);
  }

  private cancel(): void {
    this.restore(this.committed);
    this.setState({ text: this.format(this.committed) });
  }

  private restore(value: number): void {
    this.typed = false;
    this.transactions.cancel(NUMERIC_INPUT_GESTURE);
    if (Object.is(this.live, value)) return;
    this.live = value;
    this.config.onChange?.(value);
  }

  private setState(patch: Partial<NumericFieldState>): void {
    const next = { ...this.state, ...patch };
    if (next.text === this.state.text && next.scrubbing === this.state.scrubbing) return;
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }
}
