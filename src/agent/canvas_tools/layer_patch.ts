import { BLEND_MODES } from "../../canvas/blend_mode";
import { EFFECT_FIELDS, EFFECT_NAMES } from "../../canvas/effects";
import { formatGradientPaint, type GradientGeometry, type GradientStop, type GradientType } from "../../canvas/gradient";
import { dozazeMeshGradient } from "../../canvas/mesh_gradient";
import { isFiniteNumber, isPlainRecord, type UnknownRecord } from "../../canvas/records";
import { COLOUR_EXPECTED, isColourValue, isPaintValue, PAINT_EXPECTED } from "./paint_values";
import { invalidArgs, invalidField, quoted } from "./tool_errors";

// Validation of the patches the mutate tools take. Every field is checked
// before anything changes; the result is the patch in the form nodes store.

const COORDINATE = 100000;

function numberIn(path: string, value: unknown, min: number, max: number): number {
  if (!isFiniteNumber(value) || value < min || value > max) throw invalidField(path, `a finite number in [${min}, ${max}]`, value);
  return value;
}

function choice<T extends string>(path: string, value: unknown, allowed: readonly T[], expected?: string): T {
  if (typeof value !== "string" || !(allowed as readonly string[]).includes(value)) {
    throw invalidField(path, expected ?? allowed.join(", ").replace(/, ([^,]*)$/, " or $1"), value);
  }
  return value as T;
}

function bool(path: string, value: unknown): boolean {
  if (typeof value !== "boolean") throw invalidField(path, "a boolean", value);
  return value;
}

function colour(path: string, value: unknown): string {
  if (!isColourValue(value)) throw invalidField(path, COLOUR_EXPECTED, value);
  return value;
}

/** A patch: an object with at least one field. `base` is where it sits in the call, for the messages. */
export function patchRecord(value: unknown, base = "patch"): UnknownRecord {
  if (!isPlainRecord(value) || Object.keys(value).length === 0) {
    throw invalidArgs(`Invalid argument "${base}": expected an object with at least one field, got ${quoted(value)}`);
  }
  return value;
}

const unsupported = (path: string) => invalidArgs(`Invalid field "${path}": expected a supported field`);

const SIZING = ["fixed", "hug", "fill"] as const;

export function validateLayoutPatch(raw: unknown, base = "patch"): UnknownRecord {
  const patch = patchRecord(raw, base);
  const out: UnknownRecord = {};
  for (const [key, value] of Object.entries(patch)) {
    const path = `${base}.${key}`;
    switch (key) {
      case "x":
      case "y":
      case "rotation":
        out[key] = numberIn(path, value, -COORDINATE, COORDINATE);
        break;
      case "width":
      case "height":
        out[key] = numberIn(path, value, 0, COORDINATE);
        break;
      case "layoutWidth":
      case "layoutHeight":
        out[key] = choice(path, value, SIZING, "fixed, hug or fill");
        break;
      case "layoutPosition":
        out[key] = choice(path, value, ["flow", "absolute"] as const, "flow or absolute");
        break;
      default:
        throw unsupported(path);
    }
  }
  return out;
}

function paintList(path: string, value: unknown, colourKeys: readonly string[]): unknown[] {
  if (!Array.isArray(value)) throw invalidField(path, "a list of color strings or paint objects", value);
  return value.map((entry, i) => {
    const at = `${path}[${i}]`;
    if (typeof entry === "string") {
      if (!isPaintValue(entry)) throw invalidField(at, PAINT_EXPECTED, entry);
      return entry;
    }
    if (!isPlainRecord(entry)) throw invalidField(at, "a color string or paint object", entry);
    for (const key of colourKeys) if (entry[key] !== undefined && !isPaintValue(entry[key])) throw invalidField(`${at}.${key}`, PAINT_EXPECTED, entry[key]);
    for (const key of ["opacity", "offset", "position"]) if (entry[key] !== undefined) numberIn(`${at}.${key}`, entry[key], 0, 1);
    return entry;
  });
}

function strokeDash(path: string, value: unknown): unknown {
  if (Array.isArray(value)) {
    if (value.length === 0) throw invalidField(path, "solid, dashed, dotted or a non-empty list of lengths", value);
    value.forEach((length, i) => numberIn(`${path}[${i}]`, length, 0, COORDINATE));
    return value;
  }
  return choice(path, value, ["solid", "dashed", "dotted"] as const, "solid, dashed, dotted or a non-empty list of lengths");
}

const GRADIENT_TYPES = ["linear", "radial", "angular", "diamond", "mesh"] as const;
const GEOMETRY_POINTS = ["centerX", "centerY", "startX", "startY", "endX", "endY"] as const;
const ENDPOINTS = ["startX", "startY", "endX", "endY"] as const;
const HEX6 = /^#[0-9a-f]{6}$/i;

