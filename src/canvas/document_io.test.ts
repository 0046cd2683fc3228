import { describe, expect, it, vi } from "vitest";

import { defaultAdjustments } from "./adjustments";
import { deserialiseDocument, EVALUATED_FRAME_ERROR, serialiseDocument } from "./document_io";
import { dozazeEllipseNode, dozazeGroupNode, dozazeImageNode, dozazeRectNode, dozazeTextNode, type CanvasDocument, type CanvasNode } from "./nodes";

const quiet = { warn: () => {} };

/** A design-system record that passes every check, so loading keeps it. */
function soundDesignSystem(): Record<string, unknown> {
  const role = { fontSize: 16, lineHeight: 24, fontWeight: 400, letterSpacing: 0 };
  const roles = ["primary", "onPrimary", "secondary", "onSecondary", "tertiary", "onTertiary", "neutral", "surface", "surfaceVariant", "onSurface", "onSurfaceVariant", "outline", "error", "onError", "background"];
  return {
    version: 1, id: "ds", name: "DS", colorMode: "dark", colors: Object.fromEntries(roles.map((r) => [r, r.startsWith("on") ? "#FFFFFF" : "#000000"])),
    typography: { fontHeadline: "Inter", fontBody: "Inter", fontLabel: "Inter", scale: Object.fromEntries(["displayLg", "headlineLg", "headlineMd", "titleMd", "bodyLg", "bodyMd", "labelLg", "labelSm"].map((r) => [r, role])) },
    spacing: { unit: 4, scale: [4, 8] }, roundness: { none: 0, sm: 2, md: 4, lg: 8, full: 9999 }, elevation: { sm: "none", md: "none" },
    components: { button: { radius: 4, paddingX: 8, paddingY: 4, fontRole: "labelLg" }, card: { radius: 8, padding: 8, elevation: "none" }, input: { radius: 4, height: 32, border: 1 }, chip: { radius: 99 } },
    designMd: "",
  };
}

let counter = 0;
function stored(kind: string, fields: Record<string, unknown> = {}): Record<string, unknown> {
  counter += 1;
  return { id: `n${counter}`, kind, x: 10, y: 20, width: 100, height: 50, ...fields };
}

function page(nodes: unknown[], fields: Record<string, unknown> = {}): Record<string, unknown> {
  return { version: 2, width: 800, height: 600, nodes, ...fields };
}

function load(doc: unknown): CanvasDocument {
  const loaded = deserialiseDocument(doc, quiet);
  if (!loaded) throw new Error("expected a document");
  return loaded;
}

const byId = (doc: CanvasDocument, id: string): CanvasNode => {
  const node = doc.nodes.find((n) => n.id === id);
  if (!node) throw new Error(`no node ${id}`);
  return node;
};

