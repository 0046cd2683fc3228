import { describe, expect, it } from "vitest";
import { describeNode } from "../../../canvas/describe_node";
import type { CanvasNode } from "../../../canvas/nodes";
import panelEn from "./panel-en";

// The layer names the model asks for by message key, as the English panel
// dictionary spells them.
const english = (key: string) => panelEn[key];

describe("layer names in English", () => {
  it.each([
    [{ kind: "rect", name: "  Hero  " }, "Hero"],
    [{ kind: "region", label: "A region label longer than 18" }, "A region label lon"],
    [{ kind: "region" }, "Region"],
    [{ kind: "text", text: "" }, "Text"],
    [{ kind: "path", pen: true }, "Vector"],
    [{ kind: "path", arrow: true }, "Arrow"],
    [{ kind: "path", line: true }, "Line"],
    [{ kind: "path", poly: true, polyKind: "star" }, "Star"],
    [{ kind: "path", poly: true }, "Polygon"],
    [{ kind: "path" }, "Stroke"],
    [{ kind: "canvasInstance" }, "Canvas instance"],
    [{ kind: "group", frame: true }, "Frame"],
    [{ kind: "group" }, "Group"],
    [{ kind: "boolean", operation: "exclude" }, "Exclude overlap"],
    [{ kind: "boolean", operation: "merge" }, "Layer"],
    [{ kind: "adjustment" }, "Adjustment layer"],
    [{ kind: "video" }, "Layer 4"],
  ])("%j is shown as %s", (fields, label) => {
    expect(describeNode({ id: "x", x: 0, y: 0, width: 1, height: 1, ...fields } as CanvasNode, 3, english)).toBe(label);
  });
});