/** The gradient object a model may give, written as the fill paint it stands for. */
function gradientPaint(raw: unknown, path: string): string {
  if (!isPlainRecord(raw)) throw invalidField(path, "an object with type and stops", raw);
  const type = choice(`${path}.type`, raw.type, GRADIENT_TYPES, "linear, radial, angular, diamond or mesh");
  const angle = raw.angle === undefined ? 135 : numberIn(`${path}.angle`, raw.angle, -3600, 3600);
  const stopsRaw = raw.stops ?? [];
  if (!Array.isArray(stopsRaw) || (type !== "mesh" && stopsRaw.length < 2) || (raw.stops !== undefined && stopsRaw.length < 2)) {
    throw invalidField(`${path}.stops`, "at least 2 stops", raw.stops);
  }
  const stops: GradientStop[] = stopsRaw.map((stop, i) => {
    const at = `${path}.stops[${i}]`;
    if (!isPlainRecord(stop)) throw invalidField(at, "an object with color and position", stop);
    if (typeof stop.color !== "string" || !HEX6.test(stop.color)) throw invalidField(`${at}.color`, "a \"#RRGGBB\" color", stop.color);
    const position = numberIn(`${at}.position`, stop.position, 0, 100);
    const opacity = stop.opacity === undefined ? 100 : numberIn(`${at}.opacity`, stop.opacity, 0, 100);
    return { color: stop.color.toUpperCase(), position, opacity };
  });
  const geometry: UnknownRecord = {};
  let points: UnknownRecord[] | undefined;
  let blur: number | undefined;
  if (raw.geometry !== undefined) {
    const g = raw.geometry;
    if (!isPlainRecord(g)) throw invalidField(`${path}.geometry`, "an object", g);
    for (const key of Object.keys(g)) {
      const at = `${path}.geometry.${key}`;
      if ((GEOMETRY_POINTS as readonly string[]).includes(key)) geometry[key] = numberIn(at, g[key], -200, 300);
      else if (key === "width" || key === "height") geometry[key] = numberIn(at, g[key], 0, 400);
      else if (key === "blur") blur = numberIn(at, g[key], 0, 500);
      else if (key === "points") {
        if (!Array.isArray(g.points)) throw invalidField(at, "a list of points", g.points);
        points = g.points.map((p, i) => {
          const pat = `${at}[${i}]`;
          if (!isPlainRecord(p)) throw invalidField(pat, "an object with x, y and color", p);
          return {
            x: numberIn(`${pat}.x`, p.x, -200, 300),
            y: numberIn(`${pat}.y`, p.y, -200, 300),
            color: colour(`${pat}.color`, p.color),
            opacity: p.opacity === undefined ? 100 : numberIn(`${pat}.opacity`, p.opacity, 0, 100),
          };
        });
      } else throw invalidArgs(`Invalid field "${at}": expected a supported field`);
    }
    const given = ENDPOINTS.filter((key) => geometry[key] !== undefined).length;
    if (given !== 0 && given !== ENDPOINTS.length) throw invalidField(`${path}.geometry`, "startX, startY, endX and endY together or none of them", g);
  }
  if (type === "mesh") {
    const corners = [[20, 20], [80, 20], [20, 80], [80, 80]] as const;
    const meshPoints = points ?? stops.slice(0, 4).map((stop, i) => ({ x: corners[i]![0], y: corners[i]![1], color: stop.color, opacity: stop.opacity }));
    if (meshPoints.length < 2) throw invalidField(`${path}.stops`, "at least 2 stops or geometry points", raw.stops);
    return dozazeMeshGradient({ points: meshPoints, blur });
  }
  const laidOver: GradientGeometry = { centerX: 50, centerY: 50, width: 100, height: 100, ...(geometry as Partial<GradientGeometry>) };
  return formatGradientPaint(type as GradientType, `${angle}deg`, stops, laidOver);
}

interface EffectRule {
  readonly kind: string;
  readonly min?: number;
  readonly max?: number;
  readonly values?: readonly string[];
}

