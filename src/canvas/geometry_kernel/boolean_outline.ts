// The contours a boolean node fills and strokes: its sources folded left to
// right with its operation, each source placed by its own box, rotation, shear
// and flips (a nested boolean recursively), through the polygon boolean kernel.

import type { BooleanOperation, GeometryAnchor, GeometryContour, GeometryFrame, GeometryKernel } from "./geometry_kernel";
import { BOOLEAN_OPERATIONS } from "./geometry_kernel";
import { cornerRadiiOf, type StoredCornerRadius } from "./path_operations";

/** A boolean source snapshot, positioned relative to its boolean's top-left corner. */
export interface BooleanSourceRecord {
  readonly type: string;
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
  readonly rotation?: number;
  readonly shear?: number;
  readonly flipH?: boolean;
  readonly flipV?: boolean;
  readonly cornerRadius?: StoredCornerRadius;
  readonly points?: readonly unknown[];
  readonly baseWidth?: number;
  readonly baseHeight?: number;
  readonly booleanOperation?: string;
  readonly booleanSources?: readonly BooleanSourceRecord[];
}

export interface BooleanNodeRecord {
  readonly x: number;
  readonly y: number;
  readonly operation?: string;
  readonly sources: readonly BooleanSourceRecord[];
}

const readOperation = (value: unknown): BooleanOperation =>
  BOOLEAN_OPERATIONS.includes(value as BooleanOperation) ? (value as BooleanOperation) : "union";

// Pen anchors are objects; brush-form points are [x, y] pairs.
function sourceAnchors(points: readonly unknown[]): GeometryAnchor[] {
  const anchors: GeometryAnchor[] = [];
  for (const p of points) {
    if (Array.isArray(p) && typeof p[0] === "number" && typeof p[1] === "number") {
      anchors.push({ x: p[0], y: p[1], in: null, out: null });
    } else if (p && typeof p === "object" && typeof (p as GeometryAnchor).x === "number" && typeof (p as GeometryAnchor).y === "number") {
      const a = p as GeometryAnchor;
      const handle = (h: unknown): [number, number] | null =>
        Array.isArray(h) && typeof h[0] === "number" && typeof h[1] === "number" ? [h[0], h[1]] : null;
      anchors.push({ x: a.x, y: a.y, in: handle(a.in), out: handle(a.out), ...(a.close ? { close: true } : {}), ...(a.moveTo ? { moveTo: true } : {}) });
    }
  }
  return anchors;
}

// Maps page points through a frame's rotation, shear and flips about its centre.
function transformContours(contours: GeometryContour[], frame: GeometryFrame): GeometryContour[] {
  const r = ((frame.rotation ?? 0) * Math.PI) / 180;
  const shear = Math.tan(((frame.shear ?? 0) * Math.PI) / 180);
  if (r === 0 && shear === 0 && !frame.flipH && !frame.flipV) return contours;
  const cx = frame.x + frame.width / 2;
  const cy = frame.y + frame.height / 2;
  const cos = Math.cos(r);
  const sin = Math.sin(r);
  return contours.map((c) =>
    c.map((p) => {
      let x = p.x - cx;
      let y = p.y - cy;
      if (frame.flipH) x = -x;
      if (frame.flipV) y = -y;
      x += shear * y;
      return { x: x * cos - y * sin + cx, y: x * sin + y * cos + cy };
    }),
  );
}

// Results per sources list (records are immutable, so identity is the signature
// of the sources) and operation.
const cache = new WeakMap<readonly BooleanSourceRecord[], Map<string, GeometryContour[]>>();

/** The page-space contours of one source whose box corner lies at originX + x, originY + y. */
export function sourceContours(kernel: GeometryKernel, source: BooleanSourceRecord, originX: number, originY: number): GeometryContour[] {
  const frame: GeometryFrame = {
    x: originX + source.x,
    y: originY + source.y,
    width: source.w,
    height: source.h,
    rotation: source.rotation ?? 0,
    shear: source.shear ?? 0,
    flipH: source.flipH === true,
    flipV: source.flipV === true,
  };
  switch (source.type) {
    case "boolean": {
      const nested = foldSources(kernel, source.booleanSources ?? [], readOperation(source.booleanOperation), frame.x, frame.y);
      return transformContours(nested, frame);
    }
    case "rect":
      return kernel.outlineFromAnchors(kernel.anchorsToPage(kernel.shapeAnchors("rect", source.w, source.h, cornerRadiiOf(source.cornerRadius, source.w, source.h)), frame));
    case "ellipse":
      return kernel.outlineFromAnchors(kernel.anchorsToPage(kernel.shapeAnchors("ellipse", source.w, source.h), frame));
    case "path": {
      const anchors = sourceAnchors(source.points ?? []);
      return kernel.outlineFromAnchors(kernel.anchorsToPage(anchors, { ...frame, baseWidth: source.baseWidth ?? 0, baseHeight: source.baseHeight ?? 0 }));
    }
  }
  return [];
}

function foldSources(kernel: GeometryKernel, sources: readonly BooleanSourceRecord[], operation: BooleanOperation, originX: number, originY: number): GeometryContour[] {
  let result: GeometryContour[] | null = null;
  for (const source of sources) {
    const contours = sourceContours(kernel, source, originX, originY);
    result = result === null ? contours : kernel.polygonBoolean(result, contours, operation);
  }
  return result ?? [];
}

/** The boolean node's contours in page space, cached per sources list and operation. */
export function booleanNodeOutline(kernel: GeometryKernel, node: BooleanNodeRecord): GeometryContour[] {
  const operation = readOperation(node.operation);
  const key = `${operation}@${node.x},${node.y}`;
  let byKey = cache.get(node.sources);
  const hit = byKey?.get(key);
  if (hit) return hit;
  const contours = foldSources(kernel, node.sources, operation, node.x, node.y);
  if (!byKey) {
    byKey = new Map();
    cache.set(node.sources, byKey);
  }
  byKey.set(key, contours);
  return contours;
}
