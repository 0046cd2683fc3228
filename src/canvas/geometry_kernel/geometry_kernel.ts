// Typed calls into the C++ geometry kernels (engine/geometry/, exported flat by
// engine/wasm/geometry_exports.cpp). Records go in as the document holds them
// (anchors with [dx, dy] handles, contours of {x, y}), cross as Float64Array and
// Int32Array copies, and come back as fresh records. Every rule lives in the
// kernels; this module only marshals and names the outcomes.

import { loadEngine, type GeometryAbi, type LoadEngineOptions } from "../../base/wasm/engine_loader";
import type { PenAnchor } from "../nodes";

export interface GeometryPoint {
  x: number;
  y: number;
}

/** The stored form of a pen anchor: handles are offsets from the anchor, or null. */
export type GeometryAnchor = PenAnchor;

export type GeometryContour = GeometryPoint[];

export type BooleanOperation = "union" | "subtract" | "intersect" | "exclude";
export const BOOLEAN_OPERATIONS: readonly BooleanOperation[] = ["union", "subtract", "intersect", "exclude"];

/** The box, base size and transform that place a node's anchors on the page. */
export interface GeometryFrame {
  x: number;
  y: number;
  width: number;
  height: number;
  baseWidth?: number;
  baseHeight?: number;
  rotation?: number;
  shear?: number;
  flipH?: boolean;
  flipV?: boolean;
}

export type OffsetFailure = "OPEN_PATH" | "TOO_FEW_ANCHORS" | "INVALID_DISTANCE" | "FOLDED" | "NOT_PATH" | "TRANSFORMED";
export type OffsetResult = { ok: true; anchors: GeometryAnchor[] } | { ok: false; error: OffsetFailure };

export type StrokeCap = "butt" | "square" | "round";
export type StrokeJoin = "miter" | "round" | "bevel";
export type StrokeAlign = "center" | "inside" | "outside";
export type WidthProfile = "uniform" | "taperIn" | "taperOut" | "taperBoth" | "oval";

export interface StrokeStyle {
  width: number;
  cap?: StrokeCap;
  join?: StrokeJoin;
  align?: StrokeAlign;
  miterLimit?: number;
  profile?: WidthProfile;
}

/** An expanded stroke in page space; `evenOdd` when the anchors are the outline's own corners. */
export interface ExpandedStroke {
  anchors: GeometryAnchor[];
  evenOdd: boolean;
}

export interface CornerRadii {
  topLeft: number;
  topRight: number;
  bottomRight: number;
  bottomLeft: number;
}

