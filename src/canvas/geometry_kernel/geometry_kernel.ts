// Typed calls into the C++ geometry kernels (engine/geometry/, exported flat by
// engine/wasm/geometry_exports.cpp). Records go in as the document holds them
// (anchors with [dx, dy] handles, contours of {x, y}) and come back as fresh
// records. Anchors are written straight into blocks of the module's memory kept
// between calls and answers are read where the kernels left them, so a pointer
// move on a long path copies each anchor once each way and allocates no typed
// arrays. Every rule lives in the kernels; this module only marshals and names
// the outcomes.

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
const FRAME_LENGTH = 10;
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
  writeAnchors(anchors, flat);
  return flat;
}

/** Writes the flat records of `anchors` from the start of `flat`, which holds at least as many. */
function writeAnchors(anchors: readonly GeometryAnchor[], flat: Float64Array): void {
  for (let i = 0, o = 0; i < anchors.length; i++, o += ANCHOR_STRIDE) {
    const a = anchors[i]!;
    flat[o] = a.x;
    flat[o + 1] = a.y;
    const { in: handleIn, out: handleOut } = a;
    flat[o + 2] = handleIn ? handleIn[0] : 0;
    flat[o + 3] = handleIn ? handleIn[1] : 0;
    flat[o + 4] = handleOut ? handleOut[0] : 0;
    flat[o + 5] = handleOut ? handleOut[1] : 0;
    flat[o + 6] = (handleIn ? FLAG_IN : 0) | (handleOut ? FLAG_OUT : 0) | (a.close ? FLAG_CLOSE : 0) | (a.moveTo ? FLAG_MOVE_TO : 0);
  }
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
  return writeFrame(f, new Float64Array(FRAME_LENGTH));
}

