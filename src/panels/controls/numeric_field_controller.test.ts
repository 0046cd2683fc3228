import { describe, expect, it } from "vitest";
import { NumericFieldController, type NumericFieldConfig } from "./numeric_field_controller";

/**
 * Plays the owner of a field the way a properties panel does: it keeps the
 * value, applies live changes and commits, and hands the new value back as
 * the next render would.
 */
function owner(value: number, bounds: Partial<NumericFieldConfig> = {}) {
  const log = { live: [] as number[], commits: [] as number[] };
  let current = value;
  const config = (): NumericFieldConfig => ({
    ...bounds,
    value: current,
    onChange: (next) => {
      log.live.push(next);
      current = next;
      field.configure(config());
    },
    onCommit: (next) => {
      log.commits.push(next);
      current = next;
      field.configure(config());
    },
  });
  const field: NumericFieldController = new NumericFieldController({ value, onCommit: () => undefined });
  field.configure(config());
  return {
    field,
    log,
    get value() {
      return current;
    },
    /** Something else (an undo, another panel) changes the value. */
    setFromOutside(next: number) {
      current = next;
      field.configure(config());
    },
    type(...texts: string[]) {
      field.focus();
      for (const text of texts) field.input(text);
    },
  };
}

describe("typing into a numeric field", () => {
  it("applies each text that parses inside the range live, and commits once on Enter", () => {
    const o = owner(10, { min: 0, max: 100 });
    o.type("2", "25", "25*", "25*2", "25*20", "25*2");
    // 500 lies outside the range and is not applied; the last 50 is already applied.
    expect(o.log.live).toEqual([2, 25, 50]);
    expect(o.log.commits).toEqual([]);
    expect(o.field.keyDown({ key: "Enter" })).toEqual({ handled: true, blur: false });
    expect(o.log.commits).toEqual([50]);
    expect(o.field.getSnapshot().text).toBe("50");
  });

  it.each([
    ["Enter", (o: ReturnType<typeof owner>) => o.field.keyDown({ key: "Enter" })],
    ["Tab", (o: ReturnType<typeof owner>) => o.field.keyDown({ key: "Tab" })],
    ["blur", (o: ReturnType<typeof owner>) => o.field.blur()],
  ])("commits on %s", (_how, finish) => {
    const o = owner(10);
    o.type("12");
    finish(o);
    expect(o.log.commits).toEqual([12]);
  });

  it("lets Tab move focus on as usual", () => {
    const o = owner(10);
    o.type("12");
    expect(o.field.keyDown({ key: "Tab" }).handled).toBe(false);
  });

  it("commits once when Tab is followed by the blur it causes", () => {
    const o = owner(10);
    o.type("12");
    o.field.keyDown({ key: "Tab" });
    o.field.blur();
    expect(o.log.commits).toEqual([12]);
  });

  it("does not commit an edit that ends where it began", () => {
    const o = owner(10);
    o.type("11", "10");
    o.field.keyDown({ key: "Enter" });
    o.field.focus();
    o.field.blur();
    expect(o.log.live).toEqual([11, 10]);
    expect(o.log.commits).toEqual([]);
  });

  it("continues a leading operator from the value the edit began with, not from the live one", () => {
    const o = owner(50);
    o.type("+", "+1", "+10");
    expect(o.log.live).toEqual([51, 60]);
    o.field.keyDown({ key: "Enter" });
    expect(o.log.commits).toEqual([60]);
    o.type("*", "*2");
    o.field.blur();
    expect(o.log.commits).toEqual([60, 120]);
  });

  it("keeps the last good value when the text is refused, and shows it again", () => {
    const o = owner(10);
    o.type("1", "1/", "1/0");
    o.field.keyDown({ key: "Enter" });
    expect(o.log.commits).toEqual([1]);
    expect(o.field.getSnapshot().text).toBe("1");

    o.type("abc");
    o.field.blur();
    expect(o.log.commits).toEqual([1]);
    expect(o.value).toBe(1);
    expect(o.field.getSnapshot().text).toBe("1");
  });

  it("does not apply a value outside the range live, but commits it clamped", () => {
    const o = owner(10, { min: 0, max: 100 });
    o.type("5", "50", "500");
    expect(o.log.live).toEqual([5, 50]);
    o.field.keyDown({ key: "Enter" });
    expect(o.log.commits).toEqual([100]);
    expect(o.field.getSnapshot().text).toBe("100");
  });

  it("rounds to the field's precision", () => {
    const o = owner(1, { precision: 1 });
    o.type("2.26");
    o.field.blur();
    expect(o.log.commits).toEqual([2.3]);
    const whole = owner(5);
    whole.type("2 / 3");
    whole.field.blur();
    expect(whole.log.commits).toEqual([1]);
  });

  it("restores the committed value on Escape, undoing the live changes, and commits nothing", () => {
    const o = owner(10);
    o.type("40");
    expect(o.field.keyDown({ key: "Escape" })).toEqual({ handled: true, blur: true });
    expect(o.log.live).toEqual([40, 10]);
    expect(o.value).toBe(10);
    expect(o.field.getSnapshot().text).toBe("10");
    o.field.blur();
    expect(o.log.commits).toEqual([]);
  });

  it("leaves keys to an input method while it composes", () => {
    const o = owner(10);
    o.type("12");
    expect(o.field.keyDown({ key: "Enter", isComposing: true }).handled).toBe(false);
    expect(o.log.commits).toEqual([]);
  });
});