export interface CurveBox {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

export interface NearestPathPoint {
  /** Index of the segment's first anchor. */
  segment: number;
  t: number;
  x: number;
  y: number;
  distance: number;
}

const ANCHOR_STRIDE = 7;
const FLAG_IN = 1;
const FLAG_OUT = 2;
const FLAG_CLOSE = 4;
const FLAG_MOVE_TO = 8;

const STATUS_OK = 0;
const STATUS_NOTHING = 20;
const OFFSET_FAILURES: Record<number, OffsetFailure> = {
  11: "OPEN_PATH",
  12: "TOO_FEW_ANCHORS",
  13: "INVALID_DISTANCE",
  14: "FOLDED",
  15: "NOT_PATH",
  16: "TRANSFORMED",
};
const STATUS_TEXTS: Record<number, string> = {
  1: "the input is malformed (a length, a flag or a number that is not finite)",
  2: "the input is too large for the engine (too many anchors, points, contours or crossings)",
};

const CAPS: Record<StrokeCap, number> = { butt: 0, square: 1, round: 2 };
const JOINS: Record<StrokeJoin, number> = { miter: 0, round: 1, bevel: 2 };
const ALIGNS: Record<StrokeAlign, number> = { center: 0, inside: 1, outside: 2 };
const PROFILES: Record<WidthProfile, number> = { uniform: 0, taperIn: 1, taperOut: 2, taperBoth: 3, oval: 3 };

/** Anchors as the kernels' flat records: x, y, in x, in y, out x, out y, flags. */
export function anchorsToFlat(anchors: readonly GeometryAnchor[]): Float64Array<ArrayBuffer> {
  const flat = new Float64Array(anchors.length * ANCHOR_STRIDE);
  anchors.forEach((a, i) => {
    const o = i * ANCHOR_STRIDE;
    flat[o] = a.x;
    flat[o + 1] = a.y;
    if (a.in) {
      flat[o + 2] = a.in[0];
      flat[o + 3] = a.in[1];
    }
    if (a.out) {
      flat[o + 4] = a.out[0];
      flat[o + 5] = a.out[1];
    }
    flat[o + 6] = (a.in ? FLAG_IN : 0) | (a.out ? FLAG_OUT : 0) | (a.close ? FLAG_CLOSE : 0) | (a.moveTo ? FLAG_MOVE_TO : 0);
  });
  return flat;
}

export function anchorsFromFlat(flat: Float64Array, count = flat.length / ANCHOR_STRIDE): GeometryAnchor[] {
  const anchors: GeometryAnchor[] = [];
  for (let i = 0; i < count; i++) {
    const o = i * ANCHOR_STRIDE;
    const flags = flat[o + 6]!;
    const anchor: GeometryAnchor = {
      x: flat[o]!,
      y: flat[o + 1]!,
      in: flags & FLAG_IN ? [flat[o + 2]!, flat[o + 3]!] : null,
      out: flags & FLAG_OUT ? [flat[o + 4]!, flat[o + 5]!] : null,
    };
    if (flags & FLAG_CLOSE) anchor.close = true;
    if (flags & FLAG_MOVE_TO) anchor.moveTo = true;
    anchors.push(anchor);
  }
  return anchors;
}

export function contoursToFlat(contours: readonly GeometryContour[]): { points: Float64Array<ArrayBuffer>; counts: Int32Array<ArrayBuffer> } {
  const total = contours.reduce((sum, c) => sum + c.length, 0);
  const points = new Float64Array(total * 2);
  const counts = new Int32Array(contours.length);
  let k = 0;
  contours.forEach((c, i) => {
    counts[i] = c.length;
    for (const p of c) {
      points[k++] = p.x;
      points[k++] = p.y;
    }
  });
  return { points, counts };
}

export function contoursFromFlat(points: Float64Array, counts: Int32Array): GeometryContour[] {
  const contours: GeometryContour[] = [];
  let k = 0;
  for (const count of counts) {
    const contour: GeometryContour = [];
    for (let i = 0; i < count; i++, k += 2) contour.push({ x: points[k]!, y: points[k + 1]! });
    contours.push(contour);
  }
  return contours;
}

export function frameToFlat(f: GeometryFrame): Float64Array<ArrayBuffer> {
  return Float64Array.of(
    f.x, f.y, f.width, f.height, f.baseWidth ?? 0, f.baseHeight ?? 0,
    f.rotation ?? 0, f.shear ?? 0, f.flipH ? 1 : 0, f.flipV ? 1 : 0,
  );
}

function styleToFlat(s: StrokeStyle): Float64Array<ArrayBuffer> {
  return Float64Array.of(
    s.width, CAPS[s.cap ?? "butt"] ?? 0, JOINS[s.join ?? "miter"] ?? 0, ALIGNS[s.align ?? "center"] ?? 0,
    s.miterLimit ?? 4, PROFILES[s.profile ?? "uniform"] ?? 0,
  );
}

function radiiToFlat(r: CornerRadii | undefined): Float64Array<ArrayBuffer> {
  return Float64Array.of(r?.topLeft ?? 0, r?.topRight ?? 0, r?.bottomRight ?? 0, r?.bottomLeft ?? 0);
}

/** A layer mask's box relative to the node's top-left corner. */
export interface MaskBox {
  dx: number;
  dy: number;
  width: number;
  height: number;
}

/** A path stored in a new box: its anchors, the node's new frame and, when one was given, its moved mask box. */
export interface RebasedPath {
  anchors: GeometryAnchor[];
  frame: Required<GeometryFrame>;
  maskBox?: MaskBox;
}

const FRAME_LENGTH = 10;

// The answer of a rebase or framed join: the anchors (as many as the one int
// says), the frame and, when one was passed, the mask box.
function rebasedFromFlat(answer: RawAnswer): RebasedPath {
  const count = answer.ints[0]!;
  const f = answer.doubles.subarray(count * ANCHOR_STRIDE);
  const result: RebasedPath = {
    anchors: anchorsFromFlat(answer.doubles, count),
    frame: {
      x: f[0]!, y: f[1]!, width: f[2]!, height: f[3]!, baseWidth: f[4]!, baseHeight: f[5]!,
      rotation: f[6]!, shear: f[7]!, flipH: f[8] === 1, flipV: f[9] === 1,
    },
  };
  if (f.length >= FRAME_LENGTH + 4) result.maskBox = { dx: f[10]!, dy: f[11]!, width: f[12]!, height: f[13]! };
  return result;
}

/** What one call left in the kernels' result buffers, copied out. */
export interface RawAnswer {
  status: number;
  doubles: Float64Array<ArrayBuffer>;
  ints: Int32Array<ArrayBuffer>;
}

type Argument = Float64Array<ArrayBuffer> | Int32Array<ArrayBuffer>;

export class GeometryKernel {
  constructor(private readonly abi: GeometryAbi) {}

