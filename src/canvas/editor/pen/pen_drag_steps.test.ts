import { beforeAll, describe, expect, it } from "vitest";
import type { GeometryKernel } from "../../geometry_kernel/geometry_kernel";
import type { CanvasNode, PenAnchor } from "../../nodes";
import { corner, loadTestKernel, nodeOf, openPenEditor, penNode } from "./pen_fixture";
import { pageAnchorsOf, pagePositionsOf, penAnchorsOf, rebasePenNodeBounds } from "./pen_path";

// Each pointer move of an edit-mode drag stores the path in the exact box of
// its curves and keeps what it did not move where it was on the page, whether
// the step measured only the segments beside the moved anchor or the whole
// path; the overlay's anchor positions follow every step.

let kernel: GeometryKernel;
beforeAll(async () => {
  kernel = await loadTestKernel();
});

const P = (x: number, y: number) => ({ x, y });

/** A smooth wave of `count` anchors, stored in the exact box of its curves at (x, y). */
function wave(count: number, extra: Record<string, unknown> = {}, closed = false): CanvasNode {
  const anchors: PenAnchor[] = Array.from({ length: count }, (_, i) => ({
    x: i * 20,
    y: 40 + 30 * Math.sin(i / 2),
    in: [-12, -3],
    out: [12, 3],
    ...(closed && i === count - 1 ? { close: true } : {}),
  }));
  const grow = typeof extra.strokeWidth === "number" && extra.stroke !== "transparent" ? extra.strokeWidth / 2 : 0;
  const rebased = kernel.rebaseAnchors(anchors, { x: 0, y: 0, width: 0, height: 0 }, grow)!;
  const { x, y, width, height } = rebased.frame;
  return penNode("wave", rebased.anchors, { x: x + 200, y: y + 150, width, height }, extra);
}

type Press = "anchor" | "out";

/** A drag's moves as page offsets from the press. */
const CASES: Array<[string, () => CanvasNode, number, Press, Array<[number, number]>]> = [
  ["an inner anchor moving a little inside the box", () => wave(12), 5, "anchor", [[1, 1], [2, -1], [3, 2], [0, 0]]],
  ["an inner anchor out past the top and back inside", () => wave(12), 5, "anchor", [[0, -3], [0, -120], [4, -60], [2, 1]]],
  ["an inner anchor of a stroked path out past the bottom and back", () => wave(12, { stroke: "#000000", strokeWidth: 6 }), 6, "anchor", [[0, 2], [5, 90], [1, 1]]],
  ["the extreme anchor of the wave pushed inwards", () => wave(12), 3, "anchor", [[0, 5], [0, 10], [0, -2]]],
  ["the first anchor of a closed path", () => wave(10, {}, true), 0, "anchor", [[1, 1], [-50, 0], [2, 2]]],
  ["the last anchor of an open path", () => wave(10), 9, "anchor", [[1, 1], [40, 0], [-1, 1]]],
  ["an anchor of a rotated and sheared path", () => wave(12, { rotation: 25, shear: 0.3, flipH: true }), 4, "anchor", [[2, 2], [-60, 80], [1, -1]]],
  ["an out handle pulled far past the box and back", () => wave(12), 5, "out", [[2, 2], [0, -200], [3, 1]]],
];

const near = (got: number, want: number) => expect(Math.abs(got - want)).toBeLessThan(1e-6 * Math.max(1, Math.abs(want)));