describe("stepping with the arrow keys", () => {
  it.each<[string, { key: string; shiftKey?: boolean }, Partial<NumericFieldConfig>, number]>([
    ["ArrowUp adds a step", { key: "ArrowUp" }, {}, 11],
    ["ArrowDown takes a step", { key: "ArrowDown" }, {}, 9],
    ["Shift makes it ten steps", { key: "ArrowUp", shiftKey: true }, {}, 20],
    ["the field's step is used", { key: "ArrowDown" }, { step: 0.5, precision: 1 }, 9.5],
    ["the range holds", { key: "ArrowUp", shiftKey: true }, { max: 15 }, 15],
  ])("%s and commits", (_case, key, bounds, expected) => {
    const o = owner(10, bounds);
    o.field.focus();
    expect(o.field.keyDown(key).handled).toBe(true);
    expect(o.log.commits).toEqual([expected]);
    expect(o.field.getSnapshot().text).toBe(String(expected));
  });

  it("steps from the typed value and makes one commit per press", () => {
    const o = owner(10);
    o.type("30");
    o.field.keyDown({ key: "ArrowUp" });
    o.field.keyDown({ key: "ArrowUp" });
    expect(o.log.commits).toEqual([31, 32]);
  });

  it("commits nothing when the step is held at the range's end", () => {
    const o = owner(100, { max: 100 });
    o.field.focus();
    o.field.keyDown({ key: "ArrowUp" });
    expect(o.log.commits).toEqual([]);
  });
});

describe("following the owner's value", () => {
  it("shows a value changed elsewhere between edits, and continues from it", () => {
    const o = owner(10);
    o.setFromOutside(70);
    expect(o.field.getSnapshot().text).toBe("70");
    o.field.focus();
    o.field.keyDown({ key: "ArrowUp" });
    expect(o.log.commits).toEqual([71]);
  });

  it("keeps the user's typing when the value changes during it", () => {
    const o = owner(10);
    o.type("12+");
    o.setFromOutside(99);
    expect(o.field.getSnapshot().text).toBe("12+");
  });
});

describe("scrubbing on the label", () => {
  it("treats a press that travels under 3 px as a tap, changing nothing", () => {
    const o = owner(10);
    o.field.pointerDown(100, 50);
    o.field.pointerMove(102, 51, { shift: false, alt: false });
    expect(o.field.pointerUp()).toBe("tap");
    expect(o.log).toEqual({ live: [], commits: [] });
  });

  it("applies the value live while dragging and commits once on release", () => {
    const o = owner(10, { min: 0, max: 40 });
    o.field.pointerDown(100, 50);
    o.field.pointerMove(115, 50, { shift: false, alt: false });
    expect(o.field.getSnapshot()).toEqual({ text: "20", scrubbing: true });
    o.field.pointerMove(130, 52, { shift: false, alt: false });
    o.field.pointerMove(200, 52, { shift: false, alt: false });
    expect(o.log.live).toEqual([20, 30, 40]);
    expect(o.log.commits).toEqual([]);
    expect(o.field.pointerUp()).toBe("scrubbed");
    expect(o.log.commits).toEqual([40]);
    expect(o.field.getSnapshot()).toEqual({ text: "40", scrubbing: false });
  });

  it("measures travel from the press, so returning below 3 px keeps scrubbing", () => {
    const o = owner(10);
    o.field.pointerDown(100, 50);
    o.field.pointerMove(106, 50, { shift: false, alt: false });
    o.field.pointerMove(101, 50, { shift: false, alt: false });
    expect(o.field.pointerUp()).toBe("scrubbed");
    expect(o.log.live).toEqual([14, 11]);
    expect(o.log.commits).toEqual([11]);
  });

  it("recomputes when Shift is pressed mid-scrub without moving", () => {
    const o = owner(10);
    o.field.pointerDown(0, 0);
    o.field.pointerMove(15, 0, { shift: false, alt: false });
    o.field.scrubModifiers({ shift: true, alt: false });
    expect(o.value).toBe(110);
    o.field.pointerUp();
    expect(o.log.commits).toEqual([110]);
  });

  it("commits nothing when the drag ends at its starting value", () => {
    const o = owner(10);
    o.field.pointerDown(0, 0);
    o.field.pointerMove(30, 0, { shift: false, alt: false });
    o.field.pointerMove(0, 0, { shift: false, alt: false });
    o.field.pointerUp();
    expect(o.log.live).toEqual([30, 10]);
    expect(o.log.commits).toEqual([]);
  });

  it("restores the base on cancel (Escape or the window losing focus) and commits nothing", () => {
    const o = owner(10);
    o.field.pointerDown(0, 0);
    o.field.pointerMove(45, 0, { shift: false, alt: false });
    o.field.cancelScrub();
    expect(o.value).toBe(10);
    expect(o.field.getSnapshot()).toEqual({ text: "10", scrubbing: false });
    expect(o.field.pointerUp()).toBe("none");
    expect(o.log.commits).toEqual([]);
  });

  it("finishes typed text first when a scrub starts, then scrubs from it", () => {
    const o = owner(10);
    o.type("20");
    o.field.pointerDown(0, 0);
    expect(o.log.commits).toEqual([20]);
    o.field.pointerMove(15, 0, { shift: false, alt: false });
    o.field.pointerUp();
    expect(o.log.commits).toEqual([20, 30]);
  });

  it("ignores pointer moves without a press", () => {
    const o = owner(10);
    o.field.pointerMove(300, 0, { shift: false, alt: false });
    expect(o.log.live).toEqual([]);
  });
});
