// The history panel's view of an editor engine: the entries, the current index
// and what undo and redo can do, read once per engine notification so React
// gets the same object until something changes.

import type { EditorHistoryView, HistoryEntryView } from "../../canvas/editor/editor_types";
import { logError } from "../../base/log/sanitize";

export interface HistoryState {
  readonly entries: readonly HistoryEntryView[];
  readonly currentIndex: number;
  readonly canUndo: boolean;
  readonly canRedo: boolean;
}

export const EMPTY_HISTORY_STATE: HistoryState = { entries: [], currentIndex: -1, canUndo: false, canRedo: false };

export function readHistoryState(engine: EditorHistoryView | null): HistoryState {
  if (!engine) return EMPTY_HISTORY_STATE;
  return {
    entries: engine.getHistoryEntries(),
    currentIndex: engine.getCurrentHistoryIndex(),
    canUndo: engine.canUndo(),
    canRedo: engine.canRedo(),
  };
}

/** Undo and redo as the keys and the Edit menu run them: an open pen draft takes them before the history does. */
export interface HistorySteps {
  undo(): void;
  redo(): void;
}

export class HistorySource {
  private state: HistoryState;

  /** `steps` gives the shell's undo and redo when it has published them; without them the engine's own run. */
  constructor(
    private readonly engine: EditorHistoryView | null,
    private readonly steps: () => HistorySteps | null = () => null,
  ) {
    this.state = readHistoryState(engine);
  }

  readonly getSnapshot = (): HistoryState => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    if (!this.engine) return () => undefined;
    // The engine may have changed between the first read and this subscription.
    this.refresh();
    return this.engine.subscribe(() => {
      this.refresh();
      listener();
    });
  };

  undo(): Promise<void> {
    const steps = this.steps();
    return this.run("undo", (engine) => (steps ? Promise.resolve(steps.undo()) : engine.undo()));
  }

  redo(): Promise<void> {
    const steps = this.steps();
    return this.run("redo", (engine) => (steps ? Promise.resolve(steps.redo()) : engine.redo()));
  }

  jumpTo(index: number): Promise<void> {
    return this.run("jump", (engine) => engine.jumpToHistory(index));
  }

  private refresh(): void {
    if (this.engine) this.state = readHistoryState(this.engine);
  }

  private async run(what: string, step: (engine: EditorHistoryView) => Promise<void>): Promise<void> {
    if (!this.engine) return;
    try {
      await step(this.engine);
    } catch (error) {
      logError(`[QEL] History ${what} failed:`, error);
    }
  }
}
