import { describe, expect, it } from "vitest";
import { localToPage } from "../../node_geometry";
import type { CanvasNode } from "../../nodes";
import { docOf, frame, group, rect } from "../selection/selection_fixture";
import { radiusForPointer } from "./corner_radius_gesture";
import { nearestNeighbours, reparentedAfterMove } from "./move_gesture";
import { croppedImage, resizedLocalBox, resizedNode, scaledIntoBox } from "./resize_gesture";
import { rotationAfter, turnedAbout } from "./rotate_gesture";
import { boxFrame, nodeFrame, resizeCursor, resizeHandleAt, rotationCornerAt, type ResizeHandle } from "./transform_handles";

const NONE = { fromCentre: false, keepRatio: false };
const SHIFT = { fromCentre: false, keepRatio: true };
const ALT = { fromCentre: true, keepRatio: false };

describe("resizing a 100 × 50 box by a handle", () => {
  it.each([
    ["se with Shift by (40, 0) keeps the ratio", "se", 40, 0, SHIFT, { x: 0, y: 0, width: 140, height: 70 }],
    ["se alone by (40, 0) changes the width only", "se", 40, 0, NONE, { x: 0, y: 0, width: 140, height: 50 }],
    ["nw moves the top-left corner, the bottom-right stays", "nw", -10, -10, NONE, { x: -10, y: -10, width: 110, height: 60 }],
    ["e with Alt grows both sides about the centre", "e", 10, 0, ALT, { x: -10, y: 0, width: 120, height: 50 }],
    ["e with Shift: the height follows and stays centred", "e", 50, 0, SHIFT, { x: 0, y: -12.5, width: 150, height: 75 }],
    ["w dragged past the opposite edge stops at 4 without mirroring", "w", 200, 0, NONE, { x: 96, y: 0, width: 4, height: 50 }],
    ["n dragged past the opposite edge stops at 4", "n", 0, 100, NONE, { x: 0, y: 46, width: 100, height: 4 }],
    ["se with Shift shrunk past nothing keeps the ratio at the stop", "se", -200, -200, SHIFT, { x: 0, y: 0, width: 8, height: 4 }],
    ["an edge ignores the travel across it", "s", 30, 20, NONE, { x: 0, y: 0, width: 100, height: 70 }],
  ] as const)("%s", (_name, handle, dx, dy, modifiers, expected) => {
    const box = resizedLocalBox(100, 50, handle as ResizeHandle, dx, dy, modifiers);
    expect(box.x).toBeCloseTo(expected.x, 9);
    expect(box.y).toBeCloseTo(expected.y, 9);
    expect(box.width).toBeCloseTo(expected.width, 9);
    expect(box.height).toBeCloseTo(expected.height, 9);
  });

  it.each([0, 90, 30, -45, 180])("turned %s°: the ratio-kept se drag gives 140 × 70 and the nw corner stays on the page", (rotation) => {
    const node = rect("r", { x: 200, y: 100, width: 100, height: 50, rotation });
    const frameOfNode = nodeFrame(node);
    const box = resizedLocalBox(100, 50, "se", 40, 0, SHIFT);
    const out = resizedNode(node, frameOfNode, box);
    expect([out.width, out.height]).toEqual([140, 70]);
    expect(out.rotation).toBe(rotation);
    const before = localToPage(node, 0, 0);
    const after = localToPage(out, 0, 0);
    expect(after.x).toBeCloseTo(before.x, 9);
    expect(after.y).toBeCloseTo(before.y, 9);
  });

  it("a path without a base size has its points scaled; text takes a fixed width", () => {
    const path = { ...rect("p", { width: 10, height: 10 }), kind: "path", points: [[0, 0], [10, 10]] } as CanvasNode;
    expect(resizedNode(path, nodeFrame(path), { x: 0, y: 0, width: 20, height: 5 }).points).toEqual([[0, 0], [20, 5]]);
    const text = { ...rect("t", { width: 80, height: 20 }), kind: "text", boxWidth: 0 } as CanvasNode;
    expect(resizedNode(text, nodeFrame(text), { x: 0, y: 0, width: 120, height: 20 }).boxWidth).toBe(120);
  });

  it("a multi-resize scales places and sizes within the group box, never below 1, and text without a fixed width by its font", () => {
    const from = { x: 0, y: 0, width: 100, height: 100 };
    const to = { x: 0, y: 0, width: 200, height: 50 };
    const a = scaledIntoBox(rect("a", { x: 50, y: 50, width: 50, height: 50 }), from, to);
    expect([a.x, a.y, a.width, a.height]).toEqual([100, 25, 100, 25]);
    const thin = scaledIntoBox(rect("b", { x: 0, y: 0, width: 1, height: 1 }), from, { x: 0, y: 0, width: 10, height: 10 });
    expect([thin.width, thin.height]).toEqual([1, 1]);
    const text = scaledIntoBox({ ...rect("t", { width: 40, height: 20 }), kind: "text", fontSize: 20, boxWidth: 0 } as CanvasNode, from, { x: 0, y: 0, width: 100, height: 10 });
    expect(text.fontSize).toBe(4);
  });
});