  /**
   * Copies the arguments into the module, runs `call` with their pointers and
   * lengths (in elements) and copies the answer out; blocks are always freed.
   */
  raw(args: readonly Argument[], call: (abi: GeometryAbi, pointers: number[]) => number): RawAnswer {
    const pointers: number[] = [];
    try {
      for (const arg of args) {
        const pointer = arg.byteLength === 0 ? 0 : this.abi.alloc(arg.byteLength);
        if (pointer === 0 && arg.byteLength !== 0) throw new Error(`geometry: the engine could not allocate ${arg.byteLength} bytes`);
        pointers.push(pointer);
        // A fresh view per argument: allocation may have grown (and detached) the buffer.
        if (arg.byteLength !== 0) new Uint8Array(this.abi.memory(), pointer, arg.byteLength).set(new Uint8Array(arg.buffer, arg.byteOffset, arg.byteLength));
      }
      const status = call(this.abi, pointers);
      const memory = this.abi.memory();
      const nd = this.abi.qel_geometry_result_double_count();
      const ni = this.abi.qel_geometry_result_int_count();
      const doubles = nd === 0 ? new Float64Array(0) : new Float64Array(memory, this.abi.qel_geometry_result_doubles(), nd).slice();
      const ints = ni === 0 ? new Int32Array(0) : new Int32Array(memory, this.abi.qel_geometry_result_ints(), ni).slice();
      return { status, doubles, ints };
    } finally {
      for (const pointer of pointers) if (pointer !== 0) this.abi.free(pointer);
    }
  }

  private checked(operation: string, answer: RawAnswer): RawAnswer {
    if (answer.status !== STATUS_OK && answer.status !== STATUS_NOTHING) {
      throw new Error(`${operation}: ${STATUS_TEXTS[answer.status] ?? `failed with status ${answer.status}`}`);
    }
    return answer;
  }

  private anchorsCall(operation: string, args: readonly Argument[], call: (abi: GeometryAbi, p: number[]) => number): GeometryAnchor[] | null {
    const answer = this.checked(operation, this.raw(args, call));
    return answer.status === STATUS_NOTHING ? null : anchorsFromFlat(answer.doubles);
  }

