import { isFiniteNumber } from "../../canvas/records";
import { canvasToolHost } from "./canvas_editor";
import { invalidArgs } from "./tool_errors";
import type { EditorlessToolDefinition } from "./tool_definition";

// new_document: a fresh project for the agent to work in. Its two refusals
// are results, so a model can ask the user and call again with force.

const DEFAULT_NEW_DOCUMENT = { width: 1440, height: 900, name: "Untitled" } as const;
const MAX_SIDE = 100000;

export const newDocument: EditorlessToolDefinition = {
  name: "new_document",
  description:
    "Open a new project with one page of width × height (default 1440 × 900) named name (default \"Untitled\"). Answers ok false with unsaved_changes when open work is unsaved, unless force is true.",
  editorless: true,
  parameters: {
    type: "object",
    properties: {
      width: { type: "number", exclusiveMinimum: 0 },
      height: { type: "number", exclusiveMinimum: 0 },
      name: { type: "string" },
      force: { type: "boolean" },
    },
    additionalProperties: false,
  },
  execute(args) {
    const width = args.width ?? DEFAULT_NEW_DOCUMENT.width;
    const height = args.height ?? DEFAULT_NEW_DOCUMENT.height;
    if (!isFiniteNumber(width) || !isFiniteNumber(height) || width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE) return { ok: false, error: "invalid_size" };
    const name = typeof args.name === "string" && args.name.trim() !== "" ? args.name.trim() : DEFAULT_NEW_DOCUMENT.name;
    const open = canvasToolHost().newDocumentForAgent;
    if (!open) throw invalidArgs("The application cannot open a new document");
    const outcome = open({ width, height, name, force: args.force === true });
    return outcome.ok ? { ok: true, width, height, name } : outcome;
  },
};