describe("repair rules on load", () => {
  it.each([
    ["rotation −180 becomes 180", { rotation: -180 }, { rotation: 180 }],
    ["rotation 540 becomes 180", { rotation: 540 }, { rotation: 180 }],
    ["rotation 190 becomes −170", { rotation: 190 }, { rotation: -170 }],
    ["shear 95 becomes 80", { shear: 95 }, { shear: 80 }],
    ["a non-finite rotation becomes 0", { rotation: "12" }, { rotation: 0 }],
    ["an unknown blend mode reads as normal", { blendMode: "plasma" }, { blendMode: "source-over" }],
    ["locked becomes a boolean", { locked: "yes" }, { locked: true }],
  ])("%s", (_label, fields, expected) => {
    const doc = load(page([stored("rect", { id: "a", ...fields })]));
    expect(byId(doc, "a")).toMatchObject(expected);
  });

  it.each([
    ["arrow held as text", "path", { arrow: "true" }, "arrow"],
    ["line flag on a rect", "rect", { line: true }, "line"],
    ["pen flag held as 1", "path", { pen: 1 }, "pen"],
    ["paint flag on a rect", "rect", { paint: true }, "paint"],
    ["false lock flags", "rect", { lockPosition: false, lockTransparency: 0 }, "lockPosition"],
    ["an image crop outside the source", "image", { crop: { x: -1, y: 0, width: 10, height: 10 } }, "crop"],
    ["a crop on a rect", "rect", { crop: { x: 0, y: 0, width: 10, height: 10 } }, "crop"],
    ["an empty name", "rect", { name: "   " }, "name"],
  ])("removes %s", (_label, kind, fields, field) => {
    const doc = load(page([stored(kind, { id: "a", ...fields })]));
    expect(byId(doc, "a")).not.toHaveProperty(field);
  });

  // A field the loader removes makes the record a slow dictionary-backed object that every later edit copies
  // at several times the cost, so the records the app makes carry none of them.
  it.each<[string, CanvasNode]>([
    ["a rectangle", dozazeRectNode(0, 0, 10, 10)],
    ["an ellipse", dozazeEllipseNode(0, 0, 10, 10)],
    ["an image", dozazeImageNode(0, 0, 10, 10, "img-1", null)],
    ["a text", dozazeTextNode(0, 0, "Hi")],
    ["a group", dozazeGroupNode(0, 0, 10, 10)],
  ])("loads %s made by the app with every field it was made with", (_label, node) => {
    const loaded = byId(load(page([node])), node.id);
    expect(Object.keys(node).filter((key) => !(key in loaded))).toEqual([]);
  });

  it("keeps true path flags and a true paint flag on images", () => {
    const doc = load(page([stored("path", { id: "p", arrow: true, closed: true }), stored("image", { id: "i", paint: true })]));
    expect(byId(doc, "p")).toMatchObject({ arrow: true, closed: true });
    expect(byId(doc, "i").paint).toBe(true);
  });

  it("drops a parent that is a rectangle and keeps a group parent", () => {
    const doc = load(page([stored("rect", { id: "r" }), stored("group", { id: "g" }), stored("rect", { id: "a", parentId: "r" }), stored("rect", { id: "b", parentId: "g" })]));
    expect(byId(doc, "a")).not.toHaveProperty("parentId");
    expect(byId(doc, "b").parentId).toBe("g");
  });

  it("breaks a cycle of two groups naming each other by removing one link", () => {
    const doc = load(page([stored("group", { id: "g1", parentId: "g2" }), stored("group", { id: "g2", parentId: "g1" })]));
    const links = doc.nodes.filter((n) => typeof n.parentId === "string");
    expect(links).toHaveLength(1);
  });

  it("breaks a group that is its own parent", () => {
    expect(byId(load(page([stored("group", { id: "g", parentId: "g" })])), "g")).not.toHaveProperty("parentId");
  });

  it.each([
    ["a node above it", ["a", "b"], { a: "b" }, false],
    ["itself", ["a"], { a: "a" }, false],
    ["a missing node", ["a"], { a: "zz" }, false],
    ["a node below it", ["b", "a"], { a: "b" }, true],
  ])("a clip to %s is %s", (_label, order, clips, kept) => {
    const nodes = order.map((id) => stored("rect", { id, ...(id in clips ? { clipTo: (clips as Record<string, string>)[id] } : {}) }));
    expect(byId(load(page(nodes)), "a").clipTo !== undefined).toBe(kept);
  });

  it("drops clips to groups and regions", () => {
    const doc = load(page([stored("group", { id: "g" }), stored("region", { id: "r" }), stored("rect", { id: "a", clipTo: "g" }), stored("rect", { id: "b", clipTo: "r" })]));
    expect(byId(doc, "a")).not.toHaveProperty("clipTo");
    expect(byId(doc, "b")).not.toHaveProperty("clipTo");
  });

  it("moves regions after the other nodes, keeping each group's order", () => {
    const doc = load(page([stored("region", { id: "r1" }), stored("rect", { id: "a" }), stored("region", { id: "r2" }), stored("text", { id: "b" })]));
    expect(doc.nodes.map((n) => n.id)).toEqual(["a", "b", "r1", "r2"]);
  });

  it("drops a region host that is not an image and forces regions upright", () => {
    const doc = load(page([stored("rect", { id: "r" }), stored("region", { id: "g", hostId: "r", rotation: 30, shear: 10, intent: "erase" })]));
    expect(byId(doc, "g")).toMatchObject({ rotation: 0, shear: 0, intent: "place" });
    expect(byId(doc, "g")).not.toHaveProperty("hostId");
  });

  it.each([
    ["version 3", { version: 3 }],
    ["a missing width", { width: undefined }],
    ["an infinite height", { height: Infinity }],
    ["a list", null],
  ])("loads %s as null", (_label, fields) => {
    expect(deserialiseDocument(fields === null ? [] : page([], fields), quiet)).toBeNull();
  });

  it.each([
    ["nodes of unknown kinds", stored("sprite")],
    ["nodes with non-string ids", { ...stored("rect"), id: 5 }],
    ["nodes with a non-finite box", stored("rect", { width: Number.NaN })],
  ])("drops %s silently", (_label, node) => {
    expect(load(page([node])).nodes).toEqual([]);
  });

  it.each([
    ["polygon sides 2 → 3", { poly: true, closed: true, sides: 2 }, { sides: 3 }],
    ["polygon sides 7.6 → 8", { poly: true, closed: true, sides: 7.6 }, { sides: 8 }],
    ["star ratio 1 → 0.98", { poly: true, closed: true, polyKind: "star", innerRatio: 1, spikes: 2 }, { innerRatio: 0.98, spikes: 3 }],
    ["hardness clamped", { hardness: 3 }, { hardness: 1 }],
    ["hardness missing", {}, { hardness: 1 }],
  ])("paths: %s", (_label, fields, expected) => {
    expect(byId(load(page([stored("path", { id: "p", points: [[0, 0]], ...fields })])), "p")).toMatchObject(expected);
  });

  it("keeps fewer than two boolean sources as none and normalises the operation", () => {
    const doc = load(page([stored("boolean", { id: "b", operation: "xor", sources: [{ type: "rect", x: 0, y: 0, w: 1, h: 1 }, { type: "rect", x: 0 }] })]));
    expect(byId(doc, "b")).toMatchObject({ operation: "union", sources: [] });
  });

  it("clamps video speed and normalises 3D model settings", () => {
    const doc = load(page([
      stored("video", { id: "v", media: { speed: 100, volume: 0.5, custom: "kept" } }),
      stored("model3d", { id: "m", model: { scale: 500, color: "red", camera: { fov: 1 } } }),
    ]));
    expect(byId(doc, "v").media).toEqual({ speed: 16, volume: 0.5, custom: "kept" });
    expect(byId(doc, "m").model).toMatchObject({ scale: 100, color: "#d4d4d8", camera: { azimuth: 32, elevation: 18, distance: 3.3, fov: 10 } });
  });

  it("converts legacy warp points given in page coordinates to fractions of the box", () => {
    const legacy = { version: 1, width: 800, height: 600, nodes: [stored("image", { id: "i", x: 100, y: 100, width: 200, height: 100, warpMesh: { points: [{ x: 100, y: 100 }, { x: 300, y: 200 }] } })] };
    const mesh = byId(load(legacy), "i").warpMesh as { cols: number; points: Record<string, number>[] };
    expect(mesh.cols).toBe(3);
    expect(mesh.points).toEqual([{ x: 0, y: 0, origU: 0, origV: 0 }, { x: 1, y: 1, origU: 1, origV: 1 }]);
  });

  it("normalises keyframes: the later keyframe at the same time wins, empty tracks go", () => {
    const doc = load(page([
      stored("rect", { id: "a", animations: [{ property: "opacity", keyframes: [{ time: 1, value: 0.2 }, { time: 1, value: 3, easing: "bouncy" }] }] }),
      stored("rect", { id: "b", animations: [{ property: "colour", keyframes: [{ time: 0, value: 1 }] }] }),
    ]));
    expect(byId(doc, "a").animations).toEqual([{ property: "opacity", keyframes: [{ time: 1, value: 1, easing: "linear" }] }]);
    expect(byId(doc, "b")).not.toHaveProperty("animations");
    expect(doc.timeline).toEqual({ duration: 5, fps: 30 });
  });

  it("removes colour bindings to missing variables and applies bindings to existing ones", () => {
    const doc = load(page([stored("rect", { id: "a", fillVariableId: "v1", strokeVariableId: "gone" })], {
      colorVariables: [{ id: "v1", name: "Brand", value: "#123456" }],
    }));
    expect(byId(doc, "a")).toMatchObject({ fill: "#123456", fillVariableId: "v1" });
    expect(byId(doc, "a")).not.toHaveProperty("strokeVariableId");
    expect(doc.variablesV2).toMatchObject({ collections: [{ id: "collection:colors", name: "Colors" }] });
  });

  it("keeps a fill binding to a colour variable outside the colours collection", () => {
    const variablesV2 = {
      version: 2,
      collections: [
        { id: "collection:colors", name: "Colors", modes: [{ id: "m", name: "M" }], variables: [{ id: "c1", name: "A", type: "color", valuesByMode: { m: "#111111" } }] },
        { id: "brand", name: "Brand", modes: [{ id: "light", name: "Light" }], variables: [{ id: "b1", name: "B", type: "color", valuesByMode: { light: "#abcdef" } }] },
      ],
      activeModeByCollection: {},
    };
    const doc = load(page([stored("rect", { id: "a", fillVariableId: "b1" })], { variablesV2 }));
    expect(byId(doc, "a")).toMatchObject({ fill: "#abcdef", fillVariableId: "b1" });
  });

  it("re-applies shared styles and drops links to missing ones", () => {
    const doc = load(page([stored("rect", { id: "a", fill: "#000000", styleIds: { paintId: "paint:1", effectId: "effect:9" } })], {
      styles: { paint: [{ id: "paint:1", name: "Brand", value: { fill: "#ff0000" } }] },
    }));
    expect(byId(doc, "a")).toMatchObject({ fill: "#ff0000", styleIds: { paintId: "paint:1" } });
  });

  it("keeps the document crop only inside the page", () => {
    expect(load(page([], { crop: { x: 10, y: 10, width: 100, height: 100 } })).crop).toEqual({ x: 10, y: 10, width: 100, height: 100 });
    expect(load(page([], { crop: { x: 700, y: 10, width: 200, height: 100 } }))).not.toHaveProperty("crop");
  });

  it("returns frozen records in development builds", () => {
    const doc = load(page([stored("rect")]));
    expect(Object.isFrozen(doc)).toBe(true);
    expect(Object.isFrozen(doc.nodes)).toBe(true);
    expect(Object.isFrozen(doc.nodes[0])).toBe(true);
  });

  it("never changes its input", () => {
    const input = page([stored("rect", { id: "a", rotation: 540, parentId: "zz" })], { modifiers: [{ id: "m", type: "linearArray", targetId: "a", count: 2, step: { x: 1, y: 0 } }] });
    const copy = structuredClone(input);
    load(input);
    expect(input).toEqual(copy);
  });
});

