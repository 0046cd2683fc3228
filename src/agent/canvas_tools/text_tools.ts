import { dispatchAppEvent } from "../../base/events/app_events";
import { estimateTextSize, measureTextBox, type TextContext } from "../../canvas/text/text_layout";
import { freezeDeep } from "../../canvas/immutability";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { isFiniteNumber, isPlainRecord, type UnknownRecord } from "../../canvas/records";
import { commitDocument, patchNodes } from "./document_edit";
import { AGENT_HISTORY_LABEL } from "./history_labels";
import { validateTextPatch } from "./layer_patch";
import { AGENT_FOCUS_NODE_EVENT } from "./mutate_tools";
import { requiredString, type ToolArgs } from "./tool_arguments";
import { LAYER_ID, type CanvasToolDefinition, type JsonSchema } from "./tool_definition";
import { existingNode } from "./tool_document";
import { invalidArgs, invalidArgument } from "./tool_errors";

// Tools that change a text layer: its whole text fields, or the style of a
// range of its characters (the layer's runs).

/** A stretch [start, end) of a text layer's characters with its own character style. */
export interface TextRun {
  readonly start: number;
  readonly end: number;
  readonly style: UnknownRecord;
}

const TEXT_PATCH_SCHEMA: JsonSchema = {
  type: "object",
  properties: {
    text: { type: "string" },
    textContent: { type: "string", description: "Alias of text." },
    fontFamily: { type: "string" },
    fontSize: { type: "number", minimum: 1, maximum: 100000 },
    fontWeight: { type: ["string", "number"], description: "100 to 900, normal or bold." },
    italic: { type: "boolean" },
    underline: { type: "boolean" },
    lineHeight: { type: "number", minimum: 0.01, maximum: 3, description: "A multiple of the font size." },
    letterSpacing: { type: "number", minimum: -10, maximum: 40 },
    align: { type: "string", enum: ["left", "center", "right", "justify"] },
    textAlign: { type: "string", enum: ["left", "center", "right", "justify"], description: "Alias of align." },
    fill: { type: "string" },
    color: { type: "string", description: "Alias of fill." },
    boxWidth: { type: "number", minimum: 0, maximum: 8192, description: "0 sizes the box to the text." },
  },
  additionalProperties: false,
  minProperties: 1,
};

/** The character style fields a run may carry (stored names). */
const RUN_STYLE_FIELDS = ["fontFamily", "fontSize", "fontWeight", "italic", "underline", "letterSpacing", "fill"] as const;

const RUN_STYLE_SCHEMA: JsonSchema = {
  type: "object",
  properties: {
    fontFamily: { type: "string" },
    fontSize: { type: "number", minimum: 1, maximum: 100000 },
    fontWeight: { type: ["string", "number"] },
    italic: { type: "boolean" },
    underline: { type: "boolean" },
    letterSpacing: { type: "number", minimum: -10, maximum: 40 },
    fill: { type: "string" },
    color: { type: "string", description: "Alias of fill." },
  },
  additionalProperties: false,
  minProperties: 1,
};

function textLayer(args: ToolArgs, doc: CanvasDocument): CanvasNode {
  const layerId = requiredString(args, "layerId");
  const node = existingNode(doc, layerId);
  if (node.kind !== "text") throw invalidArgs(`Invalid argument "layerId": expected a text layer`);
  return node;
}

