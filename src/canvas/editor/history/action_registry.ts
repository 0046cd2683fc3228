// Every mutation of a page runs inside a named action. The registry gives each
// action its boundary (how its changes group into history) and the history
// label its entry gets when the caller names none.

export type ActionBoundary = "atomic" | "gesture" | "async-final";

export interface EditorActionRecord {
  readonly actionId: string;
  readonly domain: "editor";
  readonly userAction: string;
  readonly boundary: ActionBoundary;
  readonly sources?: readonly string[];
  readonly source?: string;
  readonly historyLabel?: string;
}

const ENTRY = "editor.history.entry.";

// [action id, boundary, short history label or null]
const ACTIONS: ReadonlyArray<readonly [string, ActionBoundary, string | null]> = [
  ["editor.modifier.change", "atomic", "layer"],
  ["editor.document.set", "atomic", null],
  ["editor.document.commit", "gesture", null],
  ["editor.group.change", "atomic", "group"],
  ["editor.clipping.change", "atomic", "clipping"],
  ["editor.layer.delete", "atomic", "delete"],
  ["editor.layer.add", "atomic", "addLayer"],
  ["editor.frequencySeparation", "atomic", "frequencySeparation"],
  ["editor.mask.attach", "atomic", "mask"],
  ["editor.layer.settings", "atomic", "layer"],
  ["editor.layer.order", "atomic", "layerOrder"],
  ["editor.layer.convertToPath", "atomic", "convertToPath"],
  ["editor.layer.move", "gesture", "transform"],
  ["editor.document.resize", "gesture", "resize"],
  ["editor.canvas.changeType", "atomic", "canvasType"],
  ["editor.boolean.combine", "atomic", "boolean"],
  ["editor.boolean.union", "atomic", "booleanUnion"],
  ["editor.boolean.subtract", "atomic", "booleanSubtract"],
  ["editor.boolean.intersect", "atomic", "booleanIntersect"],
  ["editor.boolean.exclude", "atomic", "booleanExclude"],
  ["editor.expand_stroke", "atomic", "expandStroke"],
  ["editor.textOnPath.dozaze", "atomic", "typeOnPath"],
  ["editor.textOnPath.attach", "atomic", "attachTextToPath"],
  ["editor.textOnPath.detach", "atomic", "detachTextFromPath"],
  ["editor.layout.selection", "atomic", "align"],
  ["editor.style.change", "atomic", "style"],
  ["editor.pointer.transform", "gesture", "transform"],
  ["editor.pointer.selection", "gesture", "selection"],
  ["editor.pointer.draw", "gesture", "shape"],
  ["editor.annotation.change", "atomic", "annotation"],
  ["editor.bitmap.replace", "atomic", "replaceImage"],
  ["editor.bitmap.outpaint", "atomic", "outpaint"],
  ["editor.paint.bucket", "atomic", "fill"],
  ["editor.selection.movePixels", "gesture", "moveSelection"],
  ["editor.selection.magneticLasso", "gesture", "magneticLasso"],
  ["editor.clipboard.change", "atomic", "clipboard"],
  ["editor.crop.change", "gesture", "crop"],
  ["editor.drawing.change", "gesture", "brush"],
  ["editor.mask.change", "gesture", "mask"],
  ["editor.paint.change", "gesture", "brush"],
  ["editor.pen.change", "gesture", "pen"],
  ["editor.selection.effect", "atomic", "modifySelection"],
  ["editor.transform.change", "atomic", "transform"],
  ["editor.layer.split", "atomic", "splitLayers"],
];

const REGISTRY: ReadonlyMap<string, EditorActionRecord> = new Map(
  ACTIONS.map(([actionId, boundary, label]) => [
    actionId,
    Object.freeze({
      actionId,
      domain: "editor" as const,
      userAction: actionId,
      boundary,
      sources: Object.freeze(["editor"]),
      ...(label ? { historyLabel: ENTRY + label } : {}),
    }),
  ]),
);

const commandActions = new Map<string, EditorActionRecord>();
const GESTURE_COMMANDS = new Set(["brush_stroke", "clone_stroke"]);

/** Registers the action `editor.command.<id>` of an editor command. */
export function registerCommandAction(commandId: string, historyLabel: string | undefined): EditorActionRecord {
  const actionId = `editor.command.${commandId}`;
  const record: EditorActionRecord = Object.freeze({
    actionId,
    domain: "editor",
    userAction: actionId,
    boundary: GESTURE_COMMANDS.has(commandId) ? "gesture" : "atomic",
    sources: Object.freeze(["command"]),
    ...(historyLabel ? { historyLabel } : {}),
  });
  commandActions.set(actionId, record);
  return record;
}

export function actionRecord(actionId: string): EditorActionRecord {
  return REGISTRY.get(actionId) ?? commandActions.get(actionId) ?? { actionId, domain: "editor", userAction: actionId, boundary: "atomic", source: "editor" };
}

/** Labels a commit takes from the tool that is active when no label is given. */
const TOOL_LABELS: ReadonlyArray<readonly [readonly string[], string]> = [
  [["select", "select_region"], "transform"],
  [["perspective"], "perspective"],
  [["distort", "puppet_warp"], "distort"],
  [["marquee", "lasso"], "selection"],
  [["wand"], "wand"],
  [["brush"], "brush"],
  [["rect", "ellipse", "line", "polygon", "star", "arrow"], "shape"],
  [["pen", "curvature_pen", "free_pen"], "pen"],
  [["text"], "text"],
  [["region"], "region"],
  [["healing"], "healing"],
  [["crop"], "crop"],
  [["eraser"], "eraser"],
  [["gradient"], "gradient"],
];
const TOOL_LABEL_BY_TOOL: ReadonlyMap<string, string> = new Map(TOOL_LABELS.flatMap(([tools, label]) => tools.map((tool) => [tool, ENTRY + label] as const)));

export function toolHistoryLabel(tool: string | null | undefined): string | null {
  return (tool && TOOL_LABEL_BY_TOOL.get(tool)) || null;
}

export const FALLBACK_HISTORY_LABEL = "editor.history.entry.action";
export const OPEN_HISTORY_LABEL = "editor.history.entry.open";
export const COALESCED_HISTORY_LABEL = "editor.tool.update";

/**
 * The stack of running actions. A reducer runs with its action's record on
 * the stack; the record leaves when the reducer returns, throws, or (for a
 * promise) settles.
 */
export class ActionScopes {
  private readonly stack: EditorActionRecord[] = [];

  run<T>(actionId: string, reducer: () => T): T {
    if (typeof reducer !== "function") throw new Error(`Undo action ${actionId} requires an editor reducer`);
    const record = actionRecord(actionId);
    this.stack.push(record);
    let result: T;
    try {
      result = reducer();
    } catch (error) {
      this.remove(record);
      throw error;
    }
    if (result instanceof Promise) {
      return result.finally(() => this.remove(record)) as T;
    }
    this.remove(record);
    return result;
  }

  /** The label of the outermost running action that has one. */
  outermostLabel(): string | null {
    for (const record of this.stack) if (record.historyLabel) return record.historyLabel;
    return null;
  }

  get depth(): number {
    return this.stack.length;
  }

  // Scopes of promises can settle out of order, so the record is removed where it is.
  private remove(record: EditorActionRecord): void {
    const at = this.stack.lastIndexOf(record);
    if (at >= 0) this.stack.splice(at, 1);
  }
}