describe("one bad item does not lose the page", () => {
  it("drops an invalid canvas instance with a warning naming it and loads the rest", () => {
    const warn = vi.fn();
    const doc = deserialiseDocument(page([stored("canvasInstance", { id: "bad", sourceCanvasId: "" }), stored("rect", { id: "ok" })]), { warn });
    expect(doc?.nodes.map((n) => n.id)).toEqual(["ok"]);
    expect(warn).toHaveBeenCalledWith(expect.stringContaining('"bad"'));
    expect(warn.mock.calls[0]?.[0]).toContain("Source canvas ID must be a non-empty string");
  });

  it("drops an instance that shows its own canvas", () => {
    const warn = vi.fn();
    const doc = deserialiseDocument(page([
      stored("canvasInstance", { id: "loop", sourceCanvasId: "me" }),
      stored("canvasInstance", { id: "fine", sourceCanvasId: "other" }),
      stored("rect", { id: "clipped", clipTo: "loop" }),
    ], { canvasId: " me " }), { warn });
    expect(doc?.canvasId).toBe("me");
    expect(doc?.nodes.map((n) => n.id)).toEqual(["fine", "clipped"]);
    expect(doc?.nodes[1]).not.toHaveProperty("clipTo");
    expect(warn).toHaveBeenCalledOnce();
    expect(warn).toHaveBeenCalledWith(expect.stringContaining("A canvas cannot contain an instance of itself"));
  });

  it("drops an unusable canvas id instead of the page", () => {
    const warn = vi.fn();
    const doc = deserialiseDocument(page([stored("rect")], { canvasId: "  " }), { warn });
    expect(doc).not.toBeNull();
    expect(doc).not.toHaveProperty("canvasId");
    expect(warn).toHaveBeenCalledOnce();
  });

  it("drops only the invalid modifier, naming it", () => {
    const warn = vi.fn();
    const doc = deserialiseDocument(page([stored("rect", { id: "a" }), stored("rect", { id: "b" })], {
      modifiers: [
        { id: "bad", type: "linearArray", targetId: "missing", count: 2, step: { x: 1, y: 0 } },
        { id: "good", type: "linearArray", targetId: "b", count: 3, step: { x: 1, y: 0 } },
      ],
    }), { warn });
    expect(doc?.modifiers).toEqual([{ id: "good", type: "linearArray", targetId: "b", count: 3, step: { x: 1, y: 0, z: 0 } }]);
    expect(warn).toHaveBeenCalledWith(expect.stringContaining('modifier "bad"'));
  });

  it.each([
    ["a linear count of a billion", { type: "linearArray", count: 1e9, step: { x: 1, y: 0 } }],
    ["a grid of 200 × 200", { type: "gridArray", rows: 200, cols: 200, step: { x: 1, y: 1 } }],
    ["a circular count of a billion", { type: "circularArray", count: 1e9, radius: 10, startAngle: 0, arcSpan: 360 }],
  ])("refuses %s quickly instead of hanging", (_label, fields) => {
    const warn = vi.fn();
    const doc = deserialiseDocument(page([stored("rect", { id: "a" })], { modifiers: [{ id: "m", targetId: "a", ...fields }] }), { warn });
    expect(doc).not.toHaveProperty("modifiers");
    expect(warn.mock.calls[0]?.[0]).toMatch(/10000|safe allocation bounds/);
  });
});

