import { describe, expect, it } from "vitest";
import { renderedSize } from "../../render/export/export_render";
import { captureMaxSize, captureScale } from "./capture_tools";
import { openToolEditor } from "./canvas_tool_fixture";
import { executeCanvasTool } from "./canvas_tool_registry";

// The size a capture comes back at (the pixels themselves are checked in the
// browser and host suites, where a canvas exists).

describe("capture size", () => {
  it.each([
    ["a 4000 × 1000 page at the default", 4000, 1000, 0, [1024, 256]],
    ["a tall page", 500, 2000, 1024, [256, 1024]],
    ["work smaller than the limit, never enlarged", 300, 200, 1024, [300, 200]],
    ["a limit given as a fraction", 1000, 1000, 99.6, [100, 100]],
    ["a negative limit", 2048, 10, -5, [1024, 5]],
    ["a limit that is not a number", 2048, 1024, "big", [1024, 512]],
    ["a sliver keeps at least one pixel", 4000, 1, 1024, [1024, 1]],
  ])("%s", (_name, width, height, maxSize, expected) => {
    const box = { width, height };
    expect(renderedSize({ x: 0, y: 0, ...box }, captureScale(box, captureMaxSize(maxSize)))).toEqual({ width: expected[0], height: expected[1] });
  });
});

describe("capture failures", () => {
  it.each([
    ["capture_canvas", { layerId: "ghost" }, 'agentNodeNotFound: Layer "ghost" does not exist'],
    ["export_layers", { layerIds: [] }, "agentNodeNotFound: Selected layers have no renderable raster to export."],
    ["export_layers", {}, "agentNodeNotFound: Selected layers have no renderable raster to export."],
    ["export_layers", { layerIds: ["badge"], scale: 0 }, 'agentInvalidArgs: Invalid argument "scale": expected a finite number in (0, 8], got 0'],
    // Without a canvas to draw on (no DOM here) the render itself fails, and says so under its own code.
    ["capture_canvas", {}, "agentCaptureFailed: CANVAS_UNAVAILABLE"],
  ])("%s %j", async (tool, args, message) => {
    await expect(executeCanvasTool(tool, args, { editor: openToolEditor() })).rejects.toThrow(expect.objectContaining({ message }));
  });
});

describe("capture flushes held pixels first", () => {
  // Paint work holding its strokes outside the document, as a paint layer does;
  // its flush writes them as the layer "stroke", which exists only afterwards.
  function editorHoldingPaint(fail = false) {
    const engine = openToolEditor();
    let held = true;
    engine.registerPixelWork({
      hasUncommittedPixels: () => held,
      isDirty: () => held,
      flush: async () => {
        if (!held) return;
        await Promise.resolve();
        if (fail) throw new Error("disk full");
        const badge = engine.getDocument().nodes.find((node) => node.id === "badge")!;
        engine.setDoc({ ...engine.getDocument(), nodes: [...engine.getDocument().nodes, { ...badge, id: "stroke", name: "Stroke" }] });
        held = false;
      },
    });
    return engine;
  }

  // Rendering needs a canvas, which Node lacks: reaching the render (CANVAS_UNAVAILABLE) instead of
  // agentNodeNotFound shows the tool read the document after the flush wrote the layer.
  it.each([
    ["capture_canvas", { layerId: "stroke" }],
    ["export_layers", { layerIds: ["stroke"] }],
  ])("%s sees a layer the flush writes", async (tool, args) => {
    const engine = editorHoldingPaint();
    await expect(executeCanvasTool(tool, args, { editor: engine })).rejects.toThrow(expect.objectContaining({ message: "agentCaptureFailed: CANVAS_UNAVAILABLE" }));
    expect(engine.hasUncommittedPixels()).toBe(false);
  });

  it("a failed flush fails the capture under its own code", async () => {
    await expect(executeCanvasTool("capture_canvas", {}, { editor: editorHoldingPaint(true) })).rejects.toThrow(
      expect.objectContaining({ message: "agentCaptureFailed: The editor's paint or mask pixels could not be written: disk full" }),
    );
  });
});
