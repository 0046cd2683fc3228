// Menu actions a host or the title bar's menu delivers by name, mapped to what the shell does.
import { dispatchAppEvent, hasAppEventListener } from "../../base/events/app_events";
import { commandApplies, executeEditorCommandWhenReady } from "../../canvas/editor/command_table/command_table";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { lockToggled, reorderedNodes } from "../../canvas/editor/selection/arrangement";
import { editorHandle } from "../editor_handle";
import { OPEN_COMMAND_PALETTE_EVENT, OPEN_FIND_REPLACE_EVENT } from "../workspace/workspace_input";

/** Menu actions named "command:<id>" run the editor command of that id on the focused page. */
export const COMMAND_ACTION_PREFIX = "command:";

export interface MenuActionContext {
  /** Opens the first-run guide; absent where there is none. */
  openFirstRun?(): void;
  closeActiveDocument(): void;
  /** Whether a document is open, so that closing one is offered. */
  hasActiveDocument?(): boolean;
  /** The focused page's editor, for the edit and object actions. */
  editor?(): EditorEngine | null;
}

const EVENTS: Record<string, [string, unknown?]> = {
  "help:onboarding": ["qel:open-onboarding"],
  "help:about": ["qel:open-about"],
  "file:new": ["qel:file-new"],
  "file:open": ["qel:file-open"],
  "file:save": ["qel:file-save"],
  "file:saveAs": ["qel:file-save-as"],
  "edit:find": [OPEN_FIND_REPLACE_EVENT],
  "edit:commandPalette": [OPEN_COMMAND_PALETTE_EVENT],
  "export:png": ["qel:editor-export", { format: "png" }],
  "export:svg": ["qel:editor-export", { format: "svg" }],
  "export:psd": ["qel:editor-export", { format: "psd" }],
};

/** Runs an edit or object action on the focused page's editor. */
function editorAction(name: string, engine: EditorEngine): void {
  switch (name) {
    case "edit:cut": return void engine.clipboard.cut();
    case "edit:copy": return void engine.clipboard.copy();
    case "edit:duplicate": return void engine.clipboard.duplicateSelected();
    case "edit:delete": return void engine.clipboard.deleteSelected();
    case "edit:selectAll": return engine.selectAll();
    case "object:bringToFront":
    case "object:sendToBack": {
      // The same moves as the order keys, so the menu and the keys agree.
      const next = reorderedNodes(engine.getDocument(), engine.selectionUnits(), name === "object:bringToFront" ? "front" : "back");
      if (next) engine.runAction("editor.layer.order", () => engine.setDoc(next));
      return;
    }
    case "object:toggleLock": {
      const next = lockToggled(engine.getDocument(), engine.selectionUnits());
      if (next) engine.runAction("editor.layer.settings", () => engine.setDoc(next));
      return;
    }
    case "object:toggleVisible": {
      const nodes = engine.getSelectedNodes();
      if (nodes.length === 0) return;
      // A mixed selection is first made all hidden, as one step.
      const visible = nodes.every((n) => n.visible === false);
      engine.updateNodes(nodes.map((n) => ({ id: n.id, visible })), { name: "editor.history.entry.visibility" });
      return;
    }
  }
}

const EDITOR_ACTIONS = new Set(["edit:cut", "edit:copy", "edit:duplicate", "edit:delete", "edit:selectAll", "object:bringToFront", "object:sendToBack", "object:toggleVisible", "object:toggleLock"]);
const SELECTION_ACTIONS = new Set(["edit:cut", "edit:copy", "edit:duplicate", "edit:delete", "object:bringToFront", "object:sendToBack", "object:toggleVisible", "object:toggleLock"]);

/** Performs the action; returns false for names it does not know, which are ignored. */
export function handleMenuAction(name: string, context: MenuActionContext): boolean {
  const event = EVENTS[name];
  if (event) {
    dispatchAppEvent(event[0], event[1]);
    return true;
  }
  if (EDITOR_ACTIONS.has(name)) {
    const engine = context.editor?.();
    if (engine) editorAction(name, engine);
    return true;
  }
  if (name.startsWith(COMMAND_ACTION_PREFIX)) {
    void executeEditorCommandWhenReady(context.editor?.() ?? null, name.slice(COMMAND_ACTION_PREFIX.length));
    return true;
  }
  const editor = editorHandle();
  switch (name) {
    case "help:first-run":
      context.openFirstRun?.();
      return true;
    case "file:closeTab":
      context.closeActiveDocument();
      return true;
    case "edit:undo":
      editor?.undo();
      return true;
    case "edit:redo":
      editor?.redo();
      return true;
    case "view:fit":
      editor?.getViewport()?.zoomToFit();
      return true;
    case "view:actualSize":
      editor?.getViewport()?.zoomToHundred();
      return true;
    case "view:zoomIn":
      editor?.getViewport()?.zoomIn?.();
      return true;
    case "view:zoomOut":
      editor?.getViewport()?.zoomOut?.();
      return true;
    default:
      return false;
  }
}

/**
 * Whether the action can run now: its event has a listener, or the editor or
 * shell part it needs is there. A menu lists only available actions.
 */
export function menuActionAvailable(name: string, context: MenuActionContext): boolean {
  const event = EVENTS[name];
  if (event) return hasAppEventListener(event[0]);
  if (EDITOR_ACTIONS.has(name)) {
    const engine = context.editor?.() ?? null;
    return engine !== null && (!SELECTION_ACTIONS.has(name) || engine.getSelectedIds().length > 0);
  }
  if (name.startsWith(COMMAND_ACTION_PREFIX)) return commandApplies(context.editor?.() ?? null, name.slice(COMMAND_ACTION_PREFIX.length));
  const viewport = editorHandle()?.getViewport() ?? null;
  switch (name) {
    case "help:first-run": return context.openFirstRun !== undefined;
    case "file:closeTab": return context.hasActiveDocument?.() ?? true;
    case "edit:undo":
    case "edit:redo": return editorHandle() !== null;
    case "view:fit":
    case "view:actualSize": return viewport !== null;
    case "view:zoomIn": return viewport?.zoomIn !== undefined;
    case "view:zoomOut": return viewport?.zoomOut !== undefined;
    default: return false;
  }
}
