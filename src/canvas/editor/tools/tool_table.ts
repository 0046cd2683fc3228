// The canvas tools the stage drives today, with their keys and the gesture a
// press starts. The key rules: the select key always selects (remembering the
// tool it replaced), the active tool's key returns to the remembered tool,
// any other key selects its tool.

export type CanvasToolId = "select" | "hand" | "frame" | "section" | "rect" | "ellipse" | "polygon" | "star" | "line" | "arrow" | "text" | "dropper" | "pen" | "curvature_pen" | "free_pen";

export type ToolGestureKind = "select" | "pan" | "draw" | "line" | "text" | "dropper" | "pen";

export interface CanvasToolRecord {
  readonly id: CanvasToolId;
  /** The single key that picks it (no Ctrl, ⌘ or Alt), or null when it has none of its own. */
  readonly key: string | null;
  /** The message key of its name. */
  readonly label: string;
  readonly gesture: ToolGestureKind;
}

export const CANVAS_TOOL_TABLE: readonly CanvasToolRecord[] = Object.freeze([
  { id: "select", key: "v", label: "editor.tool.select", gesture: "select" },
  { id: "frame", key: "f", label: "editor.tool.frame", gesture: "draw" },
  { id: "section", key: null, label: "editor.tool.section", gesture: "draw" },
  { id: "rect", key: "r", label: "editor.tool.rect", gesture: "draw" },
  { id: "ellipse", key: "o", label: "editor.tool.ellipse", gesture: "draw" },
  { id: "polygon", key: null, label: "editor.tool.polygon", gesture: "draw" },
  { id: "star", key: null, label: "editor.tool.star", gesture: "draw" },
  { id: "line", key: null, label: "editor.tool.line", gesture: "line" },
  { id: "arrow", key: null, label: "editor.tool.arrow", gesture: "line" },
  { id: "pen", key: "p", label: "editor.tool.pen", gesture: "pen" },
  { id: "curvature_pen", key: null, label: "editor.tool.curvature_pen", gesture: "pen" },
  { id: "free_pen", key: null, label: "editor.tool.free_pen", gesture: "pen" },
  { id: "text", key: "t", label: "editor.tool.text", gesture: "text" },
  { id: "dropper", key: "i", label: "editor.tool.dropper", gesture: "dropper" },
  { id: "hand", key: "h", label: "editor.tool.hand", gesture: "pan" },
]);

export const DEFAULT_TOOL: CanvasToolId = "select";

export function toolRecord(id: string): CanvasToolRecord | null {
  return CANVAS_TOOL_TABLE.find((tool) => tool.id === id) ?? null;
}

export function isCanvasToolId(id: unknown): id is CanvasToolId {
  return typeof id === "string" && toolRecord(id) !== null;
}

/**
 * The tool left active when a tool's key is pressed: select always selects,
 * the active tool's key returns to the remembered tool, any other tool is
 * picked; null for a tool that has no controller yet.
 */
export function toolAfterPress(id: string, active: string, previous: string | null): CanvasToolId | null {
  if (!isCanvasToolId(id)) return null;
  if (id === "select") return "select";
  if (id === active) return isCanvasToolId(previous) ? previous : DEFAULT_TOOL;
  return id;
}