function writeFrame<T extends Float64Array>(f: GeometryFrame, into: T): T {
  into[0] = f.x;
  into[1] = f.y;
  into[2] = f.width;
  into[3] = f.height;
  into[4] = f.baseWidth ?? 0;
  into[5] = f.baseHeight ?? 0;
  into[6] = f.rotation ?? 0;
  into[7] = f.shear ?? 0;
  into[8] = f.flipH ? 1 : 0;
  into[9] = f.flipV ? 1 : 0;
  return into;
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

// The answer of a rebase or framed join: the anchors (as many as the one int
// says), the frame and, when one was passed, the mask box.
function rebasedFromFlat(answer: AnswerView): RebasedPath {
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

/**
 * A call's answer as views of the module's memory where the kernels left it:
 * valid until the next call into the module, so it is read at once.
 */
interface AnswerView {
  status: number;
  doubles: Float64Array;
  ints: Int32Array;
}

/** Anchors written straight into the module's memory, without a flat copy of their own. */
interface AnchorArgument {
  readonly anchors: readonly GeometryAnchor[];
}

type Argument = Float64Array<ArrayBuffer> | Int32Array<ArrayBuffer> | AnchorArgument;

const anchorArg = (anchors: readonly GeometryAnchor[]): AnchorArgument => ({ anchors });
const flatLength = (anchors: readonly GeometryAnchor[]): number => anchors.length * ANCHOR_STRIDE;
const byteLengthOf = (arg: Argument): number => ("anchors" in arg ? flatLength(arg.anchors) * Float64Array.BYTES_PER_ELEMENT : arg.byteLength);
const NO_DOUBLES = new Float64Array(0);
const NO_INTS = new Int32Array(0);

/** A block of the module's memory kept for one argument position. */
interface Block {
  pointer: number;
  bytes: number;
}

export class GeometryKernel {
  /** One block per argument position, kept between calls and grown when an argument outgrows it. */
  private readonly blocks: Block[] = [];
  private readonly frameScratch = new Float64Array(FRAME_LENGTH);
  private readonly maskScratch = new Float64Array(4);
  private readonly boundsScratch = new Float64Array(4);

  constructor(private readonly abi: GeometryAbi) {}

  /** The block of argument position `index`, at least `bytes` long (twice what was asked when it grows, so a growing path reallocates rarely). */
  private block(index: number, bytes: number): number {
    const kept = this.blocks[index];
    if (kept && kept.bytes >= bytes) return kept.pointer;
    if (kept) this.abi.free(kept.pointer);
    const size = Math.max(bytes, (kept?.bytes ?? 0) * 2, 256);
    const pointer = this.abi.alloc(size);
    if (pointer === 0) {
      this.blocks[index] = { pointer: 0, bytes: 0 };
      throw new Error(`geometry: the engine could not allocate ${size} bytes`);
    }
    this.blocks[index] = { pointer, bytes: size };
    return pointer;
  }

  /** Writes the arguments into their blocks, runs `call` with their pointers and lengths (in elements) and hands `read` the answer's views. */
  private answer<T>(args: readonly Argument[], call: (abi: GeometryAbi, pointers: number[]) => number, read: (answer: AnswerView) => T): T {
    const pointers: number[] = [];
    for (let i = 0; i < args.length; i++) {
      const arg = args[i]!;
      const bytes = byteLengthOf(arg);
      const pointer = bytes === 0 ? 0 : this.block(i, bytes);
      pointers.push(pointer);
      if (bytes === 0) continue;
      // A fresh view per argument: growing a block may have grown (and detached) the buffer.
      if ("anchors" in arg) writeAnchors(arg.anchors, new Float64Array(this.abi.memory(), pointer, bytes / Float64Array.BYTES_PER_ELEMENT));
      else new Uint8Array(this.abi.memory(), pointer, bytes).set(new Uint8Array(arg.buffer, arg.byteOffset, bytes));
    }
    const status = call(this.abi, pointers);
    const memory = this.abi.memory();
    const nd = this.abi.qel_geometry_result_double_count();
    const ni = this.abi.qel_geometry_result_int_count();
    const doubles = nd === 0 ? NO_DOUBLES : new Float64Array(memory, this.abi.qel_geometry_result_doubles(), nd);
    const ints = ni === 0 ? NO_INTS : new Int32Array(memory, this.abi.qel_geometry_result_ints(), ni);
    return read({ status, doubles, ints });
  }

  /** Runs `call` on the arguments and copies the answer out. */
  raw(args: readonly Argument[], call: (abi: GeometryAbi, pointers: number[]) => number): RawAnswer {
    return this.answer(args, call, (a) => ({ status: a.status, doubles: a.doubles.slice(), ints: a.ints.slice() }));
  }

  private checked<T extends AnswerView>(operation: string, answer: T): T {
    if (answer.status !== STATUS_OK && answer.status !== STATUS_NOTHING) {
      throw new Error(`${operation}: ${STATUS_TEXTS[answer.status] ?? `failed with status ${answer.status}`}`);
    }
    return answer;
  }

  /** A checked call whose answer `read` decodes in place. */
  private decoded<T>(operation: string, args: readonly Argument[], call: (abi: GeometryAbi, p: number[]) => number, read: (answer: AnswerView) => T): T {
    return this.answer(args, call, (a) => read(this.checked(operation, a)));
  }

  private anchorsCall(operation: string, args: readonly Argument[], call: (abi: GeometryAbi, p: number[]) => number): GeometryAnchor[] | null {
    return this.decoded(operation, args, call, (a) => (a.status === STATUS_NOTHING ? null : anchorsFromFlat(a.doubles)));
  }

  polygonBoolean(a: readonly GeometryContour[], b: readonly GeometryContour[], operation: BooleanOperation): GeometryContour[] {
    const op = BOOLEAN_OPERATIONS.indexOf(operation);
    if (op < 0) throw new RangeError(`polygon boolean: unknown operation "${String(operation)}"`);
    const fa = contoursToFlat(a);
    const fb = contoursToFlat(b);
    return this.decoded(
      "polygon boolean",
      [fa.points, fa.counts, fb.points, fb.counts],
      (abi, p) => abi.qel_geometry_polygon_boolean(p[0]!, fa.points.length, p[1]!, fa.counts.length, p[2]!, fb.points.length, p[3]!, fb.counts.length, op),
      (answer) => contoursFromFlat(answer.doubles, answer.ints),
    );
  }

  /** Contours for booleans from anchors already in page space. */
  outlineFromAnchors(pageAnchors: readonly GeometryAnchor[]): GeometryContour[] {
    const n = flatLength(pageAnchors);
    return this.decoded("outline", [anchorArg(pageAnchors)], (abi, p) => abi.qel_geometry_outline_from_anchors(p[0]!, n), (answer) => contoursFromFlat(answer.doubles, answer.ints));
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
    const n = flatLength(anchors);
    return this.answer([anchorArg(anchors), writeFrame(frame, this.frameScratch)], (abi, p) => abi.qel_geometry_offset_path(p[0]!, n, p[1]!, distance), (answer): OffsetResult => {
      const failure = OFFSET_FAILURES[answer.status];
      if (failure) return { ok: false, error: failure };
      return { ok: true, anchors: anchorsFromFlat(this.checked("offset", answer).doubles) };
    });
  }

  /** A stroke along page-space anchors as a filled outline. */
  expandPath(pageAnchors: readonly GeometryAnchor[], closed: boolean, style: StrokeStyle): ExpandedStroke {
    const n = flatLength(pageAnchors);
    return this.decoded(
      "expand stroke",
      [anchorArg(pageAnchors), styleToFlat(style)],
      (abi, p) => abi.qel_geometry_expand_path(p[0]!, n, closed ? 1 : 0, p[1]!),
      (answer) => ({ anchors: anchorsFromFlat(answer.doubles), evenOdd: answer.ints[0] === 1 }),
    );
  }

  /** A rectangle's or ellipse's stroke from grown and shrunk boxes, in page space. */
  expandBox(shape: "rect" | "ellipse", frame: GeometryFrame, radii: CornerRadii | undefined, style: StrokeStyle): ExpandedStroke {
    return this.decoded(
      "expand stroke",
      [writeFrame(frame, this.frameScratch), radiiToFlat(radii), styleToFlat(style)],
      (abi, p) => abi.qel_geometry_expand_box(shape === "ellipse" ? 1 : 0, p[0]!, p[1]!, p[2]!),
      (answer) => ({ anchors: anchorsFromFlat(answer.doubles), evenOdd: answer.ints[0] === 1 }),
    );
  }

  /** Convert to path: the anchors of a rectangle (with per-corner radii) or an ellipse in its own box. */
  shapeAnchors(shape: "rect" | "ellipse", width: number, height: number, radii?: CornerRadii): GeometryAnchor[] {
    return this.anchorsCall("shape anchors", [radiiToFlat(radii)], (abi, p) =>
      abi.qel_geometry_shape_anchors(shape === "ellipse" ? 1 : 0, width, height, p[0]!),
    ) ?? [];
  }

  /** The exact bounding box of the curves, or null for no anchors. */
  pathBounds(anchors: readonly GeometryAnchor[]): CurveBox | null {
    const box = this.pathBoundsInto(anchors, this.boundsScratch);
    return box && { minX: box[0]!, minY: box[1]!, maxX: box[2]!, maxY: box[3]! };
  }

  /** The exact bounding box of the curves as min x, min y, max x, max y written into `into`; null for no anchors. */
  pathBoundsInto(anchors: readonly GeometryAnchor[], into: Float64Array): Float64Array | null {
    const n = flatLength(anchors);
    return this.decoded("path bounds", [anchorArg(anchors)], (abi, p) => abi.qel_geometry_path_bounds(p[0]!, n), (answer) => {
      if (answer.status === STATUS_NOTHING) return null;
      into.set(answer.doubles.subarray(0, 4));
      return into;
    });
  }

  /** Splits the segment a → b at t: the two ends with new facing handles and the new anchor. */
  splitSegment(a: GeometryAnchor, b: GeometryAnchor, t: number): [GeometryAnchor, GeometryAnchor, GeometryAnchor] {
    const out = this.anchorsCall("split segment", [anchorArg([a, b])], (abi, p) => abi.qel_geometry_split_segment(p[0]!, t));
    if (!out || out.length !== 3) throw new Error("split segment: no answer");
    return [out[0]!, out[1]!, out[2]!];
  }

  nearestOnPath(anchors: readonly GeometryAnchor[], point: GeometryPoint): NearestPathPoint | null {
    const n = flatLength(anchors);
    return this.decoded("nearest point", [anchorArg(anchors)], (abi, p) => abi.qel_geometry_nearest_on_path(p[0]!, n, point.x, point.y), (answer) => {
      if (answer.status === STATUS_NOTHING) return null;
      const [segment, t, x, y, distance] = answer.doubles;
      return { segment: segment!, t: t!, x: x!, y: y!, distance: distance! };
    });
  }

  /** Bends a → b through `point` at t; null when t is too close to an end. */
  bendSegment(a: GeometryAnchor, b: GeometryAnchor, t: number, point: GeometryPoint): [GeometryAnchor, GeometryAnchor] | null {
    const out = this.anchorsCall("bend", [anchorArg([a, b])], (abi, p) => abi.qel_geometry_bend_segment(p[0]!, t, point.x, point.y));
    return out ? [out[0]!, out[1]!] : null;
  }

  curvatureHandles(anchors: readonly GeometryAnchor[], closed: boolean, tension: number): GeometryAnchor[] {
    const n = flatLength(anchors);
    return this.anchorsCall("curvature handles", [anchorArg(anchors)], (abi, p) => abi.qel_geometry_curvature_handles(p[0]!, n, closed ? 1 : 0, tension)) ?? [];
  }

  /** Auto-smooth of the given anchors (by default the path's own choice); null when nothing applies. */
  smoothPath(anchors: readonly GeometryAnchor[], indices: readonly number[] = []): GeometryAnchor[] | null {
    const n = flatLength(anchors);
    const which = Int32Array.from(indices);
    return this.anchorsCall("smooth", [anchorArg(anchors), which], (abi, p) => abi.qel_geometry_smooth_path(p[0]!, n, p[1]!, which.length));
  }

  /** Douglas–Peucker over the anchors; null when nothing would be removed. */
  simplifyAnchors(anchors: readonly GeometryAnchor[], tolerance = 1): GeometryAnchor[] | null {
    const n = flatLength(anchors);
    return this.anchorsCall("simplify", [anchorArg(anchors)], (abi, p) => abi.qel_geometry_simplify_anchors(p[0]!, n, tolerance));
  }

  /**
   * Anchors relative to their new exact box and the node's new frame (base size =
   * size); a layer mask box, when given, comes back moved with the origin.
   */
  rebaseAnchors(anchors: readonly GeometryAnchor[], frame: GeometryFrame, grow: number, maskBox?: MaskBox): RebasedPath | null {
    const n = flatLength(anchors);
    let mask: Float64Array<ArrayBuffer> = NO_DOUBLES;
    if (maskBox) {
      mask = this.maskScratch;
      mask[0] = maskBox.dx;
      mask[1] = maskBox.dy;
      mask[2] = maskBox.width;
      mask[3] = maskBox.height;
    }
    return this.decoded("rebase", [anchorArg(anchors), writeFrame(frame, this.frameScratch), mask], (abi, p) => abi.qel_geometry_rebase_anchors(p[0]!, n, p[1]!, grow, p[2]!), (answer) =>
      answer.status === STATUS_NOTHING ? null : rebasedFromFlat(answer),
    );
  }

  /**
   * Joins stored paths (each with the frame of its node) on the page and stores
   * the result in the first path's frame, which keeps its rotation, shear and
   * flips; null when no path has anchors.
   */
  joinFramedPaths(paths: readonly { anchors: readonly GeometryAnchor[]; frame: GeometryFrame }[], grow: number): RebasedPath | null {
    const all = paths.flatMap((p) => p.anchors);
    const n = flatLength(all);
    const counts = Int32Array.from(paths, (p) => p.anchors.length);
    const frames = new Float64Array(paths.length * FRAME_LENGTH);
    paths.forEach((p, i) => writeFrame(p.frame, frames.subarray(i * FRAME_LENGTH, (i + 1) * FRAME_LENGTH)));
    return this.decoded("join", [anchorArg(all), counts, frames], (abi, p) => abi.qel_geometry_join_framed_paths(p[0]!, n, p[1]!, counts.length, p[2]!, grow), (answer) =>
      answer.status === STATUS_NOTHING ? null : rebasedFromFlat(answer),
    );
  }

  /** The anchors in reverse order with `in` and `out` swapped; a closed path stays closed. */
  reverseAnchors(anchors: readonly GeometryAnchor[]): GeometryAnchor[] {
    const n = flatLength(anchors);
    return this.anchorsCall("reverse", [anchorArg(anchors)], (abi, p) => abi.qel_geometry_reverse_anchors(p[0]!, n)) ?? [];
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
    const a = flatLength(first);
    const b = flatLength(second);
    return this.anchorsCall("join", [anchorArg(first), anchorArg(second)], (abi, p) => abi.qel_geometry_join_paths(p[0]!, a, p[1]!, b)) ?? [];
  }

  /** Joins two or more open page-space paths, the closest pair first, until one remains. */
  joinManyPaths(paths: readonly (readonly GeometryAnchor[])[]): GeometryAnchor[] {
    const all = paths.flat();
    const n = flatLength(all);
    const counts = Int32Array.from(paths, (p) => p.length);
    return this.anchorsCall("join", [anchorArg(all), counts], (abi, p) => abi.qel_geometry_join_many(p[0]!, n, p[1]!, counts.length)) ?? [];
  }

  /** Stored anchors scaled by the base size and placed on the page by the frame. */
  anchorsToPage(anchors: readonly GeometryAnchor[], frame: GeometryFrame): GeometryAnchor[] {
    const n = flatLength(anchors);
    return this.anchorsCall("page anchors", [anchorArg(anchors), writeFrame(frame, this.frameScratch)], (abi, p) => abi.qel_geometry_anchors_to_page(p[0]!, n, p[1]!)) ?? [];
  }
}

/** Loads the engine (once) and returns its geometry. */
export async function loadGeometryKernel(options: LoadEngineOptions = {}): Promise<GeometryKernel> {
  return new GeometryKernel((await loadEngine(options)).geometry);
}