function effectsValue(raw: unknown, path: string): unknown {
  if (raw === null) return null;
  if (!isPlainRecord(raw)) throw invalidField(path, "an object or null", raw);
  for (const [name, member] of Object.entries(raw)) {
    const at = `${path}.${name}`;
    if (!(EFFECT_NAMES as readonly string[]).includes(name)) throw invalidArgs(`Invalid field "${at}": expected a supported field`);
    if (member === null || member === undefined) continue;
    if (!isPlainRecord(member)) throw invalidField(at, "an object", member);
    const rules = EFFECT_FIELDS[name as keyof typeof EFFECT_FIELDS] as Readonly<Record<string, EffectRule>>;
    for (const [field, value] of Object.entries(member)) {
      const fat = `${at}.${field}`;
      if (name === "gradientOverlay" && field === "stops") {
        if (!Array.isArray(value) || value.length < 2) throw invalidField(fat, "at least 2 stops", value);
        value.forEach((stop, i) => {
          if (!isPlainRecord(stop)) throw invalidField(`${fat}[${i}]`, "an object with color and location", stop);
          colour(`${fat}[${i}].color`, stop.color);
          numberIn(`${fat}[${i}].location`, stop.location, 0, 1);
        });
        continue;
      }
      const rule = rules[field];
      if (!rule) throw invalidArgs(`Invalid field "${fat}": expected a supported field`);
      if (rule.kind === "number") numberIn(fat, value, rule.min!, rule.max!);
      else if (rule.kind === "boolean") bool(fat, value);
      else if (rule.kind === "choice") choice(fat, value, rule.values!);
      else if (rule.kind === "colour") {
        if (!(value === null && field === "secondaryColor")) colour(fat, value);
      } else if (field === "blendMode") choice(fat, value, BLEND_MODES);
      else if (typeof value !== "string") throw invalidField(fat, "a string", value);
    }
  }
  return raw;
}

export function validateStylePatch(raw: unknown, base = "patch"): UnknownRecord {
  const patch = patchRecord(raw, base);
  if (patch.gradient !== undefined && (patch.fill !== undefined || patch.fills !== undefined)) {
    throw invalidArgs(`Invalid field "${base}.gradient": expected no fill or fills beside it`);
  }
  const out: UnknownRecord = {};
  for (const [key, value] of Object.entries(patch)) {
    const path = `${base}.${key}`;
    switch (key) {
      case "fill":
        if (!isPaintValue(value)) throw invalidField(path, PAINT_EXPECTED, value);
        out.fill = value;
        break;
      case "stroke":
        out.stroke = colour(path, value);
        break;
      case "fills":
        out.fills = paintList(path, value, ["color", "fill"]);
        break;
      case "strokes":
        out.strokes = paintList(path, value, ["color", "stroke"]);
        break;
      case "fillOpacity":
      case "strokeOpacity":
      case "opacity":
        out[key] = numberIn(path, value, 0, 1);
        break;
      case "fillHidden":
      case "strokeHidden":
        out[key] = bool(path, value);
        break;
      case "strokeWidth":
      case "cornerRadius":
        out[key] = numberIn(path, value, 0, COORDINATE);
        break;
      case "strokeCap":
        out[key] = choice(path, value, ["butt", "round", "square"] as const);
        break;
      case "strokeJoin":
        out[key] = choice(path, value, ["miter", "round", "bevel"] as const);
        break;
      case "strokeAlign":
        out[key] = choice(path, value, ["center", "inside", "outside"] as const);
        break;
      case "strokeDash":
        out[key] = strokeDash(path, value);
        break;
      case "strokeMiterLimit":
        out[key] = numberIn(path, value, 1, COORDINATE);
        break;
      case "blendMode":
        out[key] = choice(path, value, BLEND_MODES, "one of the layer blend modes");
        break;
      case "layerBlur":
      case "backgroundBlur":
        out[key] = numberIn(path, value, 0, 100);
        break;
      case "gradient":
        // The gradient object is not stored itself: it becomes the fill.
        out.fill = gradientPaint(value, path);
        break;
      case "effects":
        out.effects = effectsValue(value, path);
        break;
      default:
        throw unsupported(path);
    }
  }
  return out;
}

const FONT_WEIGHTS = ["100", "200", "300", "400", "500", "600", "700", "800", "900", "normal", "bold"];
/** Alias pairs of text patches: the first is stored under the second. */
const TEXT_ALIASES = [["textContent", "text"], ["textAlign", "align"], ["color", "fill"]] as const;