export const mutateLayerText: CanvasToolDefinition = {
  name: "mutate_layer_text",
  description:
    "Change a text layer's text and type: content, font family, size, weight, italic, underline, line height (a multiple of the size, 0.01 to 3), letter spacing (-10 to 40 px), alignment, colour and box width (0 fits the text).",
  statusKey: "agent.canvas.updatingText",
  parameters: {
    type: "object",
    properties: { layerId: LAYER_ID, patch: TEXT_PATCH_SCHEMA },
    required: ["layerId", "patch"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const doc = editor.getDocument();
    const node = textLayer(args, doc);
    const updated = validateTextPatch(args.patch);
    const patched = withRunsKept(node, updated);
    commitDocument(editor, patchNodes(doc, new Map([[node.id, { ...patched, ...fittedBox(node, patched) }]])), AGENT_HISTORY_LABEL.mutateLayerText);
    dispatchAppEvent(AGENT_FOCUS_NODE_EVENT, { layerId: node.id, status: "agent.canvas.updatingText", patch: updated });
    return { ok: true, layerId: node.id, updated: freezeDeep(updated) };
  },
};

/** The fields whose change changes the box a text needs. */
const SIZING_FIELDS = ["text", "fontFamily", "fontSize", "fontWeight", "italic", "lineHeight", "letterSpacing", "boxWidth"];

let measuring: TextContext | null | undefined;

/** A drawing context to measure on; none outside a page (the box is then estimated from the characters). */
function measuringContext(): TextContext | null {
  if (measuring !== undefined) return measuring;
  measuring = typeof OffscreenCanvas === "function" ? new OffscreenCanvas(1, 1).getContext("2d") : null;
  return measuring;
}

/** The box the patched text needs, measured through the one text layout; nothing when the patch leaves the size alone. */
function fittedBox(node: CanvasNode, patch: UnknownRecord): { width?: number; height?: number } {
  if (!SIZING_FIELDS.some((field) => field in patch)) return {};
  const next = { ...node, ...patch };
  const ctx = measuringContext();
  if (ctx) return measureTextBox(ctx, next);
  const size = isFiniteNumber(next.fontSize) ? next.fontSize : 16;
  const estimate = estimateTextSize(typeof next.text === "string" ? next.text : "", size, isFiniteNumber(next.boxWidth) ? next.boxWidth : 0, {
    lineHeight: isFiniteNumber(next.lineHeight) ? next.lineHeight : undefined,
    letterSpacing: isFiniteNumber(next.letterSpacing) ? next.letterSpacing : undefined,
  });
  const boxWidth = isFiniteNumber(next.boxWidth) && next.boxWidth > 0 ? next.boxWidth : 0;
  return { width: Math.max(boxWidth, estimate.width), height: estimate.height };
}

/** A new text drops runs that no longer fit it, so no run points past the end. */
function withRunsKept(node: CanvasNode, patch: UnknownRecord): UnknownRecord {
  if (typeof patch.text !== "string" || !Array.isArray(node.textRuns)) return patch;
  const runs = clippedRuns(node.textRuns, patch.text.length);
  return { ...patch, textRuns: runs.length > 0 ? runs : undefined };
}

/** The layer's own character style: what a run-less text is drawn with. */
export function baseRunStyle(node: CanvasNode): UnknownRecord {
  const style: UnknownRecord = {};
  for (const field of RUN_STYLE_FIELDS) {
    if (node[field] !== undefined) style[field] = node[field];
  }
  return style;
}

/** Stored runs that are well formed, clipped to the text, empty ones dropped. */
export function clippedRuns(raw: unknown, length: number): TextRun[] {
  if (!Array.isArray(raw)) return [];
  const out: TextRun[] = [];
  for (const run of raw) {
    if (!isPlainRecord(run) || !isFiniteNumber(run.start) || !isFiniteNumber(run.end)) continue;
    const start = Math.max(0, Math.min(length, Math.round(run.start)));
    const end = Math.max(0, Math.min(length, Math.round(run.end)));
    if (end > start) out.push({ start, end, style: isPlainRecord(run.style) ? run.style : {} });
  }
  return out.sort((a, b) => a.start - b.start);
}

/**
 * The runs after giving [start, end) the style: the text is cut at every run
 * boundary and at start and end; pieces inside the range take a copy of the
 * style (replacing theirs), the others keep the style of the run over their
 * midpoint (the base style in a gap); equal neighbours merge.
 */
export function styleTextRange(runs: readonly TextRun[], length: number, base: UnknownRecord, start: number, end: number, style: UnknownRecord): TextRun[] {
  const existing = runs.length > 0 ? runs : [{ start: 0, end: length, style: base }];
  const cuts = [...new Set([0, length, start, end, ...existing.flatMap((run) => [run.start, run.end])])].sort((a, b) => a - b);
  const pieces: TextRun[] = [];
  for (let i = 0; i + 1 < cuts.length; i++) {
    const a = cuts[i]!;
    const b = cuts[i + 1]!;
    if (b <= a) continue;
    const middle = (a + b) / 2;
    const inside = a >= start && b <= end;
    const covering = existing.find((run) => run.start <= middle && middle < run.end);
    const pieceStyle = inside ? { ...style } : { ...(covering?.style ?? base) };
    const last = pieces[pieces.length - 1];
    if (last && last.end === a && JSON.stringify(last.style) === JSON.stringify(pieceStyle)) pieces[pieces.length - 1] = { ...last, end: b };
    else pieces.push({ start: a, end: b, style: pieceStyle });
  }
  return pieces;
}

function rangeIndex(args: ToolArgs, name: string, min: number, max: number): number {
  const value = args[name];
  if (!Number.isInteger(value) || (value as number) < min || (value as number) > max) throw invalidArgument(name, `an integer in [${min}, ${max}]`, value);
  return value as number;
}

/** A run style: the character fields of a text patch only. */
function runStyle(raw: unknown): UnknownRecord {
  const style = validateTextPatch(raw, "style");
  for (const key of Object.keys(style)) {
    if (!(RUN_STYLE_FIELDS as readonly string[]).includes(key)) throw invalidArgs(`Invalid field "style.${key}": expected a supported field`);
  }
  return style;
}

export const setTextRangeStyle: CanvasToolDefinition = {
  name: "set_text_range_style",
  description:
    "Give characters start (inclusive) to end (exclusive) of a text layer their own style: font family, size, weight, italic, underline, letter spacing or fill. The range's old style is replaced, the rest of the text keeps its own.",
  statusKey: "agent.canvas.updatingText",
  parameters: {
    type: "object",
    properties: {
      layerId: LAYER_ID,
      start: { type: "integer", minimum: 0 },
      end: { type: "integer", minimum: 1 },
      style: RUN_STYLE_SCHEMA,
    },
    required: ["layerId", "start", "end", "style"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const doc = editor.getDocument();
    const node = textLayer(args, doc);
    const length = typeof node.text === "string" ? node.text.length : 0;
    if (length === 0) throw invalidArgs(`Invalid argument "layerId": expected a text layer with text`);
    const start = rangeIndex(args, "start", 0, length - 1);
    const end = rangeIndex(args, "end", start + 1, length);
    const style = runStyle(args.style);
    const textRuns = freezeDeep(styleTextRange(clippedRuns(node.textRuns, length), length, baseRunStyle(node), start, end, style));
    commitDocument(editor, patchNodes(doc, new Map([[node.id, { textRuns }]])), AGENT_HISTORY_LABEL.setTextRangeStyle);
    return { ok: true, layerId: node.id, start, end, style: freezeDeep(style), textRuns };
  },
};