describe("writing", () => {
  it("leaves out blob: sources, blob: instance pictures and default adjustments, in any letter case", () => {
    const doc = load(page([
      stored("image", { id: "i", src: "BLOB:http://x/1" }),
      stored("image", { id: "j", src: "https://x/a.png" }),
      stored("canvasInstance", { id: "c", sourceCanvasId: "other", instance: { poster: "blob:http://x/2", videoSrc: "blob:http://x/3" } }),
    ]));
    const text = JSON.stringify(serialiseDocument(doc, quiet));
    expect(text.toLowerCase()).not.toContain("blob:");
    expect(text).toContain("https://x/a.png");
    expect(text).not.toContain('"adjustments"');
  });

  it("keeps adjustments that differ from the defaults", () => {
    const adjustments = { ...defaultAdjustments(), brightness: { enabled: true, value: 5 } };
    const out = serialiseDocument(load(page([stored("rect", { id: "a", adjustments })])), quiet);
    expect((out.nodes as CanvasNode[])[0]?.adjustments).toEqual(adjustments);
  });

  it.each([
    ["a node carrying a modifier copy", page([stored("rect", { arrayInstance: { modifierId: "m", sourceId: "a", slot: 1 } })])],
    ["a document marked as evaluated", page([], { isEvaluatedFrame: true })],
  ])("refuses %s", (_label, doc) => {
    expect(() => serialiseDocument(doc as unknown as CanvasDocument, quiet)).toThrow(EVALUATED_FRAME_ERROR);
  });

  it("writes an unchanged node as the same stored object every time, and an edited one afresh", () => {
    // Rectangles carry a corner radius and default adjustments, so their stored form is a copy.
    const doc = load(page([stored("rect", { id: "a", cornerRadius: 4 }), stored("rect", { id: "b" })]));
    const first = serialiseDocument(doc, quiet).nodes as CanvasNode[];
    const edited = { ...doc, nodes: doc.nodes.map((n) => (n.id === "b" ? { ...n, x: 99 } : n)) };
    const second = serialiseDocument(edited, quiet).nodes as CanvasNode[];
    expect(first[0]).not.toBe(doc.nodes[0]);
    expect(second[0]).toBe(first[0]);
    expect(second[1]).not.toBe(first[1]);
    expect(second[1]).toMatchObject({ id: "b", x: 99 });
    expect(second[1]).not.toHaveProperty("adjustments");
  });

  it("does not write the canvas type", () => {
    expect(serialiseDocument({ version: 2, canvasId: "c", canvasType: "design", width: 1, height: 1, backgroundColor: "#fff", nodes: [] }, quiet)).not.toHaveProperty("canvasType");
  });
});