describe("edit-mode drag steps", () => {
  it.each(CASES)("%s: every step leaves the curves' exact box and the other anchors in place", (_name, make, index, press, moves) => {
    const { engine, pen } = openPenEditor([make()], kernel);
    expect(pen.beginEdit("wave")).toBe(true);
    const start = nodeOf(engine, "wave")!;
    const page = pageAnchorsOf(kernel, start);
    const a = page[index]!;
    const at = press === "anchor" ? P(a.x, a.y) : P(a.x + a.out![0], a.y + a.out![1]);
    expect(pen.edit.editDown(at)).toBe("drag");
    for (const [dx, dy] of moves) {
      pen.edit.editMove(P(at.x + dx, at.y + dy));
      const node = nodeOf(engine, "wave")!;
      // The box is the curves' own: a rebase of what was stored moves nothing.
      const again = rebasePenNodeBounds(kernel, node, penAnchorsOf(node))!;
      for (const key of ["x", "y", "width", "height"] as const) near(again[key] as number, node[key]);
      const now = pageAnchorsOf(kernel, node);
      expect(now).toHaveLength(page.length);
      page.forEach((was, i) => {
        if (i === index) return;
        near(now[i]!.x, was.x);
        near(now[i]!.y, was.y);
      });
      if (press === "anchor") {
        near(now[index]!.x, a.x + dx);
        near(now[index]!.y, a.y + dy);
      } else {
        near(now[index]!.x + now[index]!.out![0], at.x + dx);
        near(now[index]!.y + now[index]!.out![1], at.y + dy);
        near(now[index]!.in![0], -now[index]!.out![0]);
      }
      // The overlay's dots sit on the stored anchors as placed now.
      const shown = pen.edit.overlay()!.positions;
      const fresh = pagePositionsOf(node);
      expect(shown).toHaveLength(fresh.length);
      fresh.forEach((v, i) => near(shown[i]!, v));
    }
    pen.edit.editUp();
  });

  it("a drag that ends where it began stores the path as it was", () => {
    const { engine, pen } = openPenEditor([wave(12)], kernel);
    pen.beginEdit("wave");
    const start = nodeOf(engine, "wave")!;
    const a = pageAnchorsOf(kernel, start)[5]!;
    pen.edit.editDown(P(a.x, a.y));
    pen.edit.editMove(P(a.x, a.y - 150));
    pen.edit.editMove(P(a.x, a.y));
    const node = nodeOf(engine, "wave")!;
    for (const key of ["x", "y", "width", "height"] as const) near(node[key], start[key]);
    penAnchorsOf(node).forEach((p, i) => {
      const was = penAnchorsOf(start)[i]!;
      near(p.x, was.x);
      near(p.y, was.y);
    });
  });

  it("a path whose box is not yet its curves' own is rebased by the first step", () => {
    const loose = penNode("wave", [corner(0, 10), corner(50, 40), corner(100, 10)], { x: 0, y: 0, width: 100, height: 400 });
    const { engine, pen } = openPenEditor([loose], kernel);
    pen.beginEdit("wave");
    pen.edit.editDown(P(50, 40));
    pen.edit.editMove(P(51, 41));
    const node = nodeOf(engine, "wave")!;
    expect([node.y, node.height]).toEqual([10, 31]);
    // Later steps are measured from the stored box and keep the other anchors where they were.
    pen.edit.editMove(P(52, 20));
    const later = pageAnchorsOf(kernel, nodeOf(engine, "wave")!);
    expect(later.map((a) => [a.x, a.y].map((v) => Math.round(v * 1e6) / 1e6))).toEqual([[0, 10], [52, 20], [100, 10]]);
    expect([nodeOf(engine, "wave")!.y, nodeOf(engine, "wave")!.height]).toEqual([10, 10]);
  });

  it("Escape during a drag of such a path brings back the node as it was, its loose box included", () => {
    const loose = penNode("wave", [corner(0, 10), corner(50, 40), corner(100, 10)], { x: 0, y: 0, width: 100, height: 400 });
    const { engine, pen } = openPenEditor([loose], kernel);
    const before = nodeOf(engine, "wave")!;
    pen.beginEdit("wave");
    pen.edit.editDown(P(50, 40));
    pen.edit.editMove(P(60, 45));
    pen.edit.editMove(P(70, 50));
    expect(pen.edit.cancelEditDrag()).toBe(true);
    const node = nodeOf(engine, "wave")!;
    for (const key of ["x", "y", "width", "height", "baseWidth", "baseHeight", "points"] as const) expect(node[key]).toEqual(before[key]);
  });
});
