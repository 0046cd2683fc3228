import { describe, expect, it } from "vitest";
import { emptyDocumentFields } from "../../canvas/editor/store/design_state";
import { tabViews } from "./document_tabs";

const saved = (fileName: string, isDirty: boolean) => ({ ...emptyDocumentFields(), fileName, isDirty });

describe("the document tabs", () => {
  it("read the active tab from the store and the others from what they saved; same names are numbered", () => {
    const tabs = tabViews({
      activeDocumentId: "d2",
      fileName: "Untitled.qel",
      isDirty: true,
      openDocuments: [
        { id: "d1", saved: saved("Untitled.qel", false) },
        { id: "d2" },
        { id: "d3", saved: saved("Poster.qel", true) },
        { id: "d4", saved: saved("Untitled.qel", true) },
      ],
    });
    expect(tabs).toEqual([
      { id: "d1", name: "Untitled", dirty: false, active: false },
      { id: "d2", name: "Untitled 2", dirty: true, active: true },
      { id: "d3", name: "Poster", dirty: true, active: false },
      { id: "d4", name: "Untitled 3", dirty: true, active: false },
    ]);
  });
});