// A 100 × 50 image at (200, 100) showing a 200 × 100 picture: two picture pixels per document unit.
describe("an image resized with Ctrl/⌘ changes the part of its picture it shows", () => {
  const picture = { width: 200, height: 100 };
  const image = (fields: Record<string, unknown> = {}) => ({ ...rect("i", { x: 200, y: 100, width: 100, height: 50, ...fields }), kind: "image" }) as CanvasNode;
  it.each([
    ["the e edge drawn in by 40 shows the left 120 pixels", {}, { x: 0, y: 0, width: 60, height: 50 }, { x: 200, width: 60, height: 50, crop: { x: 0, y: 0, width: 120, height: 100 } }],
    ["the w edge drawn in by 20 drops the left 40 pixels, the rest staying in place", {}, { x: 20, y: 0, width: 80, height: 50 }, { x: 220, width: 80, height: 50, crop: { x: 40, y: 0, width: 160, height: 100 } }],
    ["the e edge drawn out past the picture stops at its edge, with no crop left", {}, { x: 0, y: 0, width: 150, height: 50 }, { x: 200, width: 100, height: 50, crop: undefined }],
    [
      "a cropped image drawn out on the w edge by 30 shows all of its picture again",
      { x: 220, width: 80, crop: { x: 40, y: 0, width: 160, height: 100 } },
      { x: -30, y: 0, width: 110, height: 50 },
      { x: 200, width: 100, height: 50, crop: undefined },
    ],
    ["the n edge drawn in by 10 drops the top 20 pixels", {}, { x: 0, y: 10, width: 100, height: 40 }, { x: 200, width: 100, height: 40, crop: { x: 0, y: 20, width: 200, height: 80 } }],
  ])("%s", (_name, fields, box, expected) => {
    const node = image(fields);
    const out = croppedImage(node, nodeFrame(node), box, picture);
    // The picture keeps its scale: the box shows as many pixels per unit as before.
    expect({ x: out.x, width: out.width, height: out.height, crop: out.crop }).toEqual(expected);
  });

  it("a turned image keeps the picture's shown pixels where they were on the page", () => {
    const node = image({ rotation: 30 });
    const out = croppedImage(node, nodeFrame(node), { x: 20, y: 0, width: 80, height: 50 }, picture);
    // Picture pixel (40, 0) was at the node's local (20, 0); it is now the new box's corner.
    const before = localToPage(node, 20, 0);
    const after = localToPage(out, 0, 0);
    expect(after.x).toBeCloseTo(before.x, 9);
    expect(after.y).toBeCloseTo(before.y, 9);
    expect(out.crop).toEqual({ x: 40, y: 0, width: 160, height: 100 });
  });
});

describe("turning", () => {
  it.each([
    ["92° pulls to 90°", 0, 92, false, 90],
    ["97° stays 97°", 0, 97, false, 97],
    ["97° with Shift rounds to 90°", 0, 97, true, 90],
    ["178° pulls to 180°", 0, 178, false, 180],
    ["190° is written as −170°", 0, 190, false, -170],
    ["−3° pulls to 0", 0, -3, false, 0],
    ["a start turn adds to the sweep", 30, 50, false, 80],
    ["Shift rounds the sum, not the sweep", 10, 20, true, 30],
  ])("%s", (_name, start, sweep, shift, expected) => {
    expect(rotationAfter(start, sweep, shift)).toBe(expected);
  });

  it("a group turn moves each centre round the group's centre and adds the angle to each node", () => {
    const node = rect("a", { x: 90, y: -10, width: 20, height: 20, rotation: 10 });
    const out = turnedAbout(node, { x: 0, y: 0 }, 90);
    expect(out.x + out.width / 2).toBeCloseTo(0, 9);
    expect(out.y + out.height / 2).toBeCloseTo(100, 9);
    expect(out.rotation).toBe(100);
  });
});

describe("the handle under the pointer on a 100 × 50 box at zoom 1", () => {
  const frameOfBox = boxFrame({ x: 0, y: 0, width: 100, height: 50 });
  it.each([
    ["on the se corner", { x: 101, y: 51 }, "se", null],
    ["10 px above the top edge's middle: the edge", { x: 50, y: -10 }, "n", null],
    ["in the middle: nothing", { x: 50, y: 25 }, null, null],
    ["just inside the right edge", { x: 97, y: 25 }, "e", null],
    ["beyond the se corner: the rotation zone", { x: 110, y: 60 }, null, "se"],
    ["far away: nothing", { x: 140, y: 90 }, null, null],
  ])("%s", (_name, point, handle, corner) => {
    expect(resizeHandleAt(frameOfBox, point, 1)).toBe(handle);
    expect(rotationCornerAt(frameOfBox, point, 1)).toBe(corner);
  });

  it("a node under 24 px on screen offers no handle from inside, only from outside", () => {
    const small = boxFrame({ x: 0, y: 0, width: 20, height: 20 });
    expect(resizeHandleAt(small, { x: 19, y: 19 }, 1)).toBeNull();
    expect(resizeHandleAt(small, { x: 21, y: 21 }, 1)).toBe("se");
  });

  it.each([
    ["e", 0, "ew-resize"],
    ["e", 90, "ns-resize"],
    ["se", 0, "nwse-resize"],
    ["se", 90, "nesw-resize"],
    ["n", 45, "nesw-resize"],
  ] as const)("the %s handle turned %s° shows %s", (handle, rotation, cursor) => {
    expect(resizeCursor(handle, rotation)).toBe(cursor);
  });
});