  polygonBoolean(a: readonly GeometryContour[], b: readonly GeometryContour[], operation: BooleanOperation): GeometryContour[] {
    const op = BOOLEAN_OPERATIONS.indexOf(operation);
    if (op < 0) throw new RangeError(`polygon boolean: unknown operation "${String(operation)}"`);
    const fa = contoursToFlat(a);
    const fb = contoursToFlat(b);
    const answer = this.checked(
      "polygon boolean",
      this.raw([fa.points, fa.counts, fb.points, fb.counts], (abi, p) =>
        abi.qel_geometry_polygon_boolean(p[0]!, fa.points.length, p[1]!, fa.counts.length, p[2]!, fb.points.length, p[3]!, fb.counts.length, op),
      ),
    );
    return contoursFromFlat(answer.doubles, answer.ints);
  }

  /** Contours for booleans from anchors already in page space. */
  outlineFromAnchors(pageAnchors: readonly GeometryAnchor[]): GeometryContour[] {
    const flat = anchorsToFlat(pageAnchors);
    const answer = this.checked("outline", this.raw([flat], (abi, p) => abi.qel_geometry_outline_from_anchors(p[0]!, flat.length)));
    return contoursFromFlat(answer.doubles, answer.ints);
  }

  /** Smooth pen anchors from contours (or, with `smooth` false, their corners as they are). */
  contoursToAnchors(contours: readonly GeometryContour[], smooth = true): GeometryAnchor[] {
    const f = contoursToFlat(contours);
    return this.anchorsCall("contours to anchors", [f.points, f.counts], (abi, p) =>
      abi.qel_geometry_contours_to_anchors(p[0]!, f.points.length, p[1]!, f.counts.length, smooth ? 1 : 0),
    ) ?? [];
  }

  /** Outset (positive) or inset (negative) of a node's stored anchors, in its scaled local space. */
  offsetPath(anchors: readonly GeometryAnchor[], frame: GeometryFrame, distance: number): OffsetResult {
    const flat = anchorsToFlat(anchors);
    const answer = this.raw([flat, frameToFlat(frame)], (abi, p) => abi.qel_geometry_offset_path(p[0]!, flat.length, p[1]!, distance));
    const failure = OFFSET_FAILURES[answer.status];
    if (failure) return { ok: false, error: failure };
    return { ok: true, anchors: anchorsFromFlat(this.checked("offset", answer).doubles) };
  }

  /** A stroke along page-space anchors as a filled outline. */
  expandPath(pageAnchors: readonly GeometryAnchor[], closed: boolean, style: StrokeStyle): ExpandedStroke {
    const flat = anchorsToFlat(pageAnchors);
    const answer = this.checked(
      "expand stroke",
      this.raw([flat, styleToFlat(style)], (abi, p) => abi.qel_geometry_expand_path(p[0]!, flat.length, closed ? 1 : 0, p[1]!)),
    );
    return { anchors: anchorsFromFlat(answer.doubles), evenOdd: answer.ints[0] === 1 };
  }

  /** A rectangle's or ellipse's stroke from grown and shrunk boxes, in page space. */
  expandBox(shape: "rect" | "ellipse", frame: GeometryFrame, radii: CornerRadii | undefined, style: StrokeStyle): ExpandedStroke {
    const answer = this.checked(
      "expand stroke",
      this.raw([frameToFlat(frame), radiiToFlat(radii), styleToFlat(style)], (abi, p) =>
        abi.qel_geometry_expand_box(shape === "ellipse" ? 1 : 0, p[0]!, p[1]!, p[2]!),
      ),
    );
    return { anchors: anchorsFromFlat(answer.doubles), evenOdd: answer.ints[0] === 1 };
  }

  /** Convert to path: the anchors of a rectangle (with per-corner radii) or an ellipse in its own box. */
  shapeAnchors(shape: "rect" | "ellipse", width: number, height: number, radii?: CornerRadii): GeometryAnchor[] {
    return this.anchorsCall("shape anchors", [radiiToFlat(radii)], (abi, p) =>
      abi.qel_geometry_shape_anchors(shape === "ellipse" ? 1 : 0, width, height, p[0]!),
    ) ?? [];
  }

