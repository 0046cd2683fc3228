import { createRoot, type Root } from "react-dom/client";
import { onAppEvent } from "../../base/events/app_events";
import { registerSelectionPictures } from "../../canvas/editor/clipboard/clipboard_controller";
import { selectionPictures } from "../../render/export/selection_pictures";
import { logError } from "../../base/log/sanitize";
import { ExportDialog } from "./export_dialog";
import { currentExportSource, documentWithHeldPixels, exportBitmapLoader } from "./export_source";

// Opens the export dialog on the application's export event (the menu sends
// it) and on Ctrl+Shift+E, in a root of its own so that it needs no place in
// the layout; and lends the layer clipboard the selection's SVG and PNG.

export const EXPORT_EVENT = "qel:editor-export";

/** Whether a key press is the export shortcut. */
export function isExportShortcut(event: Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">): boolean {
  return (event.ctrlKey || event.metaKey) && event.shiftKey && !event.altKey && (event.code === "KeyE" || event.key.toLowerCase() === "e");
}

/** Starts listening; the returned function stops and closes an open dialog. */
export function startExportDialog(): () => void {
  let root: Root | null = null;
  let container: HTMLElement | null = null;
  const close = () => {
    root?.unmount();
    container?.remove();
    root = null;
    container = null;
  };
  const open = (detail: unknown) => {
    if (root) return;
    const source = currentExportSource();
    if (!source) return;
    const format = typeof detail === "object" && detail !== null && typeof (detail as { format?: unknown }).format === "string" ? (detail as { format: string }).format : undefined;
    container = document.createElement("div");
    container.className = "export-dialog-root";
    document.body.append(container);
    root = createRoot(container);
    root.render(<ExportDialog source={source} initialFormat={format} onClose={close} />);
  };
  const stopEvent = onAppEvent(EXPORT_EVENT, (detail) => {
    try {
      open(detail);
    } catch (error) {
      logError("[export] The export dialog could not open:", error);
    }
  });
  const onKeyDown = (event: KeyboardEvent) => {
    if (!isExportShortcut(event)) return;
    // The browser's own Ctrl+Shift+E (a side panel in some browsers) never runs.
    event.preventDefault();
    event.stopPropagation();
    open(undefined);
  };
  window.addEventListener("keydown", onKeyDown, true);
  registerSelectionPictures(async (doc, ids) => selectionPictures(await documentWithHeldPixels(doc), ids, exportBitmapLoader));
  // The export benchmark drives the real export path in the page; only test automation loads it.
  if (window.__QEL_AUTOMATION__) {
    void import("../../render/export/export_bench_kit").then((kit) => {
      (window as { qelExportBench?: typeof kit }).qelExportBench = kit;
    });
  }
  return () => {
    stopEvent();
    window.removeEventListener("keydown", onKeyDown, true);
    registerSelectionPictures(null);
    close();
  };
}
