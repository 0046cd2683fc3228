// The pen tools' options: one record per page editor, kept in memory and not
// saved with the document. Each setter clamps or refuses as the options table
// says, so a record read back is always one the tools can use.

export type PenToolKind = "pen" | "curvature_pen" | "free_pen";
export type AnchorType = "corner" | "smooth";
export type PenMode = "shape" | "path";
export type PenSubTool = "move" | "lasso" | "bend" | "cut";

export const PEN_TOOL_KINDS: readonly PenToolKind[] = ["pen", "curvature_pen", "free_pen"];
export const PEN_SUB_TOOLS: readonly PenSubTool[] = ["move", "lasso", "bend", "cut"];
export const MIN_CURVE_TENSION = 0.2;
export const MAX_CURVE_TENSION = 3;

export interface PenOptions {
  readonly anchorType: AnchorType;
  readonly penMode: PenMode;
  readonly curveTension: number;
  readonly subTool: PenSubTool;
}

export const DEFAULT_PEN_OPTIONS: PenOptions = Object.freeze({ anchorType: "corner", penMode: "shape", curveTension: 1, subTool: "move" });

export function isPenToolKind(tool: unknown): tool is PenToolKind {
  return typeof tool === "string" && (PEN_TOOL_KINDS as readonly string[]).includes(tool);
}

export const anchorTypeOf = (value: unknown): AnchorType => (value === "smooth" ? "smooth" : "corner");
export const penModeOf = (value: unknown): PenMode => (value === "path" ? "path" : "shape");
export const subToolOf = (value: unknown): PenSubTool => ((PEN_SUB_TOOLS as readonly unknown[]).includes(value) ? (value as PenSubTool) : "move");

/** Tension from 0.2 to 3 in steps of 0.05; anything that is not a number gives 1. */
export function curveTensionOf(value: unknown): number {
  const n = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  if (!Number.isFinite(n)) return 1;
  const clamped = Math.min(MAX_CURVE_TENSION, Math.max(MIN_CURVE_TENSION, n));
  return Math.round(clamped * 20) / 20;
}
