// Menu actions a host delivers by name, mapped to what the shell does.
import { dispatchAppEvent } from "../../base/events/app_events";
import { editorHandle } from "../editor_handle";

export interface MenuActionContext {
  openFirstRun(): void;
  closeActiveDocument(): void;
}

const EVENTS: Record<string, [string, unknown?]> = {
  "help:onboarding": ["qel:open-onboarding"],
  "file:new": ["qel:file-new"],
  "file:open": ["qel:file-open"],
  "file:save": ["qel:file-save"],
  "file:saveAs": ["qel:file-save-as"],
  "export:png": ["qel:editor-export", { format: "png" }],
  "export:svg": ["qel:editor-export", { format: "svg" }],
  "export:psd": ["qel:editor-export", { format: "psd" }],
};

/** Performs the action; returns false for names it does not know, which are ignored. */
export function handleMenuAction(name: string, context: MenuActionContext): boolean {
  const event = EVENTS[name];
  if (event) {
    dispatchAppEvent(event[0], event[1]);
    return true;
  }
  const editor = editorHandle();
  switch (name) {
    case "help:first-run":
      context.openFirstRun();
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
    default:
      return false;
  }
}
