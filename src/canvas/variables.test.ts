import { describe, expect, it } from "vitest";

import type { CanvasDocument, CanvasNode } from "./nodes";
import {
  applyVariableBindings,
  convertVariableValue,
  deriveColorVariables,
  migrateColorVariables,
  normalizeColorVariables,
  normalizeVariables,
  resolveVariableValue,
} from "./variables";

const collection = (id: string, variables: unknown[], modes = [{ id: "light", name: "Light" }, { id: "dark", name: "Dark" }]) => ({ id, name: id, modes, variables });
const doc = (nodes: Record<string, unknown>[], variablesV2: unknown): CanvasDocument =>
  ({ version: 2, width: 10, height: 10, backgroundColor: "transparent", nodes: nodes.map((n) => ({ kind: "rect", x: 0, y: 0, width: 1, height: 1, ...n }) as CanvasNode), variablesV2 }) as CanvasDocument;

describe("normalizeVariables", () => {
  it("gives the first mode a value held only by a later mode, and every mode a value", () => {
    const v = normalizeVariables({ collections: [collection("c", [{ id: "v", type: "number", valuesByMode: { dark: "12" } }])] });
    expect(v.collections[0]!.variables[0]!.valuesByMode).toEqual({ light: 12, dark: 12 });
    expect(v.activeModeByCollection).toEqual({ c: "light" });
  });

  it("keeps the first of two variables sharing an id across collections and drops valueless ones", () => {
    const v = normalizeVariables({
      collections: [
        collection("a", [{ id: "x", type: "string", value: "one" }, { id: "empty", type: "color", value: "red" }]),
        collection("b", [{ id: "x", type: "string", value: "two" }]),
      ],
    });
    expect(v.collections.map((c) => c.variables.map((x) => x.id))).toEqual([["x"], []]);
  });

  it("gives a collection without valid modes the default mode", () => {
    expect(normalizeVariables({ collections: [{ id: "c", modes: [{ id: "" }], variables: [] }] }).collections[0]!.modes).toEqual([{ id: "mode:default", name: "Default" }]);
  });

  it.each([
    ["color", " #ABC ", "#ABC"],
    ["color", "#abcd", undefined],
    ["number", "12", 12],
    ["number", " ", undefined],
    ["string", 5, "5"],
    ["boolean", "true", true],
    ["boolean", "yes", undefined],
  ] as const)("a %s variable converts %j to %j", (type, raw, expected) => {
    expect(convertVariableValue(type, raw)).toBe(expected);
  });
});

describe("legacy colour variables", () => {
  it("keeps valid entries, the first of an id winning", () => {
    expect(normalizeColorVariables([{ id: "a", name: "A", value: "#111" }, { id: "a", name: "B", value: "#222" }, { id: "b", name: "", value: "#333" }, { id: "c", name: "C", value: "blue" }])).toEqual([{ id: "a", name: "A", value: "#111" }]);
  });

  it("migrates a legacy list into a Colors collection and derives the list back", () => {
    const migrated: CanvasDocument = migrateColorVariables({ ...doc([{ id: "n", fillVariableId: "a" }], undefined), colorVariables: [{ id: "a", name: "Ink", value: "#123456" }] });
    expect(migrated.variablesV2).toMatchObject({ collections: [{ id: "collection:colors", name: "Colors", modes: [{ id: "mode:default" }] }] });
    expect(migrated.colorVariables).toEqual([{ id: "a", name: "Ink", value: "#123456" }]);
    expect(migrated.nodes[0]!.fill).toBe("#123456");
  });

  it("derives the list from the active mode of the colours collection", () => {
    const v = normalizeVariables({ collections: [collection("collection:colors", [{ id: "bg", type: "color", valuesByMode: { light: "#fff", dark: "#000" } }])], activeModeByCollection: { "collection:colors": "dark" } });
    expect(deriveColorVariables(v)).toEqual([{ id: "bg", name: "bg", value: "#000" }]);
  });
});

describe("bindings", () => {
  it("clamps a bound opacity to 1 and corner radius to at least 0", () => {
    const d = doc([{ id: "n", opacityVariableId: "o", cornerRadiusVariableId: "r" }], { collections: [collection("c", [{ id: "o", type: "number", value: 3 }, { id: "r", type: "number", value: -4 }])] });
    expect(applyVariableBindings(d).nodes[0]).toMatchObject({ opacity: 1, cornerRadius: 0 });
  });

  it("leaves properties alone for an alias loop, a wrong type and a missing variable, returning the same document", () => {
    const d = doc([{ id: "n", fill: "#000", fillVariableId: "a", textVariableId: "num", strokeVariableId: "gone" }], {
      collections: [collection("c", [{ id: "a", type: "color", value: "#111", aliasOf: "b" }, { id: "b", type: "color", value: "#222", aliasOf: "a" }, { id: "num", type: "number", value: 1 }])],
    });
    expect(resolveVariableValue(normalizeVariables(d.variablesV2), "a")).toBeNull();
    expect(applyVariableBindings(d)).toBe(d);
  });

  it("follows an alias to the value in its collection's active mode", () => {
    const d = doc([{ id: "n", textVariableId: "label" }], {
      collections: [collection("c", [{ id: "label", type: "string", value: "x", aliasOf: "base" }, { id: "base", type: "string", valuesByMode: { light: "Day", dark: "Night" } }])],
      activeModeByCollection: { c: "dark" },
    });
    expect(applyVariableBindings(d).nodes[0]!.text).toBe("Night");
  });
});
