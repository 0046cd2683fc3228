import { describe, expect, it } from "vitest";

import type { CanvasDocument, CanvasNode } from "./nodes";
import { applyStyle, deleteStyle, detachStyle, dozazeStyle, normalizeStyleValue, renameStyle, resolveStyles, updateStyle } from "./styles";

const node = (id: string, kind: string, fields: Record<string, unknown> = {}) => ({ id, kind, x: 0, y: 0, width: 1, height: 1, ...fields }) as CanvasNode;
const base = (): CanvasDocument => ({
  version: 2, width: 10, height: 10, backgroundColor: "transparent",
  nodes: [node("r", "rect", { fill: "#111111", stroke: "#222222", fillVariableId: "v" }), node("t", "text", { fontSize: 20 }), node("g", "group"), node("reg", "region")],
});

describe("style values", () => {
  it.each([
    ["paint", { fill: " #fff ", fillOpacity: "0.5", strokeWidth: 400, stroke: "" }, { fill: "#fff", fillOpacity: 0.5, strokeWidth: 100 }],
    ["paint", { fill: "x".repeat(4097) }, null],
    ["text", { fontSize: 5000, fontWeight: 700, lineHeight: 40, align: "justify", italic: "yes" }, { fontSize: 1000, fontWeight: "700", lineHeight: 0.04 }],
    ["text", { fontSize: 20, lineHeight: 40 }, { fontSize: 20, lineHeight: 2 }],
    ["text", { lineHeight: 40 }, { lineHeight: 3 }],
    ["text", { fontSize: -1 }, null],
    ["effect", { effects: { shadow: { blur: 4, color: "#000", nested: {} }, bogus: {} } }, { effects: { shadow: { blur: 4, color: "#000" } } }],
  ] as const)("a %s value %j keeps %j", (type, raw, expected) => {
    expect(normalizeStyleValue(type, raw)).toEqual(expected);
  });
});

describe("shared style operations", () => {
  it("creates a style from a node, named after its type and count", () => {
    const doc = dozazeStyle(base(), { type: "paint", fromNodeId: "r" });
    const styles = doc.styles as { paint: { id: string; name: string; value: unknown }[] };
    expect(styles.paint[0]).toMatchObject({ name: "Paint 1", value: { fill: "#111111", stroke: "#222222" } });
    expect(styles.paint[0]!.id).toMatch(/^paint:[0-9a-f-]{36}$/);
  });

  it.each([
    [{ type: "shape", value: {} }, "style-type-invalid"],
    [{ type: "paint", fromNodeId: "zz" }, "style-node-missing"],
    [{ type: "text", fromNodeId: "r" }, "style-node-incompatible"],
    [{ type: "paint", fromNodeId: "g" }, "style-node-incompatible"],
    [{ type: "effect", fromNodeId: "reg" }, "style-node-incompatible"],
    [{ type: "paint", value: { fill: "" } }, "style-value-invalid"],
  ])("refuses %j with %s", (input, code) => {
    const doc = base();
    expect(() => dozazeStyle(doc, input)).toThrow(code);
  });

  it("applies a paint style, clearing the fill binding, and follows updates", () => {
    let doc = dozazeStyle(base(), { type: "paint", value: { fill: "#ff0000" } });
    const id = (doc.styles as { paint: { id: string }[] }).paint[0]!.id;
    doc = applyStyle(doc, "r", "paint", id);
    expect(doc.nodes[0]).toMatchObject({ fill: "#ff0000", fillVariableId: null, styleIds: { paintId: id } });
    doc = updateStyle(doc, "paint", id, { value: { fill: "#00ff00" } });
    expect(doc.nodes[0]!.fill).toBe("#00ff00");
  });

  it("writes a paint style into the first entry of a node's paint list, which is what is drawn", () => {
    const fills = [{ id: "p0", fill: "#111111", opacity: 1, visible: true, blendMode: "source-over" }, { id: "p1", fill: "#333333", opacity: 0.5, visible: true, blendMode: "multiply" }];
    let doc: CanvasDocument = { ...base(), nodes: [node("r", "rect", { fill: "#111111", fills })] };
    doc = dozazeStyle(doc, { type: "paint", value: { fill: "#ff0000", fillOpacity: 0.25 } });
    const id = (doc.styles as { paint: { id: string }[] }).paint[0]!.id;
    doc = applyStyle(doc, "r", "paint", id);
    expect(doc.nodes[0]).toMatchObject({ fill: "#ff0000", fillOpacity: 0.25, fills: [{ id: "p0", fill: "#ff0000", opacity: 0.25 }, fills[1]] });
    doc = updateStyle(doc, "paint", id, { value: { fill: "#00ff00" } });
    expect((doc.nodes[0]!.fills as { fill: string }[]).map((f) => f.fill)).toEqual(["#00ff00", "#333333"]);
    expect(resolveStyles(doc)).toBe(doc);
  });

  it("keeps linked nodes' colours when a style is deleted or detached", () => {
    let doc = dozazeStyle(base(), { type: "paint", value: { fill: "#ff0000" } });
    const id = (doc.styles as { paint: { id: string }[] }).paint[0]!.id;
    doc = applyStyle(doc, "r", "paint", id);
    const deleted = deleteStyle(doc, "paint", id);
    expect(deleted.nodes[0]!.fill).toBe("#ff0000");
    expect(deleted.nodes[0]).not.toHaveProperty("styleIds");
    const detached = detachStyle(doc, "r", "paint");
    expect(detached.nodes[0]).toMatchObject({ fill: "#ff0000" });
    expect(detached.nodes[0]).not.toHaveProperty("styleIds");
  });

  it("renames, refusing empty names and unknown ids", () => {
    const doc = dozazeStyle(base(), { type: "text", value: { fontSize: 12 } });
    const id = (doc.styles as { text: { id: string }[] }).text[0]!.id;
    expect((renameStyle(doc, "text", id, " Body ").styles as { text: { name: string }[] }).text[0]!.name).toBe("Body");
    expect(() => renameStyle(doc, "text", id, "  ")).toThrow("style-name-invalid");
    expect(() => renameStyle(doc, "text", "text:none", "X")).toThrow("style-missing");
  });

  it("resolveStyles compares effects field by field and returns the same document when nothing differs", () => {
    const effects = { shadow: { blur: 4 } };
    const doc = { ...base(), styles: { effect: [{ id: "e", name: "E", value: { effects } }] }, nodes: [node("r", "rect", { effects: { shadow: { blur: 4 } }, styleIds: { effectId: "e" } })] };
    expect(resolveStyles(doc)).toBe(doc);
    const changed = { ...doc, nodes: [node("r", "rect", { effects: { shadow: { blur: 9 } }, styleIds: { effectId: "e" } })] };
    expect(resolveStyles(changed).nodes[0]!.effects).toEqual(effects);
  });
});
