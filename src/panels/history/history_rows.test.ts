import { afterAll, describe, expect, it } from "vitest";
import type { HistoryEntryView } from "../../canvas/editor/editor_types";
import { setLocale, t } from "../../shell/i18n/i18n";
import { historyLabel, historyRows, isApplePlatform, undoShortcutHints, type PlatformHints } from "./history_rows";

afterAll(() => setLocale("en"));

function entry(index: number, name: string, current: number): HistoryEntryView {
  return { id: `h_${index}`, name, timestamp: 1000 + index, active: index === current, future: index > current };
}

describe("the history list", () => {
  it("shows the entries newest first, the first one starred, with the active and future ones marked", async () => {
    await setLocale("en");
    const names = ["editor.history.entry.open", "editor.history.entry.addLayer", "AI: tidy the header", "editor.tool.update"];
    const rows = historyRows(
      names.map((name, index) => entry(index, name, 1)),
      t,
    );
    expect(rows.map((row) => [row.marker, row.label, row.active, row.future])).toEqual([
      ["3", "Edit", false, true],
      ["2", "AI: tidy the header", false, true],
      ["1", "Add Layer", true, false],
      ["★", "Open", false, false],
    ]);
    expect(rows.map((row) => row.index)).toEqual([3, 2, 1, 0]);
  });

  it("is empty for no entries", () => {
    expect(historyRows([], t)).toEqual([]);
  });

  it.each<[string, string, string]>([
    ["Move 3 layers", "free text with spaces", "Move 3 layers"],
    ["AI: resize.png", "free text that contains a dot", "AI: resize.png"],
    ["Rotate 90°", "free text with a symbol", "Rotate 90°"],
    ["Nudge", "a single word", "Nudge"],
    ["editor.history.entry.crop", "a message key", "<editor.history.entry.crop>"],
    ["editor.tool.update", "another message key", "<editor.tool.update>"],
  ])("shows %j (%s) as %j", (name, _case, shown) => {
    expect(historyLabel(name, (key) => `<${key}>`)).toBe(shown);
  });
});

// Every label the editor gives an entry, with the English text users read.
const LABELS: [string, string][] = [
  ["action", "Action"],
  ["addLayer", "Add Layer"],
  ["align", "Align"],
  ["annotation", "Annotation"],
  ["boolean", "Combine Shapes"],
  ["bringToFront", "Bring to Front"],
  ["brush", "Brush"],
  ["canvasType", "Canvas Type"],
  ["clipboard", "Clipboard"],
  ["clipping", "Clipping Mask"],
  ["clone", "Clone"],
  ["comments", "Comments"],
  ["convertToPath", "Convert to Path"],
  ["crop", "Crop"],
  ["delete", "Delete"],
  ["distort", "Distort"],
  ["documentResize", "Document Resize"],
  ["eraser", "Eraser"],
  ["fill", "Fill"],
  ["frequencySeparation", "Frequency Separation"],
  ["gradient", "Gradient"],
  ["group", "Group"],
  ["guides", "Guides"],
  ["healing", "Healing"],
  ["lasso", "Lasso Selection"],
  ["layer", "Layer Settings"],
  ["layerOrder", "Layer Order"],
  ["liveFilter", "Live Filter"],
  ["liveFilters", "Live Filters"],
  ["magneticLasso", "Magnetic Lasso Selection"],
  ["marquee", "Marquee Selection"],
  ["mask", "Mask"],
  ["modifySelection", "Modify Selection"],
  ["moveOutOfGroup", "Move layer out of group"],
  ["moveSelection", "Move Selection"],
  ["objectSelection", "Object Selection"],
  ["open", "Open"],
  ["outpaint", "Outpaint"],
  ["pasteStyle", "Paste properties"],
  ["pen", "Pen"],
  ["perspective", "Perspective"],
  ["prototype", "Prototype"],
  ["region", "Region"],
  ["replaceImage", "Replace Image"],
  ["replaceText", "Find and replace"],
  ["resize", "Canvas Size"],
  ["selection", "Selection"],
  ["sendToBack", "Send to Back"],
  ["shape", "Shape"],
  ["splitLayers", "Split Layers"],
  ["text", "Text"],
  ["transform", "Transform"],
  ["variables", "Variables"],
  ["wand", "Wand"],
];

describe("history labels", () => {
  it.each(LABELS)("editor.history.entry.%s reads %j in English and has its own Chinese text", async (short, english) => {
    const key = `editor.history.entry.${short}`;
    await setLocale("en");
    expect(historyLabel(key, t)).toBe(english);
    await setLocale("zh");
    const chinese = historyLabel(key, t);
    expect(chinese).not.toBe(key);
    expect(chinese).not.toBe(english);
  });

  it("gives the coalesced property edit a label in both languages", async () => {
    await setLocale("en");
    expect(historyLabel("editor.tool.update", t)).toBe("Edit");
    await setLocale("zh");
    expect(historyLabel("editor.tool.update", t)).toBe("编辑");
  });
});

describe("undo and redo shortcut hints", () => {
  it.each<[string, PlatformHints, boolean]>([
    ["a Mac by platform", { platform: "MacIntel" }, true],
    ["a Mac by client hints", { userAgentDataPlatform: "macOS", platform: "" }, true],
    ["an iPad", { platform: "iPad" }, true],
    ["an iPhone known only by its user agent", { userAgent: "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)" }, true],
    ["Linux", { platform: "Linux x86_64", userAgent: "Mozilla/5.0 (X11; Linux x86_64)" }, false],
    ["Windows", { userAgentDataPlatform: "Windows", platform: "Win32" }, false],
    ["client hints that win over a user agent that mentions a Mac", { userAgentDataPlatform: "Linux", userAgent: "like Mac OS X" }, false],
    ["nothing known", {}, false],
  ])("on %s", (_case, hints, apple) => {
    expect(isApplePlatform(hints)).toBe(apple);
    expect(undoShortcutHints(hints)).toEqual(apple ? { undo: "⌘Z", redo: "⇧⌘Z" } : { undo: "Ctrl+Z", redo: "Ctrl+Shift+Z" });
  });
});
