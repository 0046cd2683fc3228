import { describe, expect, it } from "vitest";

import { serialiseDocument } from "../../document_io";
import { dozazeDocument, dozazeGroupNode, dozazeRectNode, dozazeTextNode, type CanvasNode } from "../../nodes";
import { normalizeStyles, type StyleType } from "../../styles";
import { EditorEngine } from "../editor_engine";
import { linkedStyleId, sharedStyles } from "./shared_styles";

const rect = (id: string, fill: string, extra: Partial<CanvasNode> = {}): CanvasNode => ({ ...dozazeRectNode(0, 0, 10, 10, fill), id, ...extra });
const text = (id: string): CanvasNode => ({ ...dozazeTextNode(0, 0, "Hi"), id, fontSize: 40 });
const group = (id: string): CanvasNode => ({ ...dozazeGroupNode(0, 0, 10, 10), id });

function open(nodes: CanvasNode[], selected: string[]): EditorEngine {
  const engine = new EditorEngine({ scheduleFrame: () => () => {} });
  engine.open(serialiseDocument({ ...dozazeDocument(400, 400, "#ffffff"), nodes }));
  engine.selectExactly(selected);
  return engine;
}
const node = (engine: EditorEngine, id: string) => engine.getDocument().nodes.find((n) => n.id === id)!;
const entries = (engine: EditorEngine) => engine.getHistoryEntries().map((e) => e.name);
const styles = (engine: EditorEngine, type: StyleType) => normalizeStyles(engine.getDocument().styles)[type];

