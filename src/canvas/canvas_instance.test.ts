import { describe, expect, it } from "vitest";

import { dozazeCanvasInstanceNode, normalizeCanvasInstance, stripInstanceBlobs, validateCanvasIdentity } from "./canvas_instance";
import type { CanvasNode } from "./nodes";

const valid = { id: "i", kind: "canvasInstance", x: 0, y: 0, width: 10, height: 10, sourceCanvasId: " src " };

describe("normalizeCanvasInstance", () => {
  it("fills the settings with their defaults, trims strings and keeps unknown setting keys", () => {
    const node = normalizeCanvasInstance({ ...valid, name: " Card ", instance: { extra: 1, poster: " p.png " } });
    expect(node).toMatchObject({
      sourceCanvasId: "src", name: "Card",
      instance: { extra: 1, layoutMode: "fixed", playbackMode: "live", playbackStart: 0, cameraId: null, poster: "p.png", videoAssetId: null, videoSrc: null, parameters: {}, overrides: {} },
    });
  });

  it.each([
    ["a list", [], "Canvas instance node must be a plain object"],
    ["an empty id", { ...valid, id: "" }, "Instance ID must be a non-empty string"],
    ["an infinite x", { ...valid, x: Infinity }, "Instance x must be a finite number between -Infinity and Infinity"],
    ["a zero width", { ...valid, width: 0 }, "Instance width must be a finite number between 2.220446049250313e-16 and Infinity"],
    ["a missing source", { ...valid, sourceCanvasId: undefined }, "Source canvas ID must be a non-empty string"],
    ["settings that are text", { ...valid, instance: "x" }, "Canvas instance settings must be a plain object"],
    ["an unknown layout mode", { ...valid, instance: { layoutMode: "stretch" } }, "Unsupported instance layout mode"],
    ["a negative start", { ...valid, instance: { playbackStart: -1 } }, "Instance playback start must be a finite number between 0 and Infinity"],
    ["an empty poster", { ...valid, instance: { poster: " " } }, "Instance poster must be a non-empty string"],
    ["a NaN deep in overrides", { ...valid, instance: { overrides: { nodes: { a1: { opacity: Number.NaN } } } } }, "Instance overrides.nodes.a1.opacity must be a finite number"],
    ["a list index in a path", { ...valid, instance: { parameters: { list: [1, undefined] } } }, "Instance parameters.list[1] must be a plain object"],
    ["an unsafe key", { ...valid, instance: { parameters: JSON.parse('{"__proto__": 1}') } }, "Instance parameters has an invalid key"],
    ["a bad spatial z", { ...valid, spatial: { z: "1" } }, "Node z must be a finite number"],
  ])("refuses %s", (_label, node, message) => {
    expect(() => normalizeCanvasInstance(node)).toThrow(message);
  });

  it("refuses a cycle in overrides", () => {
    const overrides: Record<string, unknown> = {};
    overrides.self = overrides;
    expect(() => normalizeCanvasInstance({ ...valid, instance: { overrides } })).toThrow("Instance overrides.self must not contain a cycle");
  });

  it("makes a node with the common defaults and the default box", () => {
    expect(dozazeCanvasInstanceNode({ sourceCanvasId: "a" })).toMatchObject({ width: 320, height: 180, opacity: 1, instance: { layoutMode: "fixed" } });
  });
});

describe("instance blobs and canvas identity", () => {
  it("sets blob: pictures to null and leaves other nodes alone", () => {
    const node = normalizeCanvasInstance({ ...valid, instance: { poster: "blob:x", videoSrc: "https://v" } });
    expect(stripInstanceBlobs(node).instance).toMatchObject({ poster: null, videoSrc: "https://v" });
    const plain = normalizeCanvasInstance(valid);
    expect(stripInstanceBlobs(plain)).toBe(plain);
  });

  it("rejects a canvas that contains an instance of itself", () => {
    const nodes = [normalizeCanvasInstance(valid)] as CanvasNode[];
    expect(() => validateCanvasIdentity({ canvasId: "src", nodes })).toThrow("A canvas cannot contain an instance of itself");
    expect(validateCanvasIdentity({ canvasId: " other ", nodes })).toEqual({ canvasId: "other" });
    expect(validateCanvasIdentity({ nodes })).toEqual({});
    expect(() => validateCanvasIdentity({ canvasId: "", nodes })).toThrow("Canvas ID must be a non-empty string");
  });
});
