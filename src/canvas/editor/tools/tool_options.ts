import { freezeDeep } from "../../immutability";
import { isFiniteNumber } from "../../records";

// The drawing tools' options: one record per page editor, kept in memory and
// not saved with the document. Every setter clamps or refuses as the table
// of options says; a refused value leaves the record as it was.

export interface ToolOptions {
  /** The foreground: fill of new shapes, stroke of new lines. */
  readonly colour: string;
  readonly backgroundColour: string;
  readonly penStrokeWidth: number;
  readonly arrowSize: number;
  readonly arrowStart: boolean;
  readonly arrowEnd: boolean;
  readonly shapeStrokeColour: string;
  readonly shapeStrokeWidth: number;
  readonly shapeDash: "solid" | "dashed";
  readonly shapeOpacity: number;
}

export const DEFAULT_TOOL_OPTIONS: ToolOptions = freezeDeep({
  colour: "#D4D4D4",
  backgroundColour: "#000000",
  penStrokeWidth: 1,
  arrowSize: 24,
  arrowStart: false,
  arrowEnd: true,
  shapeStrokeColour: "#FFFFFF",
  shapeStrokeWidth: 0,
  shapeDash: "solid",
  shapeOpacity: 1,
});

const HEX6 = /^#[0-9a-f]{6}$/i;
const CSS_COLOUR = /^(#[0-9a-f]{3,8}|rgba?\([^)]*\)|hsla?\([^)]*\))$/i;
const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

/** The record with one option set, clamped as its row says; the same record when the value is refused. */
export function withToolOption<K extends keyof ToolOptions>(options: ToolOptions, key: K, value: unknown): ToolOptions {
  const set = (next: unknown) => (Object.is(next, options[key]) ? options : freezeDeep({ ...options, [key]: next }));
  switch (key) {
    case "colour":
      return typeof value === "string" && CSS_COLOUR.test(value.trim()) ? set(value.trim()) : options;
    case "backgroundColour":
    case "shapeStrokeColour":
      return typeof value === "string" && HEX6.test(value.trim()) ? set(value.trim().toUpperCase()) : options;
    case "penStrokeWidth":
      return isFiniteNumber(value) && Math.round(value) >= 1 ? set(Math.round(value)) : options;
    case "arrowSize":
      return isFiniteNumber(value) && value > 0 ? set(value) : options;
    case "arrowStart":
    case "arrowEnd":
      return typeof value === "boolean" ? set(value) : options;
    case "shapeStrokeWidth":
      return set(isFiniteNumber(value) ? clamp(value, 0, 100) : 1);
    case "shapeDash":
      return value === "solid" || value === "dashed" ? set(value) : options;
    case "shapeOpacity":
      return set(isFiniteNumber(value) ? clamp(value, 0, 1) : 1);
    default:
      return options;
  }
}

/** The fields a new shape takes from the options: the colour as fill, the shape stroke, dash and opacity. */
export function shapeStyleOf(options: ToolOptions): Record<string, unknown> {
  return {
    fill: options.colour,
    stroke: options.shapeStrokeColour,
    strokeWidth: options.shapeStrokeWidth,
    strokeDash: options.shapeDash,
    opacity: options.shapeOpacity,
  };
}

/** The fields a new line or arrow takes: the colour as stroke, the pen stroke width, the shape dash, and the arrow's ends. */
export function lineStyleOf(options: ToolOptions, arrow: boolean): Record<string, unknown> {
  const style: Record<string, unknown> = { stroke: options.colour, strokeWidth: options.penStrokeWidth, strokeDash: options.shapeDash };
  if (arrow) Object.assign(style, { arrow: true, arrowSize: options.arrowSize, arrowStart: options.arrowStart, arrowEnd: options.arrowEnd });
  return style;
}
