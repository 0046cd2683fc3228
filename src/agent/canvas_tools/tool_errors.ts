// The errors canvas tools raise. The code is also the start of the message, so
// a caller that only shows the message still tells the model what went wrong.

export const TOOL_ERROR = {
  noEditor: "agentNoEditor",
  nodeNotFound: "agentNodeNotFound",
  invalidArgs: "agentInvalidArgs",
  captureFailed: "agentCaptureFailed",
} as const;
export type ToolErrorCode = (typeof TOOL_ERROR)[keyof typeof TOOL_ERROR];

export class CanvasToolError extends Error {
  readonly code: ToolErrorCode;

  constructor(code: ToolErrorCode, detail: string) {
    super(`${code}: ${detail}`);
    this.name = "CanvasToolError";
    this.code = code;
  }
}

export function invalidArgs(detail: string): CanvasToolError {
  return new CanvasToolError(TOOL_ERROR.invalidArgs, detail);
}

export function nodeNotFound(id: string): CanvasToolError {
  return new CanvasToolError(TOOL_ERROR.nodeNotFound, `Layer ${JSON.stringify(id)} does not exist`);
}

/** The offending value as the message forms quote it; undefined has no JSON form of its own. */
export function quoted(value: unknown): string {
  return value === undefined ? "undefined" : JSON.stringify(value);
}

export function invalidArgument(name: string, expected: string, value: unknown): CanvasToolError {
  return invalidArgs(`Invalid argument "${name}": expected ${expected}, got ${quoted(value)}`);
}

export function invalidField(path: string, expected: string, value: unknown): CanvasToolError {
  return invalidArgs(`Invalid field "${path}": expected ${expected}, got ${quoted(value)}`);
}