  /** The exact bounding box of the curves, or null for no anchors. */
  pathBounds(anchors: readonly GeometryAnchor[]): CurveBox | null {
    const flat = anchorsToFlat(anchors);
    const answer = this.checked("path bounds", this.raw([flat], (abi, p) => abi.qel_geometry_path_bounds(p[0]!, flat.length)));
    if (answer.status === STATUS_NOTHING) return null;
    const [minX, minY, maxX, maxY] = answer.doubles;
    return { minX: minX!, minY: minY!, maxX: maxX!, maxY: maxY! };
  }

  /** Splits the segment a → b at t: the two ends with new facing handles and the new anchor. */
  splitSegment(a: GeometryAnchor, b: GeometryAnchor, t: number): [GeometryAnchor, GeometryAnchor, GeometryAnchor] {
    const flat = anchorsToFlat([a, b]);
    const out = this.anchorsCall("split segment", [flat], (abi, p) => abi.qel_geometry_split_segment(p[0]!, t));
    if (!out || out.length !== 3) throw new Error("split segment: no answer");
    return [out[0]!, out[1]!, out[2]!];
  }

  nearestOnPath(anchors: readonly GeometryAnchor[], point: GeometryPoint): NearestPathPoint | null {
    const flat = anchorsToFlat(anchors);
    const answer = this.checked("nearest point", this.raw([flat], (abi, p) => abi.qel_geometry_nearest_on_path(p[0]!, flat.length, point.x, point.y)));
    if (answer.status === STATUS_NOTHING) return null;
    const [segment, t, x, y, distance] = answer.doubles;
    return { segment: segment!, t: t!, x: x!, y: y!, distance: distance! };
  }

  /** Bends a → b through `point` at t; null when t is too close to an end. */
  bendSegment(a: GeometryAnchor, b: GeometryAnchor, t: number, point: GeometryPoint): [GeometryAnchor, GeometryAnchor] | null {
    const out = this.anchorsCall("bend", [anchorsToFlat([a, b])], (abi, p) => abi.qel_geometry_bend_segment(p[0]!, t, point.x, point.y));
    return out ? [out[0]!, out[1]!] : null;
  }

  curvatureHandles(anchors: readonly GeometryAnchor[], closed: boolean, tension: number): GeometryAnchor[] {
    const flat = anchorsToFlat(anchors);
    return this.anchorsCall("curvature handles", [flat], (abi, p) => abi.qel_geometry_curvature_handles(p[0]!, flat.length, closed ? 1 : 0, tension)) ?? [];
  }

  /** Auto-smooth of the given anchors (by default the path's own choice); null when nothing applies. */
  smoothPath(anchors: readonly GeometryAnchor[], indices: readonly number[] = []): GeometryAnchor[] | null {
    const flat = anchorsToFlat(anchors);
    const which = Int32Array.from(indices);
    return this.anchorsCall("smooth", [flat, which], (abi, p) => abi.qel_geometry_smooth_path(p[0]!, flat.length, p[1]!, which.length));
  }

  /** Douglas–Peucker over the anchors; null when nothing would be removed. */
  simplifyAnchors(anchors: readonly GeometryAnchor[], tolerance = 1): GeometryAnchor[] | null {
    const flat = anchorsToFlat(anchors);
    return this.anchorsCall("simplify", [flat], (abi, p) => abi.qel_geometry_simplify_anchors(p[0]!, flat.length, tolerance));
  }

  /**
   * Anchors relative to their new exact box and the node's new frame (base size =
   * size); a layer mask box, when given, comes back moved with the origin.
   */
  rebaseAnchors(anchors: readonly GeometryAnchor[], frame: GeometryFrame, grow: number, maskBox?: MaskBox): RebasedPath | null {
    const flat = anchorsToFlat(anchors);
    const mask = maskBox ? Float64Array.of(maskBox.dx, maskBox.dy, maskBox.width, maskBox.height) : new Float64Array(0);
    const answer = this.checked("rebase", this.raw([flat, frameToFlat(frame), mask], (abi, p) => abi.qel_geometry_rebase_anchors(p[0]!, flat.length, p[1]!, grow, p[2]!)));
    return answer.status === STATUS_NOTHING ? null : rebasedFromFlat(answer);
  }

