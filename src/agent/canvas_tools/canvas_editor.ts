import { currentEditorEngine } from "../../canvas/editor/engine_registry";
import type { HistoryEntryView, SetDocOptions } from "../../canvas/editor/editor_types";
import type { CanvasDocument } from "../../canvas/nodes";
import { invalidArgs } from "./tool_errors";

// The editor handle canvas tools work through, and how a tool finds one. The
// page editor engine provides every operation; a handle from elsewhere may
// lack some, and a tool that needs a missing one says which.

export interface CanvasToolEditor {
  getDocument(): CanvasDocument;
  setDoc?(doc: CanvasDocument, options?: SetDocOptions): void;
  selectExactly?(ids: readonly string[]): void;
  getSelectedId?(): string | null;
  getSelectedIds?(): readonly string[];
  undo?(): Promise<void>;
  redo?(): Promise<void>;
  canUndo?(): boolean;
  canRedo?(): boolean;
  getHistoryEntries?(): HistoryEntryView[];
}

/** What the shell lends the tools: the agent layer never imports the shell itself. */
export interface CanvasToolHost {
  /** Makes a document editable: closes the welcome screen over an open document, else creates the project "Design 1". */
  openDesignForAgent?(): void;
  /** An editor attached to any open document view, which the shell then makes the active one. */
  attachedEditor?(): CanvasToolEditor | null;
  /** Brings a new top-level frame into view. */
  zoomToLayer?(layerId: string): void;
  /** Moves the agent's cursor while a tool with a status runs. */
  showAgentPresence?(presence: AgentPresence): void;
  /** Takes the agent's cursor away now. */
  hideAgentPresence?(): void;
  /** Outlines the layer a tool created or touched. */
  highlightLayer?(layerId: string): void;
  /** Keeps a placed picture's bytes in the application's asset store; resolves its asset id, or null when there is no store. */
  storeImage?(bytes: Uint8Array, mime: string): Promise<string | null>;
  /** Opens a new project with one page of the given size, unless unsaved work would be left behind without `force`. */
  newDocumentForAgent?(request: NewDocumentRequest): NewDocumentOutcome;
}

export interface NewDocumentRequest {
  readonly width: number;
  readonly height: number;
  readonly name: string;
  readonly force: boolean;
}

export type NewDocumentOutcome = { readonly ok: true } | { readonly ok: false; readonly error: "unsaved_changes" };

/** Where the agent's cursor goes: onto a layer, onto the call's own box, or a general status bubble. */
export interface AgentPresence {
  /** The status text's key (Creating frame, Drawing shape, …). */
  readonly statusKey?: string;
  /** A text shown as it is, in place of a status key's. */
  readonly label?: string;
  readonly layerId?: string;
  readonly box?: { x: number; y: number; width?: number; height?: number };
  /** How long the cursor stays (default 6000 ms). */
  readonly durationMs?: number;
  /** How long the cursor takes to get there (default 140 ms; none under reduced motion). */
  readonly travelMs?: number;
}

let host: CanvasToolHost = {};

/** The shell wires its design store here once at start; tests set their own. */
export function setCanvasToolHost(next: CanvasToolHost): void {
  host = next;
}

export function canvasToolHost(): CanvasToolHost {
  return host;
}

export function activeEditor(): CanvasToolEditor | null {
  const engine = currentEditorEngine() as CanvasToolEditor | null;
  return engine ?? host.attachedEditor?.() ?? null;
}

export const EDITOR_READY_TIMEOUT_MS = 2500;
export const EDITOR_POLL_MS = 60;

/**
 * The active editor, opening a design when none is open and waiting up to
 * `timeoutMs` for it to register; an abort during the wait is raised.
 */
export async function ensureEditorReady(timeoutMs = EDITOR_READY_TIMEOUT_MS, signal?: AbortSignal): Promise<CanvasToolEditor | null> {
  const ready = activeEditor();
  if (ready) return ready;
  host.openDesignForAgent?.();
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, EDITOR_POLL_MS));
    signal?.throwIfAborted();
    const editor = activeEditor();
    if (editor) return editor;
  }
  return null;
}

type CommitCapable = CanvasToolEditor & Required<Pick<CanvasToolEditor, "setDoc">>;

export function committingEditor(editor: CanvasToolEditor): CommitCapable {
  if (typeof editor.setDoc !== "function") throw invalidArgs("The editor cannot commit document changes");
  return editor as CommitCapable;
}

type SelectCapable = CanvasToolEditor & Required<Pick<CanvasToolEditor, "selectExactly">>;

export function selectingEditor(editor: CanvasToolEditor): SelectCapable {
  if (typeof editor.selectExactly !== "function") throw invalidArgs("The editor cannot change the selection");
  return editor as SelectCapable;
}

export function selectedIdsOf(editor: CanvasToolEditor): string[] {
  return [...(editor.getSelectedIds?.() ?? [])];
}