export function validateTextPatch(raw: unknown, base = "patch"): UnknownRecord {
  const patch = patchRecord(raw, base);
  for (const [alias, stored] of TEXT_ALIASES) {
    if (patch[alias] !== undefined && patch[stored] !== undefined && patch[alias] !== patch[stored]) {
      throw invalidField(`${base}.${alias}`, `the same value as ${stored}`, patch[alias]);
    }
  }
  const out: UnknownRecord = {};
  for (const [key, value] of Object.entries(patch)) {
    const path = `${base}.${key}`;
    const stored = TEXT_ALIASES.find(([alias]) => alias === key)?.[1] ?? key;
    switch (key) {
      case "text":
      case "textContent":
        if (typeof value !== "string") throw invalidField(path, "a string", value);
        out[stored] = value;
        break;
      case "fontFamily":
        if (typeof value !== "string" || value.trim() === "") throw invalidField(path, "a non-empty string", value);
        out[key] = value;
        break;
      case "fontSize":
        out[key] = numberIn(path, value, 1, COORDINATE);
        break;
      case "fontWeight":
        if (!FONT_WEIGHTS.includes(String(value)) || (typeof value !== "string" && typeof value !== "number")) throw invalidField(path, "100 to 900, normal or bold", value);
        out[key] = String(value);
        break;
      case "italic":
      case "underline":
        out[key] = bool(path, value);
        break;
      case "lineHeight":
        out[key] = numberIn(path, value, 0.01, 3);
        break;
      case "letterSpacing":
        out[key] = numberIn(path, value, -10, 40);
        break;
      case "align":
      case "textAlign":
        out[stored] = choice(path, value, ["left", "center", "right", "justify"] as const);
        break;
      case "fill":
      case "color":
        out[stored] = colour(path, value);
        break;
      case "boxWidth":
        out[key] = numberIn(path, value, 0, 8192);
        break;
      default:
        throw unsupported(path);
    }
  }
  return out;
}

const SIDES = ["top", "right", "bottom", "left"] as const;
const DISTRIBUTIONS = ["start", "center", "end", "space-between", "space-around", "space-evenly"] as const;
const AUTO_LAYOUT_ENUMS: Readonly<Record<string, readonly string[]>> = {
  direction: ["horizontal", "vertical"],
  alignment: ["start", "center", "end", "space-between", "stretch"],
  alignItems: ["start", "center", "end", "stretch"],
  justifyContent: DISTRIBUTIONS,
  alignContent: DISTRIBUTIONS,
  widthMode: ["fixed", "hug"],
  heightMode: ["fixed", "hug"],
};

/** An auto layout config: `enabled` and the fields it sets, each checked. */
export function validateAutoLayoutConfig(raw: unknown, base = "config"): UnknownRecord {
  if (!isPlainRecord(raw)) throw invalidArgs(`Invalid argument "${base}": expected an object with enabled, got ${quoted(raw)}`);
  if (typeof raw.enabled !== "boolean") throw invalidField(`${base}.enabled`, "a boolean", raw.enabled);
  const out: UnknownRecord = { enabled: raw.enabled };
  for (const [key, value] of Object.entries(raw)) {
    const path = `${base}.${key}`;
    if (key === "enabled") continue;
    if (AUTO_LAYOUT_ENUMS[key]) out[key] = choice(path, value, AUTO_LAYOUT_ENUMS[key]);
    else if (key === "gap" || key === "crossGap") out[key] = numberIn(path, value, 0, COORDINATE);
    else if (["minWidth", "maxWidth", "minHeight", "maxHeight"].includes(key)) out[key] = value === null ? null : numberIn(path, value, 0, COORDINATE);
    else if (key === "wrap") out[key] = bool(path, value);
    else if (key === "padding") {
      if (isPlainRecord(value)) {
        const sides: UnknownRecord = {};
        for (const [side, length] of Object.entries(value)) {
          if (!(SIDES as readonly string[]).includes(side)) throw unsupported(`${path}.${side}`);
          sides[side] = numberIn(`${path}.${side}`, length, 0, COORDINATE);
        }
        out.padding = sides;
      } else out.padding = numberIn(path, value, 0, COORDINATE);
    } else throw unsupported(path);
  }
  return out;
}

function paddingSides(value: unknown): Record<(typeof SIDES)[number], number> {
  if (isFiniteNumber(value)) return { top: value, right: value, bottom: value, left: value };
  const r = isPlainRecord(value) ? value : {};
  return { top: 0, right: 0, bottom: 0, left: 0, ...Object.fromEntries(SIDES.filter((s) => isFiniteNumber(r[s])).map((s) => [s, r[s]])) };
}

/**
 * A layer's auto layout after a checked config: null when it turns auto
 * layout off; otherwise a horizontal layout overlaid by the current one and
 * then by the config, a padding object merged side by side, and `alignment`
 * turned into the field it stands for.
 */
export function mergedAutoLayout(current: unknown, config: UnknownRecord): UnknownRecord | null {
  if (config.enabled === false) return null;
  const { enabled: _enabled, alignment, padding, ...fields } = config;
  const merged: UnknownRecord = { direction: "horizontal", ...(isPlainRecord(current) ? current : {}), ...fields };
  if (padding !== undefined) merged.padding = isPlainRecord(padding) ? { ...paddingSides(isPlainRecord(current) ? current.padding : 0), ...padding } : padding;
  if (alignment === "space-between") merged.justifyContent = config.justifyContent ?? "space-between";
  else if (alignment !== undefined) merged.alignItems = config.alignItems ?? alignment;
  return merged;
}
