import { afterEach, describe, expect, it, vi } from "vitest";
import {
  closeWindow,
  dragRegionAction,
  isWindowMaximized,
  minimizeWindow,
  startWindowDragging,
  toggleMaximizeWindow,
  type DragRegionAction,
  type DragRegionPress,
} from "./window_controls";

interface RecordedCall {
  command: string;
  args: Record<string, unknown> | undefined;
}

/** A stand-in for the host's bridge that records each command and answers from a table. */
function installRecordingHost(answers: Record<string, unknown> = {}): RecordedCall[] {
  const calls: RecordedCall[] = [];
  vi.stubGlobal("window", {
    __QEL_HOST__: {
      invoke: async (command: string, args?: Record<string, unknown>) => {
        calls.push({ command, args });
        return answers[command] ?? null;
      },
      readFileBytes: async () => new Uint8Array(),
      writeFileBytes: async () => null,
    },
  });
  return calls;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

const actions: ReadonlyArray<[string, string, () => Promise<unknown>]> = [
  ["minimizeWindow", "plugin:window|minimize", minimizeWindow],
  ["toggleMaximizeWindow", "plugin:window|toggle_maximize", toggleMaximizeWindow],
  ["isWindowMaximized", "plugin:window|is_maximized", isWindowMaximized],
  ["closeWindow", "plugin:window|close", closeWindow],
  ["startWindowDragging", "plugin:window|start_dragging", startWindowDragging],
];

describe("window commands inside the desktop host", () => {
  it.each(actions)("%s sends %s and nothing else", async (_name, command, action) => {
    const calls = installRecordingHost();
    await action();
    expect(calls).toEqual([{ command, args: {} }]);
  });

  it.each([
    [true, true],
    [false, false],
    // Anything but a literal true (a malformed answer) must not draw the restore icon.
    ["true", false],
    [null, false],
  ])("isWindowMaximized reads a host answer of %j as %s", async (answer, expected) => {
    installRecordingHost({ "plugin:window|is_maximized": answer });
    await expect(isWindowMaximized()).resolves.toBe(expected);
  });

  it("passes a host failure on to the caller instead of hiding it", async () => {
    vi.stubGlobal("window", {
      __QEL_HOST__: {
        invoke: async () => {
          throw new Error("window is gone");
        },
        readFileBytes: async () => new Uint8Array(),
        writeFileBytes: async () => null,
      },
    });
    await expect(closeWindow()).rejects.toThrow("window is gone");
  });
});

describe("window commands in browser mode", () => {
  it.each([
    ["a page with no host bridge", {}],
    ["no window at all", undefined],
  ])("with %s every command resolves without reaching a host", async (_case, windowValue) => {
    vi.stubGlobal("window", windowValue);
    await expect(minimizeWindow()).resolves.toBeUndefined();
    await expect(toggleMaximizeWindow()).resolves.toBeUndefined();
    await expect(closeWindow()).resolves.toBeUndefined();
    await expect(startWindowDragging()).resolves.toBeUndefined();
    await expect(isWindowMaximized()).resolves.toBe(false);
  });
});

describe("dragRegionAction", () => {
  const press = (overrides: Partial<DragRegionPress>): DragRegionPress => ({
    button: 0,
    detail: 1,
    onControl: false,
    ...overrides,
  });

  it.each<[string, Partial<DragRegionPress>, DragRegionAction]>([
    ["a primary single press starts a drag", {}, "start-dragging"],
    ["a synthetic press with no click count starts a drag", { detail: 0 }, "start-dragging"],
    ["the second press of a double-click toggles maximise", { detail: 2 }, "toggle-maximize"],
    ["a triple press does nothing more", { detail: 3 }, "none"],
    ["the middle button is ignored", { button: 1 }, "none"],
    ["the secondary button is ignored", { button: 2 }, "none"],
    ["a press on a control never drags", { onControl: true }, "none"],
    ["a double press on a control never toggles", { onControl: true, detail: 2 }, "none"],
    ["a secondary double press does not toggle", { button: 2, detail: 2 }, "none"],
  ])("%s", (_case, overrides, expected) => {
    expect(dragRegionAction(press(overrides))).toBe(expected);
  });
});
