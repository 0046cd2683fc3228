// The editor publishes one process-wide handle; the shell's menu actions use it.

export interface EditorViewportHandle {
  zoomToFit(): void;
  zoomToHundred(): void;
}

export interface EditorHandle {
  undo(): void;
  redo(): void;
  getViewport(): EditorViewportHandle | null;
}

let current: EditorHandle | null = null;

export function publishEditorHandle(handle: EditorHandle | null): void {
  current = handle;
}

export function editorHandle(): EditorHandle | null {
  return current;
}