describe("round trip", () => {
  const components = {
    "comp-a": {
      version: 2, canvasId: "comp-a", width: 100, height: 40, backgroundColor: "transparent", isComponent: true, name: "Button",
      description: "Primary", variantGroupId: "variant-group:1", variantName: "Size=Large, State=Hover",
      componentPropertyDefinitions: { Disabled: { type: "boolean", defaultValue: false } },
      codeConnect: { componentName: "Button", importPath: "ui/button", template: "", props: {} },
      nodes: [stored("rect", { id: "ca1" }), stored("text", { id: "ca2", text: "Go" })],
    },
    "comp-b": {
      version: 2, canvasId: "comp-b", width: 100, height: 40, backgroundColor: "transparent", isComponent: true, name: "Button",
      variantGroupId: "variant-group:1", variantName: "Size=Small, State=Hover", nodes: [stored("ellipse", { id: "cb1" })],
    },
  };

  const fixture = page(
    [
      stored("region", { id: "r1", label: "Sky\nblue", intent: "keep", hostId: "img", points: [{ x: 1, y: 2 }, { x: 3, y: 4 }, { x: 5, y: 0 }] }),
      stored("image", { id: "img", imageId: "img-1", src: "https://x/a.png", maskId: "mask-1", crop: { x: 0, y: 0, width: 50, height: 50 }, cornerRadius: { tl: 1, tr: 2, br: 3, bl: 4 }, perspectiveCorners: [{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 1, y: 1 }, { x: 0, y: 1 }], puppetPins: [{ id: "p1", x: 0.5 }] }),
      stored("rect", { id: "rect", fill: "linear-gradient(90deg, #000000 0%, #FFFFFF 100%)", cornerRadius: 4, flipH: true, rotation: 30, fillVariableId: "c1", styleIds: { paintId: "paint:1" }, effects: { shadow: { blur: 3 } }, exportPresets: [{ id: "e", type: "image/png", scale: 2 }] }),
      stored("ellipse", { id: "ell", arcSweep: 90, arcInnerRadius: 0.5 }),
      stored("path", { id: "pen", pen: true, points: [{ x: 0, y: 0, in: null, out: [1, 1] }], closed: true }),
      stored("path", { id: "star", poly: true, closed: true, polyKind: "star", spikes: 5, innerRatio: 0.4, points: [[0, 0], [1, 1]] }),
      stored("text", { id: "txt", text: "Hello", fontSize: 20, lineHeight: 40, textPath: { points: [], startOffset: 9 } }),
      stored("group", { id: "frame", frame: true, isFrame: true, containerType: "frame", clipContent: false, autoLayout: { mode: "row" }, slot: ["Card"] }),
      stored("boolean", { id: "bool", operation: "subtract", parentId: "frame", sources: [{ type: "rect", x: 0, y: 0, w: 1, h: 1 }, { type: "ellipse", x: 1, y: 1, w: 1, h: 1 }] }),
      stored("adjustment", { id: "adj", adjustmentKind: "levels", adjustments: { levels: { black: 5 } } }),
      stored("video", { id: "vid", assetId: "v1", media: { speed: 2, loop: false } }),
      stored("model3d", { id: "m3d", assetId: "model3d-1", model: { formaScript: "cube()" } }),
      stored("canvasInstance", { id: "inst", sourceCanvasId: "comp-a", instance: { layoutMode: "fill", overrides: { nodes: { ca2: { text: "Stop" } } } }, spatial: { z: 3 }, componentProperties: { Disabled: true } }),
      stored("rect", { id: "clipped", clipTo: "rect", opacity: 0.5, animations: [{ property: "x", keyframes: [{ time: 0, value: 0 }, { time: 8, value: 10, easing: "hold" }] }] }),
    ],
    {
      canvasId: "page-main", backgroundColor: "#101010", isCanvasRoot: true, psdDepth: 16,
      stroke: "#ff0000", strokeWidth: 2, strokeDash: [4, 2],
      guides: [{ type: "v", pos: 10 }, { type: "h", pos: 5 }],
      crop: { x: 0, y: 0, width: 400, height: 300 },
      colorVariables: [{ id: "c1", name: "Ink", value: "#222222" }],
      designTokens: { colors: { accent: "#2563EB" }, spacing: [0, 4] },
      designMd: "Quiet and bold.", designSystemId: "preset-1", designSystem: soundDesignSystem(),
      styles: { paint: [{ id: "paint:1", name: "Ink", value: { stroke: "#333333" } }], text: [], effect: [] },
      modifiers: [{ id: "mod", type: "gridArray", targetId: "clipped", rows: 2, cols: 3, step: { x: 10, y: 10 } }],
      timeline: { duration: 3, fps: 24, loop: true },
      prototype: { startFrameId: "frame", interactions: [{ id: "i1", sourceId: "rect", action: "navigate", targetId: "frame", duration: 2500 }] },
      comments: [{ id: "k1", x: 1, y: 2, resolved: "1", createdAt: "2026-01-02T00:00:00Z", author: "Ana", body: " Looks good " }],
      components,
      name: "Main", isComponent: true, variantGroupId: "variant-group:2", variantName: "Kind=Page", description: "Top",
    },
  );

  it("load(save(load(x))) equals load(x)", () => {
    const once = load(fixture);
    const twice = load(JSON.parse(JSON.stringify(serialiseDocument(once, quiet))));
    expect(twice).toEqual(once);
  });

  it("keeps every document-level field, component variants included", () => {
    const saved = serialiseDocument(load(fixture), quiet);
    for (const field of [
      "canvasId", "backgroundColor", "isCanvasRoot", "psdDepth", "stroke", "strokeWidth", "strokeDash", "guides", "crop",
      "colorVariables", "variablesV2", "designTokens", "designMd", "designSystemId", "designSystem", "styles", "modifiers",
      "timeline", "prototype", "comments", "components", "name", "isComponent", "variantGroupId", "variantName", "description",
    ]) {
      expect(saved, field).toHaveProperty(field);
    }
    const comp = (saved.components as Record<string, Record<string, unknown>>)["comp-a"];
    expect(comp).toMatchObject({ isComponent: true, name: "Button", variantGroupId: "variant-group:1", variantName: "Size=Large, State=Hover", description: "Primary" });
    expect(comp?.componentPropertyDefinitions).toEqual(components["comp-a"].componentPropertyDefinitions);
    expect((comp?.nodes as unknown[]).length).toBe(2);
  });

  it("keeps every node and the fields of every kind", () => {
    const doc = load(JSON.parse(JSON.stringify(serialiseDocument(load(fixture), quiet))));
    expect(doc.nodes.map((n) => n.id)).toEqual(["img", "rect", "ell", "pen", "star", "txt", "frame", "bool", "adj", "vid", "m3d", "inst", "clipped", "r1"]);
    expect(byId(doc, "r1")).toMatchObject({ hostId: "img", intent: "keep", label: "Sky\nblue" });
    expect(byId(doc, "img")).toMatchObject({ imageId: "img-1", maskId: "mask-1", crop: { x: 0, y: 0, width: 50, height: 50 }, puppetPins: [{ id: "p1", x: 0.5, y: 0, restX: 0.5, restY: 0 }] });
    expect(byId(doc, "rect")).toMatchObject({ fill: "#222222", stroke: "#333333", cornerRadius: 4, flipH: true, rotation: 30, exportPresets: [{ id: "e", type: "image/png", scale: 2 }] });
    expect(byId(doc, "ell")).toMatchObject({ arcSweep: 90, arcInnerRadius: 0.5 });
    expect(byId(doc, "txt")).toMatchObject({ lineHeight: 2, textPath: { startOffset: 9, side: "top", reverse: false } });
    expect(byId(doc, "frame")).toMatchObject({ clipContent: false, autoLayout: { mode: "row" }, slot: ["Card"] });
    expect(byId(doc, "bool")).toMatchObject({ parentId: "frame", operation: "subtract" });
    expect(byId(doc, "adj").adjustments?.levels.black).toBe(5);
    expect(byId(doc, "inst")).toMatchObject({ componentProperties: { Disabled: true }, spatial: { z: 3 }, instance: { layoutMode: "fill" } });
    expect(byId(doc, "clipped")).toMatchObject({ clipTo: "rect" });
    expect(doc.timeline).toEqual({ duration: 8, fps: 24, loop: true });
    expect(doc.prototype).toEqual({ startFrameId: "frame", interactions: [{ id: "i1", sourceId: "rect", trigger: "click", action: "navigate", targetId: "frame", transition: "instant", easing: "ease-out", duration: 2000 }] });
    expect(doc.comments).toMatchObject([{ id: "k1", resolved: true, createdAt: Date.parse("2026-01-02T00:00:00Z"), messages: [{ body: "Looks good", author: { name: "Ana" } }] }]);
  });
});

