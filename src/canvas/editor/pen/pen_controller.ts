import type { GeometryKernel } from "../../geometry_kernel/geometry_kernel";
import type { EditorEngine } from "../editor_engine";
import { PathEdit } from "./pen_edit";
import { joinSelectedPaths, runOnSelectedPath, type PathOperation } from "./path_commands";
import { PenDrafting } from "./pen_draft";
import {
  anchorTypeOf,
  curveTensionOf,
  DEFAULT_PEN_OPTIONS,
  isPenToolKind,
  penModeOf,
  subToolOf,
  type AnchorType,
  type PenMode,
  type PenOptions,
  type PenSubTool,
} from "./pen_options";

// The pen of one page editor: its options, the draft and the edit mode, the
// whole-path operations on the selection, and the hooks that keep them
// honest when the document changes under them (undo, redo, a removed node,
// another tool).

export interface PenControllerOptions {
  readonly engine: EditorEngine;
  /** The geometry kernel, or null while the engine is still loading (the pen then does nothing). */
  kernel(): GeometryKernel | null;
  zoom(): number;
}

export class PenController {
  private options: PenOptions = DEFAULT_PEN_OPTIONS;
  private readonly listeners = new Set<() => void>();
  readonly drafting: PenDrafting;
  readonly edit: PathEdit;
  private readonly stopWatching: () => void;
  private settling = false;

  constructor(private readonly host: PenControllerOptions) {
    const context = {
      engine: host.engine,
      kernel: () => this.kernel(),
      zoom: () => host.zoom(),
      options: () => this.options,
    };
    this.drafting = new PenDrafting(context);
    this.edit = new PathEdit(context);
    this.stopWatching = host.engine.subscribe(() => this.settle());
  }

  /** Whether the kernel has loaded, so the pen can act. */
  get ready(): boolean {
    return this.host.kernel() !== null;
  }

  private kernel(): GeometryKernel {
    const kernel = this.host.kernel();
    if (!kernel) throw new Error("pen: the geometry kernel has not loaded yet");
    return kernel;
  }

  dispose(): void {
    this.stopWatching();
    this.listeners.clear();
  }

  /** Listeners hear option and mode changes (the tool-options bar, the "Done" button). */
  onChange(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  notify(): void {
    for (const listener of [...this.listeners]) listener();
  }

  /**
   * After every engine change: another tool finishes a draft of two or more
   * anchors (as Enter does) and drops a shorter one; an edited node that is
   * gone, or no longer a pen path, ends editing, as does a tool other than
   * select and the pens.
   */
  private settle(): void {
    if (this.settling) return;
    this.settling = true;
    try {
      const engine = this.host.engine;
      if (this.drafting.hasDraft() && !isPenToolKind(engine.getTool())) {
        if ((this.drafting.getDraft()?.anchors.length ?? 0) >= 2) this.drafting.finishPen();
        else this.drafting.cancelPen();
        this.notify();
      }
      // Editing belongs to the select and pen tools; another tool's presses are its own.
      if (this.edit.isEditing() && (!this.edit.node() || (engine.getTool() !== "select" && !isPenToolKind(engine.getTool())))) {
        this.edit.forget();
        this.notify();
      }
    } finally {
      this.settling = false;
    }
  }

  /** Undo or redo put a stored document back: the draft and the edit state go. */
  documentRestored(): void {
    this.drafting.cancelPen();
    this.edit.forget();
    this.notify();
  }

  // ---- options ------------------------------------------------------------------

  getOptions(): PenOptions {
    return this.options;
  }

  getAnchorType(): AnchorType {
    return this.options.anchorType;
  }

  getPenMode(): PenMode {
    return this.options.penMode;
  }

  getPenCurveTension(): number {
    return this.options.curveTension;
  }

  getPenSubTool(): PenSubTool {
    return this.options.subTool;
  }

  private setOption(patch: Partial<PenOptions>): void {
    this.options = Object.freeze({ ...this.options, ...patch });
    this.notify();
  }

  setAnchorType(value: unknown): void {
    this.setOption({ anchorType: anchorTypeOf(value) });
  }

  setPenMode(value: unknown): void {
    this.setOption({ penMode: penModeOf(value) });
  }

  setPenCurveTension(value: unknown): void {
    this.setOption({ curveTension: curveTensionOf(value) });
    if (this.ready) this.drafting.retension();
  }

  setPenSubTool(value: unknown): void {
    this.setOption({ subTool: subToolOf(value) });
  }

  // ---- edit mode ------------------------------------------------------------------

  /** Starts editing a pen path (the sub-tool back to "move", anchor 0 active); false for any other node. */
  beginEdit(nodeId: string): boolean {
    if (!this.ready || !this.edit.beginEdit(nodeId)) return false;
    this.options = Object.freeze({ ...this.options, subTool: "move" });
    this.host.engine.mute(() => this.host.engine.selectExactly([nodeId]));
    this.notify();
    return true;
  }

  endEdit(): void {
    this.edit.endEdit();
    this.notify();
  }

  isEditing(): boolean {
    return this.edit.isEditing();
  }

  // ---- whole-path operations ----------------------------------------------------------

  /** Runs an edit-mode operation on the edited path, or on the one selected pen path through a short edit. */
  private onPath(operation: PathOperation): boolean {
    if (!this.ready) return false;
    if (!this.edit.isEditing()) return runOnSelectedPath(this.host.engine, this.kernel(), operation);
    const done = operation(this.edit);
    this.notify();
    return done;
  }

  reverseSelectedPath(): boolean {
    return this.onPath((edit) => edit.reverseActivePath());
  }

  toggleCloseSelectedPath(): boolean {
    return this.onPath((edit) => edit.toggleCloseActivePath());
  }

  smoothSelectedPath(indices: readonly number[] = []): boolean {
    return this.onPath((edit) => edit.smoothActivePath(indices));
  }

  simplifySelectedPath(tolerance = 1): boolean {
    return this.onPath((edit) => edit.simplifyActivePath(tolerance));
  }

  breakSelectedPathAtAnchor(): boolean {
    return this.onPath((edit) => edit.breakActiveCurve());
  }

  /**
   * Joins two or more selected pen paths into the first one's node (its
   * rotation, shear and flips kept, every anchor where it was), placed at the
   * top of the paint order and selected, in one entry.
   */
  joinSelectedPaths(): boolean {
    if (!this.ready || !joinSelectedPaths(this.host.engine, this.kernel())) return false;
    this.edit.forget();
    return true;
  }
}
