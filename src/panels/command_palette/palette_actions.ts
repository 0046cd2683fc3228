import { dispatchAppEvent, hasAppEventListener } from "../../base/events/app_events";
import { KEYMAP } from "../../canvas/editor/keymap/keymap_table";
import { commandApplies, executeEditorCommandWhenReady } from "../../canvas/editor/command_table/command_table";
import { isCanvasToolId, toolRecord } from "../../canvas/editor/tools/tool_table";
import { setLocale } from "../../shell/i18n/i18n";
import type { StageController } from "../../shell/workspace/stage_controller";
import { chordLabel } from "../../shell/workspace/shortcut_reference";
import { OPEN_FIND_REPLACE_EVENT, runCommand } from "../../shell/workspace/workspace_input";
import type { PaletteAction } from "./palette_entries";

// The actions the page offers the palette. Each runs what the window's key of
// the same name runs, through the one dispatch of the keymap, so a palette
// action and its key cannot differ. Actions whose feature this page lacks are
// left out rather than listed dead.

const PALETTE_TOOLS = ["select", "rect", "ellipse", "line", "polygon", "star", "arrow", "pen", "free_pen", "text", "crop", "brush", "eraser", "marquee", "lasso", "wand", "dropper", "fill", "gradient"];

const isApple = () => typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform);

/** The shortcut the keymap gives a command, as this system writes chords: the chord named, else the first of several. */
export function keymapShortcut(command: string, chord?: string): string | null {
  const binding = KEYMAP.find((b) => b.command === command && (chord === undefined || b.chord === chord));
  return binding ? chordLabel(binding.chord, isApple()) : null;
}

/** Runs a keymap command by name, as its key would. */
function runKeymapCommand(command: string, stage: StageController | null): boolean {
  const binding = KEYMAP.find((b) => b.command === command);
  return binding ? runCommand(binding, new KeyboardEvent("keydown"), stage) : false;
}

function eventAction(id: string, labelKey: string, event: string, detail?: unknown): PaletteAction {
  return { id, labelKey, ...(hasAppEventListener(event) ? { run: () => dispatchAppEvent(event, detail) } : {}) };
}

export function paletteActions(stage: StageController | null): PaletteAction[] {
  const keyed = (id: string, labelKey: string, command: string): PaletteAction => ({ id, labelKey, keymapCommand: command, run: () => void runKeymapCommand(command, stage) });
  const tools: PaletteAction[] = PALETTE_TOOLS.filter(isCanvasToolId).map((tool) => ({
    id: `tool-${tool}`,
    // The toolbar's own label, so that the palette names a tool as the toolbar does.
    labelKey: toolRecord(tool)?.label ?? `editor.tool.${tool}`,
    keymapCommand: `tool.${tool}`,
    keywords: ["tool", tool],
    run: () => void stage?.engine.setTool(tool),
  }));
  const a = "editor.palette.action.";
  // The boolean actions combine the selection, and do nothing when it cannot be combined.
  const booleans: PaletteAction[] = (["union", "subtract", "intersect", "exclude"] as const).map((operation) => ({
    id: `boolean-${operation}`,
    labelKey: a + operation,
    keywords: ["boolean", operation],
    run: () => {
      const engine = stage?.engine ?? null;
      if (commandApplies(engine, `combine_${operation}`)) void executeEditorCommandWhenReady(engine, `combine_${operation}`);
    },
  }));
  return [
    ...tools,
    ...booleans,
    keyed("flip-horizontal", a + "flipHorizontal", "flipHorizontal"),
    keyed("flip-vertical", a + "flipVertical", "flipVertical"),
    keyed("toggle-grid", a + "toggleGrid", "toggleGrid"),
    eventAction("open-agent", a + "openAgent", "qel:open-agent-panel"),
    { id: "language-en", labelKey: a + "languageEn", keywords: ["language", "locale"], run: () => void setLocale("en") },
    { id: "language-zh", labelKey: a + "languageZh", keywords: ["language", "locale"], run: () => void setLocale("zh") },
    keyed("undo", a + "undo", "undo"),
    keyed("redo", a + "redo", "redo"),
    keyed("zoom-in", a + "zoomIn", "zoomIn"),
    keyed("zoom-out", a + "zoomOut", "zoomOut"),
    keyed("zoom-fit", a + "zoomFit", "zoomToFit"),
    keyed("zoom-100", a + "zoom100", "zoomTo100"),
    keyed("toggle-rulers", a + "toggleRulers", "toggleRulers"),
    { id: "find-replace", labelKey: a + "findReplace", keymapCommand: "findReplace", run: () => dispatchAppEvent(OPEN_FIND_REPLACE_EVENT) },
    eventAction("export", a + "export", "qel:editor-export"),
    eventAction("export-snapshot", a + "exportSnapshot", "qel:file-export-snapshot"),
    keyed("shortcuts", a + "shortcuts", "shortcutReference"),
  ];
}
