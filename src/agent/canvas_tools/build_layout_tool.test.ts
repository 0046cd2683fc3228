import { afterEach, describe, expect, it, vi } from "vitest";
import { setCanvasToolHost } from "./canvas_editor";
import { historyNames, nodeOf, openToolEditor } from "./canvas_tool_fixture";
import { executeCanvasTool } from "./canvas_tool_registry";

// build_layout against a real editor engine on the shared test page: the
// whole call checked first, one entry at the end, nothing left by a failure.

afterEach(() => setCanvasToolHost({}));

const box = (x: number, y: number, width = 20, height = 20) => ({ x, y, width, height });
const rects = (count: number, x = 1000) => Array.from({ length: count }, (_, i) => ({ type: "rect", name: `R${i}`, ...box(x + i * 30, 0) }));

interface Created {
  created: Array<{ id: string; name: string; type: string }>;
  count: number;
}

describe("build_layout", () => {
  it("creates a nested layout in one entry, each node as its kind's own tool makes it", async () => {
    const editor = openToolEditor();
    const result = (await executeCanvasTool(
      "build_layout",
      {
        nodes: [
          {
            type: "frame", name: "Card", ...box(1000, 0, 300, 200), layout: "vertical", autoLayout: { gap: 8, padding: { top: 4 } },
            children: [
              { type: "text", name: "Title", ...box(1010, 10, 200, 40), text: "Hello", fontSize: 16, fontWeight: 700, lineHeight: 24, textSizing: "fixed", color: "#112233" },
              { type: "line", name: "Rule", ...box(1010, 60, 100, 0) },
              { type: "rect", name: "Button", ...box(1010, 80, 80, 30), backgroundColor: "#ff0000", cornerRadius: 4, shadow: { blur: 6 } },
              { type: "path", name: "Tick", ...box(1100, 80, 20, 10), d: "M0 0 L10 10 L20 0" },
            ],
          },
        ],
      },
      { editor },
    )) as Created;
    expect(result.count).toBe(5);
    expect(result.created.map((c) => [c.name, c.type])).toEqual([["Card", "frame"], ["Title", "text"], ["Rule", "line"], ["Button", "rect"], ["Tick", "path"]]);
    const [card, title, rule, button, tick] = result.created.map((c) => nodeOf(editor, c.id)!);
    expect(card).toMatchObject({ kind: "group", frame: true, parentId: null, fill: "#ffffff", autoLayout: { direction: "vertical", gap: 8, padding: { top: 4 } } });
    expect(title).toMatchObject({ kind: "text", parentId: card!.id, text: "Hello", fill: "#112233", boxWidth: 200, fontWeight: "700", lineHeight: 1.5, fontSize: 16 });
    const [from, to] = rule!.points as Array<{ x: number; y: number }>;
    expect([to!.x - from!.x, to!.y - from!.y, rule!.pen, rule!.fill]).toEqual([100, 0, true, "transparent"]);
    expect(button).toMatchObject({ kind: "rect", fill: "#ff0000", cornerRadius: 4, effects: { shadow: { enabled: true, blur: 6 } }, parentId: card!.id });
    expect(tick).toMatchObject({ kind: "path", pen: true, x: 1100, y: 80, width: 20, height: 10 });
    expect(historyNames(editor)).toEqual(["editor.history.entry.open", "editor.history.entry.addLayer"]);
    await executeCanvasTool("undo", {}, { editor });
    expect(editor.getDocument().nodes).toHaveLength(6);
  });

  it("draws icons from the icon set on their 24 × 24 box scaled to the node, stroked unless given both fill and stroke", async () => {
    const editor = openToolEditor();
    const result = (await executeCanvasTool(
      "build_layout",
      { nodes: [{ type: "icon", name: "Done", icon: "check", ...box(1000, 0, 48, 48), color: "#00aa00" }, { type: "icon", name: "arrow-right", ...box(1100, 0, 24, 24), fill: "#ffffff", stroke: "#000000", strokeWidth: 1 }] },
      { editor },
    )) as Created;
    const [check, arrow] = result.created.map((c) => nodeOf(editor, c.id)!);
    expect(check).toMatchObject({ kind: "path", pen: true, icon: "check", x: 1000, y: 0, width: 48, height: 48, baseWidth: 24, baseHeight: 24, stroke: "#00aa00", strokeWidth: 2, fill: "transparent" });
    expect((check!.points as Array<{ x: number; y: number }>).map((p) => [p.x, p.y])).toEqual([[20, 6], [9, 17], [4, 12]]);
    expect(arrow).toMatchObject({ icon: "arrow-right", fill: "#ffffff", stroke: "#000000", strokeWidth: 1 });
  });

  it("puts top-level nodes under the given parent, and a top-level frame into the frame that holds it", async () => {
    const editor = openToolEditor();
    const inGroup = (await executeCanvasTool("build_layout", { parentId: "cluster", nodes: rects(1, 510) }, { editor })) as Created;
    const framed = (await executeCanvasTool("build_layout", { nodes: [{ type: "frame", name: "Inner", ...box(50, 50, 100, 100) }] }, { editor })) as Created;
    expect(nodeOf(editor, inGroup.created[0]!.id)?.parentId).toBe("cluster");
    expect(nodeOf(editor, framed.created[0]!.id)?.parentId).toBe("hero");
  });

  it.each([
    ["201 nodes across nesting levels", { nodes: [{ type: "frame", name: "F", ...box(0, 0), children: rects(200) }] }, "agentInvalidArgs: nodes must contain at most 200 nodes in total"],
    ["no nodes", { nodes: [] }, "agentInvalidArgs: nodes must be a non-empty array"],
    ["an empty children list", { nodes: [{ type: "frame", name: "F", ...box(0, 0), children: [] }] }, "agentInvalidArgs: nodes[0].children must be a non-empty array"],
    ["children on a rectangle", { nodes: [{ type: "rect", name: "R", ...box(0, 0), children: rects(1) }] }, "agentInvalidArgs: nodes[0].children requires a frame"],
    ["a weight between the hundreds", { nodes: [{ type: "frame", name: "F", ...box(0, 0), children: [{ type: "text", name: "T", ...box(0, 0), fontWeight: 450 }] }] }, "agentInvalidArgs: nodes[0].children[0].fontWeight must be normal, bold or 100–900"],
    ["an unknown icon", { nodes: [...rects(1), { type: "icon", name: "spark", ...box(0, 0) }] }, "agentInvalidArgs: nodes[1].icon 'spark' is not a recognized Lucide icon"],
    ["a node key it does not know", { nodes: [{ type: "rect", name: "R", ...box(0, 0), colour: "#fff" }] }, "agentInvalidArgs: nodes[0].colour is unsupported"],
    ["an argument it does not know", { nodes: rects(1), frames: [] }, "agentInvalidArgs: frames is unsupported"],
    ["arguments that are not JSON", "make me a card", "agentInvalidArgs: expected {parentId?, nodes}"],
    ["a missing parent", { parentId: "ghost", nodes: rects(1) }, "agentInvalidArgs: parentId 'ghost' was not found"],
    ["a shape as parent", { parentId: "badge", nodes: rects(1) }, "agentInvalidArgs: parentId must reference a frame or group"],
    ["a negative width", { nodes: [{ type: "rect", name: "R", ...box(0, 0, -5, 5) }] }, "agentInvalidArgs: nodes[0].width must not be negative"],
    ["an opacity above 1", { nodes: [{ type: "rect", name: "R", ...box(0, 0), opacity: 2 }] }, "agentInvalidArgs: nodes[0].opacity must be in [0, 1]"],
    ["a path without data", { nodes: [{ type: "path", name: "P", ...box(0, 0) }] }, "agentInvalidArgs: nodes[0].d is required for a path"],
    ["path data it cannot read", { nodes: [{ type: "path", name: "P", ...box(0, 0), d: "M0 0 T 4 4" }] }, "agentInvalidArgs: nodes[0].d is not valid SVG path data (parseSvgPath: T command is not supported)"],
    ["an alignment in a frame's auto layout", { nodes: [{ type: "frame", name: "F", ...box(0, 0), autoLayout: { alignment: "center" } }] }, "agentInvalidArgs: nodes[0].autoLayout.alignment is unsupported"],
    ["a negative gap", { nodes: [{ type: "frame", name: "F", ...box(0, 0), autoLayout: { gap: -1 } }] }, 'agentInvalidArgs: Invalid field "nodes[0].autoLayout.gap": expected a finite number in [0, 100000], got -1'],
    ["auto layout on a rectangle", { nodes: [{ type: "rect", name: "R", ...box(0, 0), autoLayout: { gap: 4 } }] }, "agentInvalidArgs: nodes[0].autoLayout requires a frame"],
  ])("refuses %s before creating anything", async (_name, args, message) => {
    const editor = openToolEditor();
    const before = editor.getDocument();
    const showAgentPresence = vi.fn();
    setCanvasToolHost({ showAgentPresence });
    await expect(executeCanvasTool("build_layout", args, { editor })).rejects.toThrow(expect.objectContaining({ message }));
    expect(editor.getDocument()).toBe(before);
    expect(historyNames(editor)).toHaveLength(1);
    expect(showAgentPresence).not.toHaveBeenCalled();
  });

  it("leaves the document exactly as it was, with no entry, when the run fails on the 5th node", async () => {
    const editor = openToolEditor();
    const before = editor.getDocument();
    const controller = new AbortController();
    let shown = 0;
    // The 5th node's presence stops the run, so the 5th node is where it fails, after four were made on the canvas.
    setCanvasToolHost({ showAgentPresence: () => (++shown === 5 ? controller.abort(new Error("stopped at node 5")) : undefined) });
    await expect(executeCanvasTool("build_layout", { nodes: rects(8) }, { editor, signal: controller.signal })).rejects.toThrow("stopped at node 5");
    expect(shown).toBe(5);
    expect(editor.getDocument()).toBe(before);
    expect(historyNames(editor)).toEqual(["editor.history.entry.open"]);
  });

  it("stops when someone else changes the canvas between two nodes, keeping their change and none of its layers", async () => {
    const editor = openToolEditor();
    let shown = 0;
    // While the second node is being shown, someone renames a layer: the run notices before the third.
    setCanvasToolHost({ showAgentPresence: () => void (++shown === 2 && executeCanvasTool("rename_layer", { layerId: "badge", name: "Changed" }, { editor })) });
    const run = executeCanvasTool("build_layout", { nodes: rects(3) }, { editor });
    await expect(run).rejects.toThrow("Authoring document changed");
    expect(nodeOf(editor, "badge")?.name).toBe("Changed");
    expect(editor.getDocument().nodes.map((n) => n.name)).not.toContain("R0");
  });

  it("shows the agent's cursor over the first 8 nodes only, with each kind's status, and refuses a second run on the same canvas", async () => {
    const editor = openToolEditor();
    const showAgentPresence = vi.fn();
    const highlightLayer = vi.fn();
    setCanvasToolHost({ showAgentPresence, highlightLayer });
    const nodes = [{ type: "text", name: "T", ...box(1000, 0) }, { type: "frame", name: "F", ...box(1100, 0) }, { type: "line", name: "L", ...box(1200, 0) }, ...rects(9, 1300)];
    const first = executeCanvasTool("build_layout", { nodes }, { editor });
    await new Promise((resolve) => setTimeout(resolve, 0));
    await expect(executeCanvasTool("build_layout", { nodes: rects(1) }, { editor })).rejects.toThrow("agentInvalidArgs: Authoring is already active on this canvas");
    const result = (await first) as Created;
    expect(result.count).toBe(12);
    expect(showAgentPresence.mock.calls.map(([p]) => p.statusKey)).toEqual([
      "agent.canvas.writingText", "agent.canvas.creatingFrame", "agent.canvas.drawingPath", ...Array(5).fill("agent.canvas.drawingShape"),
    ]);
    expect(showAgentPresence.mock.calls[0]![0].box).toEqual(box(1000, 0));
    // Twelve nodes: the cursor takes 650 / 12 ms to each, under the 110 ms it takes when there are few.
    expect(showAgentPresence.mock.calls[0]![0].travelMs).toBeCloseTo(650 / 12, 9);
    // The eight nodes shown on the way, then the first created layer that the call's result names.
    expect(highlightLayer.mock.calls.map(([id]) => id)).toEqual([...result.created.slice(0, 8).map((c) => c.id), result.created[0]!.id]);
    expect(historyNames(editor)).toEqual(["editor.history.entry.open", "editor.history.entry.addLayer"]);
  });
});
