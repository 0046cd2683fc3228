import { freezeDeep } from "../../canvas/immutability";
import type { CanvasNode } from "../../canvas/nodes";
import { isFiniteNumber } from "../../canvas/records";
import { penLayerFrom, type PathLayerStyle } from "./path_tools";
import { parseSvgPath } from "./svg_path_data";

// The open icon set that icon layers draw from: each icon a list of SVG
// elements on a 24 × 24 box, loaded on first use and written as one path.

type IconElement = readonly [tag: string, attrs: Readonly<Record<string, string | number | undefined>>];
export type IconShape = readonly IconElement[];

export const ICON_BOX = 24;

/** "arrow-right", "ArrowRight" and "arrow_right" name the same icon. */
export const iconKey = (name: string) => name.replace(/[-_\s]/g, "").toLowerCase();

/** The icon set by key, and the icons' names as people write them ("arrow-right"), in the set's order. */
export interface IconSet extends ReadonlyMap<string, IconShape> {
  readonly names: readonly string[];
}

/** "ArrowRight" as the set's own file names write it: "arrow-right". */
const kebabName = (name: string) => name.replace(/([a-z0-9])([A-Z])/g, "$1-$2").replace(/([A-Z])([A-Z][a-z])/g, "$1-$2").toLowerCase();

let loading: Promise<IconSet> | null = null;

/** The icon set; loaded once, on the first call that needs an icon. */
export function loadIconSet(): Promise<IconSet> {
  loading ??= import("lucide").then(({ icons }) => {
    const entries = Object.entries(icons);
    return Object.assign(new Map(entries.map(([name, shape]) => [iconKey(name), shape as unknown as IconShape])), { names: entries.map(([name]) => kebabName(name)) });
  });
  return loading;
}

const n = (value: unknown) => (isFiniteNumber(Number(value)) ? Number(value) : 0);

/** One element as path data; elements the set does not use draw nothing. */
function elementPath([tag, a]: IconElement): string {
  switch (tag) {
    case "path":
      return typeof a.d === "string" ? a.d : "";
    case "circle":
    case "ellipse": {
      const cx = n(a.cx);
      const cy = n(a.cy);
      const rx = tag === "circle" ? n(a.r) : n(a.rx);
      const ry = tag === "circle" ? n(a.r) : n(a.ry);
      return `M ${cx - rx} ${cy} A ${rx} ${ry} 0 1 0 ${cx + rx} ${cy} A ${rx} ${ry} 0 1 0 ${cx - rx} ${cy} Z`;
    }
    case "rect": {
      const x = n(a.x);
      const y = n(a.y);
      const w = n(a.width);
      const h = n(a.height);
      const rx = Math.min(n(a.rx ?? a.ry), w / 2);
      const ry = Math.min(n(a.ry ?? a.rx), h / 2);
      if (rx === 0 || ry === 0) return `M ${x} ${y} H ${x + w} V ${y + h} H ${x} Z`;
      // Corners as arcs, so a rounded square stays round when it becomes a path.
      return [
        `M ${x + rx} ${y} H ${x + w - rx} A ${rx} ${ry} 0 0 1 ${x + w} ${y + ry}`,
        `V ${y + h - ry} A ${rx} ${ry} 0 0 1 ${x + w - rx} ${y + h}`,
        `H ${x + rx} A ${rx} ${ry} 0 0 1 ${x} ${y + h - ry}`,
        `V ${y + ry} A ${rx} ${ry} 0 0 1 ${x + rx} ${y} Z`,
      ].join(" ");
    }
    case "line":
      return `M ${n(a.x1)} ${n(a.y1)} L ${n(a.x2)} ${n(a.y2)}`;
    case "polyline":
    case "polygon": {
      const points = String(a.points ?? "").trim().split(/[\s,]+/).map(Number);
      if (points.length < 4 || points.some((p) => !Number.isFinite(p))) return "";
      const pairs = [];
      for (let i = 0; i + 1 < points.length; i += 2) pairs.push(`${points[i]} ${points[i + 1]}`);
      return `M ${pairs.join(" L ")}${tag === "polygon" ? " Z" : ""}`;
    }
    default:
      return "";
  }
}

/** The icon's elements as one path, in the icon's 24 × 24 box. */
export function iconPathData(shape: IconShape): string {
  return shape.map(elementPath).filter((d) => d !== "").join(" ");
}

/**
 * An editable pen layer drawing the icon in the box. The anchors stay on the
 * icon's own 24 × 24 box, which the layer's box scales, so the icon keeps
 * its drawing at any size.
 */
export function iconLayer(shape: IconShape, name: string, box: { x: number; y: number; width: number; height: number }, style: PathLayerStyle): CanvasNode {
  const drawn = penLayerFrom(parseSvgPath(iconPathData(shape)), style);
  const points = (drawn.points as Array<{ x: number; y: number }>).map((p) => ({ ...p, x: p.x + drawn.x, y: p.y + drawn.y }));
  return freezeDeep({ ...drawn, ...box, baseWidth: ICON_BOX, baseHeight: ICON_BOX, points, icon: name, strokeCap: "round", strokeJoin: "round" } as CanvasNode);
}
