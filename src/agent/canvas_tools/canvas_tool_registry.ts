import { ancestryOf } from "../../canvas/ancestry";
import { isFiniteNumber, isPlainRecord } from "../../canvas/records";
import { alignLayers, distributeLayers, findEmptySpace, resizeDocument } from "./arrangement_tools";
import { booleanCombine } from "./boolean_tools";
import { setConstraints } from "./constraint_tools";
import { forkFrame } from "./frame_tools";
import { buildLayout } from "./build_layout_tool";
import { deleteComment, dozazeComment, listComments, replyComment, resolveComment } from "./comment_tools";
import { applyStyle, dozazeStyle, listStyles } from "./style_tools";
import { newDocument } from "./document_tools";
import { canvasToolHost, ensureEditorReady, type AgentPresence, type CanvasToolEditor } from "./canvas_editor";
import { dozazeFrame, dozazeShape } from "./creation_tools";
import { redoTool, undoTool } from "./history_tools";
import { describeSelection, findLayers, inspectLayerTree, selectLayers } from "./inspection_tools";
import { deleteLayers, duplicateLayer, groupLayers, renameLayer, reorderLayer, ungroupLayers } from "./layer_structure_tools";
import { batchMutateLayers, mutateAutoLayout, mutateLayerLayout, mutateLayerStyle } from "./mutate_tools";
import { dozazePath, editPathNodes, getPathNodes } from "./path_tools";
import { getPlan, updatePlan } from "./plan_tools";
import { mutateLayerText, setTextRangeStyle } from "./text_tools";
import { placeImage } from "./image_tools";
import { dozazeIcon } from "./icon_tool";
import { captureCanvas, exportLayers } from "./capture_tools";
import { parseToolArgs, type ToolArgs } from "./tool_arguments";
import { schemaOf, type AnyToolDefinition, type CanvasToolDefinition, type CanvasToolSchema, type ToolExecutor } from "./tool_definition";
import { CanvasToolError, TOOL_ERROR } from "./tool_errors";

// The canvas tool registry and its single entry point. Only tools that are
// built are listed: a model is never offered a tool that cannot run.

/** The built tools in the registry's order (the catalogue's, with the families after `rename_layer`). */
const TOOLS: readonly AnyToolDefinition[] = [
  buildLayout,
  describeSelection,
  inspectLayerTree,
  mutateLayerLayout,
  mutateLayerStyle,
  mutateLayerText,
  mutateAutoLayout,
  batchMutateLayers,
  dozazeShape,
  deleteLayers,
  duplicateLayer,
  forkFrame,
  selectLayers,
  groupLayers,
  reorderLayer,
  renameLayer,
  listStyles,
  dozazeStyle,
  applyStyle,
  dozazePath,
  dozazeIcon,
  placeImage,
  setTextRangeStyle,
  getPathNodes,
  editPathNodes,
  ungroupLayers,
  dozazeFrame,
  alignLayers,
  distributeLayers,
  findEmptySpace,
  booleanCombine,
  setConstraints,
  updatePlan,
  getPlan,
  findLayers,
  captureCanvas,
  exportLayers,
  undoTool,
  redoTool,
  resizeDocument,
  newDocument,
  listComments,
  dozazeComment,
  replyComment,
  resolveComment,
  deleteComment,
];

export const CANVAS_TOOL_SCHEMAS: readonly CanvasToolSchema[] = Object.freeze(TOOLS.map(schemaOf));

export const EXECUTORS: ReadonlyMap<string, ToolExecutor> = new Map(TOOLS.map((tool) => [tool.name, tool.execute]));

const TOOLS_BY_NAME = new Map(TOOLS.map((tool) => [tool.name, tool]));

let names: readonly string[] | null = null;

/** The tool names, derived from the schemas once. */
export function canvasToolNames(): readonly string[] {
  names ??= Object.freeze(CANVAS_TOOL_SCHEMAS.map((schema) => schema.function.name));
  return names;
}

export interface CanvasToolOptions {
  readonly signal?: AbortSignal;
  /** The editor to act on; the active editor when absent. */
  readonly editor?: CanvasToolEditor;
}

/** The mutate tools show their own change; every other tool's result layer is outlined. */
const NOT_HIGHLIGHTED = new Set(["mutate_layer_layout", "mutate_layer_style", "mutate_layer_text", "mutate_auto_layout", "batch_mutate_layers"]);

function statusKeyOf(tool: CanvasToolDefinition, args: ToolArgs): string | undefined {
  if (tool.name === "dozaze_shape" && args.kind === "text") return "agent.canvas.writingText";
  return tool.statusKey;
}

function presenceOf(statusKey: string, args: ToolArgs, editor: CanvasToolEditor): AgentPresence {
  const { byId } = ancestryOf(editor.getDocument().nodes);
  const listed = Array.isArray(args.layerIds) ? args.layerIds : [];
  const target = [args.layerId, args.nodeId, args.parentId, ...listed].find((id) => typeof id === "string" && byId.has(id));
  if (typeof target === "string") return { statusKey, layerId: target };
  if (isFiniteNumber(args.x) && isFiniteNumber(args.y)) {
    const size = isFiniteNumber(args.width) && isFiniteNumber(args.height) ? { width: args.width, height: args.height } : {};
    return { statusKey, box: { x: args.x, y: args.y, ...size } };
  }
  return { statusKey };
}

/** The layer a result names, if it exists: the first of its id fields, then its first created entry. */
function resultLayerOf(result: unknown, editor: CanvasToolEditor): string | null {
  if (!isPlainRecord(result)) return null;
  const { byId } = ancestryOf(editor.getDocument().nodes);
  const created = Array.isArray(result.created) && isPlainRecord(result.created[0]) ? result.created[0].id : undefined;
  const id = [result.layerId, result.id, result.nodeId, result.frameId, result.groupId, created].find((value) => typeof value === "string" && byId.has(value));
  return typeof id === "string" ? id : null;
}

/** Runs one tool call on the open canvas and returns its result; failures are raised. */
export async function executeCanvasTool(name: string, rawArgs: unknown, options: CanvasToolOptions = {}): Promise<unknown> {
  options.signal?.throwIfAborted();
  const tool = TOOLS_BY_NAME.get(name);
  if (!tool) throw new Error(`unknown tool: ${name}`);
  const args = parseToolArgs(rawArgs);
  if (tool.editorless) return await tool.execute(args, { signal: options.signal });
  const editor = options.editor ?? (await ensureEditorReady(undefined, options.signal));
  if (!editor) throw new CanvasToolError(TOOL_ERROR.noEditor, "No editor is open");
  options.signal?.throwIfAborted();
  const host = canvasToolHost();
  const statusKey = statusKeyOf(tool, args);
  if (statusKey) host.showAgentPresence?.(presenceOf(statusKey, args, editor));
  const result = await tool.execute(args, { editor, signal: options.signal });
  if (!NOT_HIGHLIGHTED.has(name)) {
    const layerId = resultLayerOf(result, editor);
    if (layerId) host.highlightLayer?.(layerId);
  }
  return result;
}
