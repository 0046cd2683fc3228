import { describe, expect, it } from "vitest";

import { dozazeRectNode, type CanvasNode } from "../../canvas/nodes";
import { collectNodeChanges, diffNodeArrays, recordNodeChanges, trackNodeArray } from "./change_journal";

const rect = (x: number): CanvasNode => dozazeRectNode(x, 0, 10, 10);
const moved = (node: CanvasNode, x: number): CanvasNode => ({ ...node, x });

describe("the change journal", () => {
  it("computes changed, moved-in-order and removed nodes when an operation gives no list", () => {
    const [a, b, c] = [rect(0), rect(1), rect(2)];
    const before = [a, b, c];
    const b2 = moved(b, 5);
    expect(diffNodeArrays(before, [b2, c])).toEqual([{ node: b2, z: 0 }, { node: c, z: 1 }, { id: a.id, remove: true }]);
  });

  it("walks back from the newest array, keeps the latest change per id and deletes what it used", () => {
    const [a, b] = [rect(0), rect(1)];
    const v0 = [a, b];
    trackNodeArray(v0);
    const a1 = moved(a, 1);
    const v1 = [a1, b];
    recordNodeChanges(v0, v1, [{ node: a1, z: 0 }]);
    const a2 = moved(a1, 2);
    const v2 = [a2];
    recordNodeChanges(v1, v2); // computed: a changed, b removed
    expect(collectNodeChanges(v0, v2)).toEqual([{ node: a2, z: 0 }, { id: b.id, remove: true }]);
    // Consumed: the same walk finds no entries now.
    expect(collectNodeChanges(v0, v2)).toBeNull();
  });

  it.each([
    {
      case: "an untracked start",
      make: () => {
        const v0 = [rect(0)];
        const v1 = [rect(1)];
        recordNodeChanges(v0, v1);
        return [v0, v1] as const;
      },
    },
    {
      case: "a missing link",
      make: () => {
        const v0 = [rect(0)];
        trackNodeArray(v0);
        const v1 = [rect(1)];
        const v2 = [rect(2)];
        recordNodeChanges(v1, v2); // v1 was never reached from v0
        return [v0, v2] as const;
      },
    },
    {
      case: "a cycle",
      make: () => {
        const v0 = [rect(0)];
        const v1 = [rect(1)];
        const v2 = [rect(2)];
        trackNodeArray(v1);
        recordNodeChanges(v1, v2);
        recordNodeChanges(v2, v1);
        return [v0, v2] as const;
      },
    },
  ])("gives no journal for $case", ({ make }) => {
    const [from, to] = make();
    expect(collectNodeChanges(from, to)).toBeNull();
  });
});
