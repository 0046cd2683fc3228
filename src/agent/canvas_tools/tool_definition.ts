import { freezeDeep } from "../../canvas/immutability";
import type { CanvasToolEditor } from "./canvas_editor";
import type { ToolArgs } from "./tool_arguments";

// One canvas tool: the schema the model is shown (the common function-calling
// form) and the executor that runs a call of it.

export interface JsonSchema {
  readonly type?: string | readonly string[];
  readonly description?: string;
  readonly properties?: Readonly<Record<string, JsonSchema>>;
  readonly required?: readonly string[];
  readonly additionalProperties?: boolean;
  readonly items?: JsonSchema;
  readonly enum?: readonly unknown[];
  readonly minItems?: number;
  readonly minimum?: number;
  readonly maximum?: number;
  readonly [keyword: string]: unknown;
}

export interface CanvasToolSchema {
  readonly type: "function";
  readonly function: { readonly name: string; readonly description: string; readonly parameters: JsonSchema };
}

export interface ToolContext {
  readonly editor: CanvasToolEditor;
  readonly signal?: AbortSignal;
}

export type ToolExecutor = (args: ToolArgs, context: ToolContext) => unknown;

export interface CanvasToolDefinition {
  readonly name: string;
  readonly description: string;
  readonly parameters: JsonSchema;
  readonly execute: ToolExecutor;
  /** The presence status shown while the call runs (an i18n key). */
  readonly statusKey?: string;
  readonly editorless?: false;
}

/** A tool that runs without an editor (it opens documents), so the dispatch does not wait for one. */
export interface EditorlessToolDefinition {
  readonly name: string;
  readonly description: string;
  readonly parameters: JsonSchema;
  readonly editorless: true;
  readonly execute: (args: ToolArgs, context: { readonly signal?: AbortSignal }) => unknown;
}

export type AnyToolDefinition = CanvasToolDefinition | EditorlessToolDefinition;

/** The tool's schema record, frozen through and through: every caller shares it. */
export function schemaOf(tool: AnyToolDefinition): CanvasToolSchema {
  return freezeDeep({ type: "function" as const, function: { name: tool.name, description: tool.description, parameters: tool.parameters } });
}

export const NO_ARGUMENTS: JsonSchema = { type: "object", properties: {}, additionalProperties: false };
export const LAYER_ID: JsonSchema = { type: "string", description: "Id of an existing layer." };
export const LAYER_IDS: JsonSchema = { type: "array", items: { type: "string" } };
