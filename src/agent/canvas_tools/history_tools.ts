import { invalidArgs, invalidArgument } from "./tool_errors";
import type { CanvasToolDefinition, ToolContext } from "./tool_definition";

// Undo and redo for agents: they move through the history, adding no entry.

function stepsArg(value: unknown): number {
  if (value === undefined) return 1;
  if (typeof value !== "number" || !Number.isInteger(value) || value < 1) throw invalidArgument("steps", "an integer of at least 1", value);
  return value;
}

async function move(direction: "undo" | "redo", args: Record<string, unknown>, { editor }: ToolContext) {
  const steps = stepsArg(args.steps);
  const step = editor[direction];
  if (typeof step !== "function") throw invalidArgs("The editor does not support undo");
  const can = direction === "undo" ? editor.canUndo : editor.canRedo;
  for (let i = 0; i < steps; i++) {
    if (can && !can.call(editor)) break;
    await step.call(editor);
  }
  return { ok: true, steps };
}

const STEPS_SCHEMA = { type: "object", properties: { steps: { type: "integer", minimum: 1 } }, additionalProperties: false };

export const undoTool: CanvasToolDefinition = {
  name: "undo",
  description: "Undo the last change (or the given number of steps, default 1).",
  parameters: STEPS_SCHEMA,
  execute: (args, context) => move("undo", args, context),
};

export const redoTool: CanvasToolDefinition = {
  name: "redo",
  description: "Redo the last undone change (or the given number of steps, default 1).",
  parameters: STEPS_SCHEMA,
  execute: (args, context) => move("redo", args, context),
};
