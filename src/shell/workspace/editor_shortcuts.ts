// The editor's keyboard shortcuts: Ctrl on most systems, ⌘ on Apple systems.

export type EditorShortcut =
  | "undo"
  | "redo"
  | "delete"
  | "copy"
  | "cut"
  | "duplicate"
  | "selectAll"
  | "escape"
  | "zoomIn"
  | "zoomOut"
  | "zoomToFit"
  | "zoomToSelection"
  | "zoomToHundred"
  | "toggleGrid"
  | "toggleSnapping";

export interface KeyInput {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

export function shortcutFor(event: KeyInput): EditorShortcut | null {
  const mod = event.ctrlKey || event.metaKey;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  if (mod && !event.altKey) {
    if (key === "z") return event.shiftKey ? "redo" : "undo";
    if (key === "y" && !event.shiftKey) return "redo";
    if (event.shiftKey) return event.code === "Semicolon" || event.code === "Quote" || key === ":" || key === '"' ? "toggleSnapping" : null;
    if (key === "'" || event.code === "Quote") return "toggleGrid";
    switch (key) {
      case "c": return "copy";
      case "x": return "cut";
      case "d": return "duplicate";
      case "a": return "selectAll";
      case "=": case "+": return "zoomIn";
      case "-": return "zoomOut";
      case "0": return "zoomToHundred";
    }
    return null;
  }
  if (event.altKey || mod) return null;
  if (key === "Delete" || key === "Backspace") return "delete";
  if (key === "Escape") return "escape";
  if (event.shiftKey && (key === "!" || event.code === "Digit1")) return "zoomToFit";
  if (event.shiftKey && (key === "@" || event.code === "Digit2")) return "zoomToSelection";
  return null;
}

/** What Delete needs of the page's editor. */
export interface DeletableSelection {
  isBackgroundSelected(): boolean;
  clipboard: { deleteSelected(): boolean };
}

/**
 * Delete and Backspace: the selected layers, or the page itself when the page
 * (its background) is what is selected. An empty selection, as a click on the
 * empty board leaves, deletes nothing.
 */
export function deleteFromKeyboard(engine: DeletableSelection, deletePage: () => boolean): boolean {
  return engine.isBackgroundSelected() ? deletePage() : engine.clipboard.deleteSelected();
}