describe("deep hierarchies on load", () => {
  it("keeps a 20 000-deep chain of groups and breaks a long cycle once", () => {
    const chain = Array.from({ length: 20_000 }, (_, i) => stored("group", { id: `g${i}`, ...(i > 0 ? { parentId: `g${i - 1}` } : { parentId: "g19999" }) }));
    const doc = load(page(chain));
    expect(doc.nodes.filter((x) => typeof x.parentId === "string")).toHaveLength(19_999);
  });
});

describe("what loading and writing keep", () => {
  it.each<[string, unknown, unknown]>([
    ["short types", { type: "v", pos: 10 }, { type: "v", pos: 10 }],
    ["long types", { type: "horizontal", pos: 5 }, { type: "h", pos: 5 }],
    ["an orientation and a position", { id: "g", orientation: "vertical", position: 7 }, { id: "g", type: "v", pos: 7 }],
  ])("keeps guides written with %s", (_name, guide, expected) => {
    expect(load(page([], { guides: [guide, { type: "diagonal", pos: 1 }] })).guides).toEqual([expected]);
  });

  it("keeps a fixed page's own fills, corners, clipping and effects, so its promoted frame has them", async () => {
    const { promoteFixedPageToFrame } = await import("./pages");
    const fills = [{ fill: "#ff0000", opacity: 0.5, visible: true }];
    const effects = { shadow: { x: 0, y: 4, blur: 8, color: "#000000", opacity: 0.3 } };
    const doc = load(page([stored("rect", { id: "r" })], { backgroundColor: "#ffffff", fills, cornerRadius: 12, clipContent: false, effects }));
    const frame = promoteFixedPageToFrame(doc)!.nodes[0]!;
    expect(frame).toMatchObject({ fills, cornerRadius: 12, clipContent: false });
    expect(frame.effects).toEqual(doc.effects);
    expect(doc.effects).not.toBeNull();
    expect(serialiseDocument(doc, quiet)).toMatchObject({ fills, cornerRadius: 12, clipContent: false });
  });

  it("renames a repeated node id, keeping references to the first node", () => {
    const warn = vi.fn();
    const doc = deserialiseDocument(
      page([stored("group", { id: "g" }), stored("rect", { id: "g" }), stored("rect", { id: "g-2" }), stored("rect", { id: "child", parentId: "g" })]),
      { warn },
    )!;
    expect(doc.nodes.map((n) => n.id)).toEqual(["g", "g-3", "g-2", "child"]);
    expect(byId(doc, "child").parentId).toBe("g");
    expect(warn).toHaveBeenCalledWith(expect.stringContaining('"g" to "g-3"'));
  });

  it("writes no variables for a document that had none, and keeps real ones", () => {
    expect(serialiseDocument(load(page([])), quiet)).not.toHaveProperty("variablesV2");
    const withColour = serialiseDocument(load(page([], { colorVariables: [{ id: "c1", name: "Brand", value: "#123456" }] })), quiet);
    expect((withColour.variablesV2 as { collections: { variables: unknown[] }[] }).collections[0]!.variables).toHaveLength(1);
  });

  it("leaves out a canvas instance that would not load again", () => {
    const warn = vi.fn();
    const good = load(page([stored("canvasInstance", { id: "ok", sourceCanvasId: "other" })])).nodes[0]!;
    const broken = { ...good, id: "bad", sourceCanvasId: "" } as CanvasNode;
    const written = serialiseDocument({ ...load(page([])), nodes: [good, broken] }, { warn });
    expect((written.nodes as CanvasNode[]).map((n) => n.id)).toEqual(["ok"]);
    expect(warn).toHaveBeenCalledWith(expect.stringContaining('left out canvas instance "bad"'));
  });
});