describe("the corner-radius handle", () => {
  it.each([
    ["at the handle's rest point of a square corner", 14, 14, 0],
    ["30 px in from the corner", 44, 44, 30],
    ["past the middle it stops at half the shorter side", 90, 90, 50],
  ])("%s", (_name, lx, ly, radius) => {
    const node = rect("r", { width: 200, height: 100 });
    expect(radiusForPointer(node, "nw", lx, ly, 1)).toBe(radius);
  });
});

describe("where moved nodes land on release", () => {
  const parents = (doc: ReturnType<typeof docOf>) => doc.nodes.map((n) => `${n.id}:${n.parentId ?? "-"}`);
  const F = () => frame("F", { x: 0, y: 0, width: 200, height: 200 });
  it.each([
    ["a child whose centre stays inside the inset stays", [F(), rect("n", { x: 90, y: 90, parentId: "F" })], ["n"], ["F:-", "n:F"]],
    ["a child whose centre is in the frame's last 12 units leaves it", [F(), rect("n", { x: 185, y: 90, parentId: "F" })], ["n"], ["F:-", "n:-"]],
    ["a top-level node dropped inside a frame goes in, after the frame's contents", [F(), rect("c", { x: 10, y: 10, parentId: "F" }), rect("other"), rect("n", { x: 100, y: 100 })].map((n) => (n.id === "other" ? { ...n, x: 500 } : n)), ["n"], ["F:-", "c:F", "n:F", "other:-"]],
    ["a top-level frame does not go into another frame", [F(), frame("G", { x: 50, y: 50, width: 20, height: 20 })], ["G"], ["F:-", "G:-"]],
    ["a top-level frame goes into a section", [group("S", { x: 0, y: 0, width: 300, height: 300, containerType: "section" }), frame("G", { x: 50, y: 50, width: 20, height: 20 })], ["G"], ["S:-", "G:S"]],
    ["a locked frame takes nothing", [F(), rect("n", { x: 100, y: 100 })].map((n) => (n.id === "F" ? { ...n, locked: true } : n)), ["n"], ["F:-", "n:-"]],
  ] as const)("%s", (_name, nodes, moved, expected) => {
    expect(parents(reparentedAfterMove({ ...docOf(nodes as CanvasNode[]), isCanvasRoot: true }, moved))).toEqual(expected);
  });
});

describe("the neighbours a large move snaps against", () => {
  it("keeps those nearest the moving box's edges, inside or out, when there are more than the limit", () => {
    const moving = { x: 0, y: 0, width: 1000, height: 1000 };
    const nodes = [
      rect("middle", { x: 480, y: 480, width: 40, height: 40 }),
      rect("by-left-edge", { x: 3, y: 500, width: 10, height: 10 }),
      rect("far-outside", { x: 5000, y: 5000 }),
      rect("just-outside-bottom", { x: 500, y: 1006, width: 10, height: 10 }),
    ];
    expect(nearestNeighbours(nodes, moving, 2).map((n) => n.id)).toEqual(["by-left-edge", "just-outside-bottom"]);
    expect(nearestNeighbours(nodes, moving, 10)).toHaveLength(4);
  });

  // Boxes on a coarse grid give many equal distances: the choice and its order must be a stable sort's.
  it.each([1, 7, 64, 299])("keeps the same %i, in the same order, as a stable sort of all of them by distance", (limit) => {
    let seed = 12345;
    const next = () => (seed = (seed * 1_103_515_245 + 12_345) % 2 ** 31) / 2 ** 31;
    const nodes = Array.from({ length: 300 }, (_, i) => rect(`n${i}`, { x: Math.floor(next() * 20) * 50, y: Math.floor(next() * 20) * 50, width: 10 + Math.floor(next() * 3) * 10, height: 10 }));
    const moving = { x: 200, y: 200, width: 500, height: 400 };
    const distance = (n: CanvasNode) =>
      Math.min(
        Math.min(...[n.x - 200, n.x + n.width - 200, n.x - 700, n.x + n.width - 700].map(Math.abs)),
        Math.min(...[n.y - 200, n.y + n.height - 200, n.y - 600, n.y + n.height - 600].map(Math.abs)),
      );
    const sorted = [...nodes].sort((a, b) => distance(a) - distance(b)).slice(0, limit);
    expect(nearestNeighbours(nodes, moving, limit).map((n) => n.id)).toEqual(sorted.map((n) => n.id));
  });
});