  /**
   * Joins stored paths (each with the frame of its node) on the page and stores
   * the result in the first path's frame, which keeps its rotation, shear and
   * flips; null when no path has anchors.
   */
  joinFramedPaths(paths: readonly { anchors: readonly GeometryAnchor[]; frame: GeometryFrame }[], grow: number): RebasedPath | null {
    const flat = anchorsToFlat(paths.flatMap((p) => p.anchors));
    const counts = Int32Array.from(paths, (p) => p.anchors.length);
    const frames = new Float64Array(paths.length * FRAME_LENGTH);
    paths.forEach((p, i) => frames.set(frameToFlat(p.frame), i * FRAME_LENGTH));
    const answer = this.checked("join", this.raw([flat, counts, frames], (abi, p) =>
      abi.qel_geometry_join_framed_paths(p[0]!, flat.length, p[1]!, counts.length, p[2]!, grow),
    ));
    return answer.status === STATUS_NOTHING ? null : rebasedFromFlat(answer);
  }

  /** The anchors in reverse order with `in` and `out` swapped; a closed path stays closed. */
  reverseAnchors(anchors: readonly GeometryAnchor[]): GeometryAnchor[] {
    const flat = anchorsToFlat(anchors);
    return this.anchorsCall("reverse", [flat], (abi, p) => abi.qel_geometry_reverse_anchors(p[0]!, flat.length)) ?? [];
  }

  /** A polygon's, star's, line's or arrow's points as anchors without handles; the last closes when `closed`. */
  polylineAnchors(points: readonly GeometryPoint[], closed: boolean): GeometryAnchor[] {
    const flat = new Float64Array(points.length * 2);
    points.forEach((p, i) => {
      flat[2 * i] = p.x;
      flat[2 * i + 1] = p.y;
    });
    return this.anchorsCall("polyline anchors", [flat], (abi, p) => abi.qel_geometry_polyline_anchors(p[0]!, flat.length, closed ? 1 : 0)) ?? [];
  }

  /** Joins two open page-space paths end to start, merging ends at most 2 apart. */
  joinPaths(first: readonly GeometryAnchor[], second: readonly GeometryAnchor[]): GeometryAnchor[] {
    const a = anchorsToFlat(first);
    const b = anchorsToFlat(second);
    return this.anchorsCall("join", [a, b], (abi, p) => abi.qel_geometry_join_paths(p[0]!, a.length, p[1]!, b.length)) ?? [];
  }

  /** Joins two or more open page-space paths, the closest pair first, until one remains. */
  joinManyPaths(paths: readonly (readonly GeometryAnchor[])[]): GeometryAnchor[] {
    const flat = anchorsToFlat(paths.flat());
    const counts = Int32Array.from(paths, (p) => p.length);
    return this.anchorsCall("join", [flat, counts], (abi, p) => abi.qel_geometry_join_many(p[0]!, flat.length, p[1]!, counts.length)) ?? [];
  }

  /** Stored anchors scaled by the base size and placed on the page by the frame. */
  anchorsToPage(anchors: readonly GeometryAnchor[], frame: GeometryFrame): GeometryAnchor[] {
    const flat = anchorsToFlat(anchors);
    return this.anchorsCall("page anchors", [flat, frameToFlat(frame)], (abi, p) => abi.qel_geometry_anchors_to_page(p[0]!, flat.length, p[1]!)) ?? [];
  }
}

/** Loads the engine (once) and returns its geometry. */
export async function loadGeometryKernel(options: LoadEngineOptions = {}): Promise<GeometryKernel> {
  return new GeometryKernel((await loadEngine(options)).geometry);
}
