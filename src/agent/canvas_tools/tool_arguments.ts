import { isFiniteNumber, isPlainRecord, type UnknownRecord } from "../../canvas/records";
import { invalidArgument } from "./tool_errors";

// Readers for tool arguments: each returns the checked value or raises
// agentInvalidArgs in the exact message form the model is shown.

export type ToolArgs = UnknownRecord;

/** A model may send its arguments as JSON text; text that is not JSON travels as `raw`. */
export function parseToolArgs(args: unknown): ToolArgs {
  if (typeof args === "string") {
    try {
      const parsed: unknown = JSON.parse(args);
      return isPlainRecord(parsed) ? parsed : { raw: args };
    } catch {
      return { raw: args };
    }
  }
  return isPlainRecord(args) ? args : {};
}

export function requiredString(args: ToolArgs, name: string): string {
  const value = args[name];
  if (typeof value !== "string" || value.trim() === "") throw invalidArgument(name, "a non-empty string", value);
  return value;
}

export function optionalString(args: ToolArgs, name: string): string | undefined {
  const value = args[name];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "string") throw invalidArgument(name, "a string", value);
  return value;
}

/** An optional layer id: absent (or null) is allowed, an empty or non-string id is not. */
export function optionalLayerId(args: ToolArgs, name: string): string | undefined {
  const value = args[name];
  if (value === undefined || value === null) return undefined;
  return requiredString(args, name);
}

export function requiredNumber(args: ToolArgs, name: string): number {
  const value = args[name];
  if (!isFiniteNumber(value)) throw invalidArgument(name, "a finite number", value);
  return value;
}

export function optionalNumber(args: ToolArgs, name: string): number | undefined {
  const value = args[name];
  if (value === undefined || value === null) return undefined;
  return requiredNumber(args, name);
}

/** A list of layer ids, at least `min` long, every id a non-empty string; duplicates kept for the caller to drop. */
export function layerIdList(args: ToolArgs, min: number, name = "layerIds"): string[] {
  const value = args[name];
  if (!Array.isArray(value) || value.length < min) throw invalidArgument(name, `an array of at least ${min} id(s)`, value);
  if (!value.every((id) => typeof id === "string" && id.trim() !== "")) throw invalidArgument(name, "non-empty string ids", value);
  return value as string[];
}

export function oneOf<T extends string>(args: ToolArgs, name: string, allowed: readonly T[], fallback?: T): T {
  const value = args[name];
  if (value === undefined && fallback !== undefined) return fallback;
  if (typeof value !== "string" || !(allowed as readonly string[]).includes(value)) {
    throw invalidArgument(name, allowed.join(", ").replace(/, ([^,]*)$/, " or $1"), value);
  }
  return value as T;
}