describe("shared styles on the selection", () => {
  it("makes a paint style from a rectangle, applies it to a second, updates both from the first, each one entry", async () => {
    const engine = open([rect("a", "#ff0000"), rect("b", "#00ff00")], ["a"]);
    const made = sharedStyles.dozaze(engine, "paint");
    expect(made.ok).toBe(true);
    const id = made.ok ? made.styleId! : "";
    expect(id).toMatch(/^paint:/);
    expect(styles(engine, "paint")).toEqual([expect.objectContaining({ id, name: "Paint 1", value: expect.objectContaining({ fill: "#ff0000" }) })]);
    expect(linkedStyleId(node(engine, "a"), "paint")).toBe(id);

    engine.selectExactly(["b"]);
    expect(sharedStyles.apply(engine, "paint", id)).toEqual({ ok: true, styleId: id });
    expect(node(engine, "b").fill).toBe("#ff0000");

    engine.updateNode("b", { fill: "#0000ff" });
    expect(sharedStyles.update(engine, "paint", id).ok).toBe(true);
    expect([node(engine, "a").fill, node(engine, "b").fill]).toEqual(["#0000ff", "#0000ff"]);
    expect(entries(engine).filter((e) => e === "editor.history.entry.style")).toHaveLength(3);

    await engine.undo();
    expect([node(engine, "a").fill, node(engine, "b").fill]).toEqual(["#ff0000", "#0000ff"]);
  });

  it("detaches, renames and deletes, the nodes keeping their values", async () => {
    const engine = open([rect("a", "#123456"), rect("b", "#abcdef")], ["a", "b"]);
    engine.selectExactly(["a"]);
    const made = sharedStyles.dozaze(engine, "paint", "Brand");
    const id = made.ok ? made.styleId! : "";
    engine.selectExactly(["a", "b"]);
    sharedStyles.apply(engine, "paint", id);
    expect(node(engine, "b").fill).toBe("#123456");

    expect(sharedStyles.rename(engine, "paint", id, "  Brand blue ").ok).toBe(true);
    expect(styles(engine, "paint")[0]!.name).toBe("Brand blue");

    engine.selectExactly(["b"]);
    sharedStyles.detach(engine, "paint");
    expect(linkedStyleId(node(engine, "b"), "paint")).toBeNull();
    expect(node(engine, "b").styleIds).toBeUndefined();
    expect(node(engine, "b").fill).toBe("#123456");

    sharedStyles.delete(engine, "paint", id);
    expect(styles(engine, "paint")).toEqual([]);
    expect(linkedStyleId(node(engine, "a"), "paint")).toBeNull();
    expect(node(engine, "a").fill).toBe("#123456");

    await engine.undo();
    expect(styles(engine, "paint").map((s) => s.id)).toEqual([id]);
    expect(linkedStyleId(node(engine, "a"), "paint")).toBe(id);
  });

  it.each<[string, CanvasNode[], string[], (engine: EditorEngine) => { ok: boolean; error?: string }, string]>([
    ["nothing selected", [rect("a", "#000000")], [], (e) => sharedStyles.dozaze(e, "paint"), "style-node-missing"],
    ["a text style from a rectangle", [rect("a", "#000000")], ["a"], (e) => sharedStyles.dozaze(e, "text"), "style-node-incompatible"],
    ["a paint style from a plain group", [group("g")], ["g"], (e) => sharedStyles.dozaze(e, "paint"), "style-node-incompatible"],
    ["an unknown type", [rect("a", "#000000")], ["a"], (e) => sharedStyles.dozaze(e, "colour" as StyleType), "style-type-invalid"],
    ["an unknown style applied", [rect("a", "#000000")], ["a"], (e) => sharedStyles.apply(e, "paint", "paint:none"), "style-missing"],
    ["an unknown style updated", [rect("a", "#000000")], ["a"], (e) => sharedStyles.update(e, "paint", "paint:none"), "style-missing"],
    ["an unknown style deleted", [rect("a", "#000000")], ["a"], (e) => sharedStyles.delete(e, "paint", "paint:none"), "style-missing"],
    ["applied with nothing selected", [rect("a", "#000000")], [], (e) => sharedStyles.apply(e, "paint", "paint:none"), "style-node-missing"],
  ])("refuses %s without an entry or a change", (_name, nodes, selected, run, error) => {
    const engine = open(nodes, selected);
    const before = engine.getDocument();
    expect(run(engine)).toEqual({ ok: false, error });
    expect(engine.getDocument()).toBe(before);
    expect(entries(engine)).toEqual(["editor.history.entry.open"]);
  });

  it("refuses a text style on a selection holding a rectangle, and an empty name", () => {
    const engine = open([text("t"), rect("r", "#000000")], ["t"]);
    const made = sharedStyles.dozaze(engine, "text");
    const id = made.ok ? made.styleId! : "";
    expect(styles(engine, "text")[0]!.value).toMatchObject({ fontSize: 40 });
    engine.selectExactly(["t", "r"]);
    const before = engine.getDocument();
    expect(sharedStyles.apply(engine, "text", id)).toEqual({ ok: false, error: "style-node-incompatible" });
    expect(sharedStyles.rename(engine, "text", id, "   ")).toEqual({ ok: false, error: "style-name-invalid" });
    expect(engine.getDocument()).toBe(before);
    expect(node(engine, "r").fontSize).toBeUndefined();
  });

  it("applies an effect style as a whole effects record and makes no entry when nothing changes", () => {
    const shadow = { shadow: { enabled: true, color: "#000000", x: 0, y: 4, blur: 8, opacity: 50 } };
    const engine = open([rect("a", "#000000", { effects: shadow }), rect("b", "#000000")], ["a"]);
    const made = sharedStyles.dozaze(engine, "effect");
    const id = made.ok ? made.styleId! : "";
    engine.selectExactly(["b"]);
    sharedStyles.apply(engine, "effect", id);
    expect((node(engine, "b").effects as Record<string, unknown>).shadow).toMatchObject({ blur: 8 });
    const count = entries(engine).length;
    expect(sharedStyles.apply(engine, "effect", id).ok).toBe(true);
    expect(entries(engine)).toHaveLength(count);
  });
});
