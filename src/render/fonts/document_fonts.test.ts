import { describe, expect, it } from "vitest";

import type { CanvasNode } from "../../canvas/nodes";
import { awaitDocumentFonts } from "./document_fonts";

const text = (id: string, fields: Record<string, unknown>): CanvasNode =>
  ({ id, kind: "text", x: 0, y: 0, width: 10, height: 10, ...fields }) as CanvasNode;

describe("awaitDocumentFonts", () => {
  it("loads each family, weight and style once with all its texts, and names what fell back", async () => {
    const asked: { stack: string; text: string; weight?: string | number; italic: boolean }[] = [];
    const result = await awaitDocumentFonts(
      [
        text("a", { fontFamily: "'Inter', sans-serif", text: "Title" }),
        text("b", { fontFamily: "Inter", text: "body", textCase: "upper" }),
        text("c", { fontFamily: "'Inter'", text: "bold", fontWeight: "bold" }),
        text("d", { fontFamily: "'Brand Sans', sans-serif", text: "x" }),
        text("e", { fontFamily: "system-ui, sans-serif", text: "y" }),
        text("f", { fontFamily: "system-ui, sans-serif", text: "海报" }),
        { id: "r", kind: "rect", x: 0, y: 0, width: 1, height: 1, fontFamily: "Caveat" } as CanvasNode,
      ],
      { load: async (stack, options) => (asked.push({ stack, ...options }), !stack.includes("Brand")) },
    );
    expect(asked).toEqual([
      { stack: "'Inter', sans-serif", text: "TitleBODY", weight: undefined, italic: false },
      { stack: "'Inter'", text: "bold", weight: "bold", italic: false },
      { stack: "'Brand Sans', sans-serif", text: "x", weight: undefined, italic: false },
      { stack: "Noto Sans SC", text: "海报", weight: undefined, italic: false },
    ]);
    expect(result.fellBack).toEqual(["Brand Sans"]);
  });

  it("stops waiting at the time limit and names the families still loading", async () => {
    const result = await awaitDocumentFonts([text("a", { fontFamily: "Caveat", text: "slow" }), text("b", { fontFamily: "Lato", text: "fast" })], {
      timeoutMs: 50,
      load: (stack) => (stack === "Caveat" ? new Promise(() => {}) : Promise.resolve(true)),
    });
    expect(result.fellBack).toEqual(["Caveat"]);
  });
});
