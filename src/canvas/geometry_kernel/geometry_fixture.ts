// The cross-build identity fixture for the geometry kernels
// (engine/geometry/testdata/geometry_golden.json): every build, in every host,
// must answer each case with the digest it records. The native test
// (engine/geometry/geometry_golden_test.cpp) runs the same cases.

import type { GeometryKernel, RawAnswer } from "./geometry_kernel";

export interface GeometryGoldenCase {
  name: string;
  call: string;
  digest: string;
  [argument: string]: unknown;
}

export interface GeometryGolden {
  cases: GeometryGoldenCase[];
}

const f64 = (value: unknown) => Float64Array.from(value as number[]);
const i32 = (value: unknown) => Int32Array.from(value as number[]);
const num = (value: unknown) => value as number;

/** Runs one case through the kernel's C ABI exactly as the native test does. */
export function runGoldenCase(kernel: GeometryKernel, c: GeometryGoldenCase): RawAnswer {
  switch (c.call) {
    case "polygon_boolean": {
      const a = c.a as { points: number[]; counts: number[] };
      const b = c.b as { points: number[]; counts: number[] };
      const args = [f64(a.points), i32(a.counts), f64(b.points), i32(b.counts)];
      return kernel.raw(args, (abi, p) =>
        abi.qel_geometry_polygon_boolean(p[0]!, a.points.length, p[1]!, a.counts.length, p[2]!, b.points.length, p[3]!, b.counts.length, num(c.operation)),
      );
    }
    case "contours_to_anchors": {
      const points = f64(c.points);
      const counts = i32(c.counts);
      return kernel.raw([points, counts], (abi, p) =>
        abi.qel_geometry_contours_to_anchors(p[0]!, points.length, p[1]!, counts.length, num(c.smooth)),
      );
    }
    case "polyline_anchors": {
      const points = f64(c.points);
      return kernel.raw([points], (abi, p) => abi.qel_geometry_polyline_anchors(p[0]!, points.length, num(c.closed)));
    }
    case "expand_box":
      return kernel.raw([f64(c.frame), f64(c.radii), f64(c.style)], (abi, p) => abi.qel_geometry_expand_box(num(c.shape), p[0]!, p[1]!, p[2]!));
  }
  const anchors = f64(c.anchors);
  const n = anchors.length;
  switch (c.call) {
    case "outline_from_anchors":
      return kernel.raw([anchors], (abi, p) => abi.qel_geometry_outline_from_anchors(p[0]!, n));
    case "offset_path":
      return kernel.raw([anchors, f64(c.frame)], (abi, p) => abi.qel_geometry_offset_path(p[0]!, n, p[1]!, num(c.distance)));
    case "expand_path":
      return kernel.raw([anchors, f64(c.style)], (abi, p) => abi.qel_geometry_expand_path(p[0]!, n, num(c.closed), p[1]!));
    case "rebase_anchors": {
      // A case without a mask box passes none (a null pointer), as the native test does.
      const mask = c.maskBox === undefined ? new Float64Array(0) : f64(c.maskBox);
      return kernel.raw([anchors, f64(c.frame), mask], (abi, p) => abi.qel_geometry_rebase_anchors(p[0]!, n, p[1]!, num(c.grow), p[2]!));
    }
    case "reverse_anchors":
      return kernel.raw([anchors], (abi, p) => abi.qel_geometry_reverse_anchors(p[0]!, n));
    case "join_framed_paths": {
      const counts = i32(c.counts);
      return kernel.raw([anchors, counts, f64(c.frames)], (abi, p) =>
        abi.qel_geometry_join_framed_paths(p[0]!, n, p[1]!, counts.length, p[2]!, num(c.grow)),
      );
    }
    case "curvature_handles":
      return kernel.raw([anchors], (abi, p) => abi.qel_geometry_curvature_handles(p[0]!, n, num(c.closed), num(c.tension)));
    case "smooth_path": {
      const indices = i32(c.indices);
      return kernel.raw([anchors, indices], (abi, p) => abi.qel_geometry_smooth_path(p[0]!, n, p[1]!, indices.length));
    }
    case "anchors_to_page":
      return kernel.raw([anchors, f64(c.frame)], (abi, p) => abi.qel_geometry_anchors_to_page(p[0]!, n, p[1]!));
  }
  throw new Error(`Unknown fixture call "${c.call}"`);
}

/** SHA-256 over the status (int32 LE), the doubles and the ints, lower-case hex. */
export async function answerDigest(answer: RawAnswer): Promise<string> {
  const bytes = new Uint8Array(4 + answer.doubles.byteLength + answer.ints.byteLength);
  const view = new DataView(bytes.buffer);
  view.setInt32(0, answer.status, true);
  answer.doubles.forEach((d, i) => view.setFloat64(4 + i * 8, d, true));
  const at = 4 + answer.doubles.byteLength;
  answer.ints.forEach((v, i) => view.setInt32(at + i * 4, v, true));
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
}
