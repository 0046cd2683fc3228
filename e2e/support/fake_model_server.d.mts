// Types for the page-side unit tests, which start the same fake model service.
import type { IncomingHttpHeaders } from "node:http";

export interface ScriptedCall {
  name: string;
  arguments: unknown;
}

export interface ScriptedReply {
  text?: string;
  toolCalls?: ScriptedCall[];
  delayMs?: number;
  batch?: number;
  status?: number;
  body?: string;
  hang?: boolean;
  raw?: string;
  repeat?: boolean;
}

/** A chat request's body as the server parsed it (its text when it was not JSON). */
export interface RecordedBody {
  model?: string;
  stream?: boolean;
  messages?: Array<{ role: string; content: unknown; tool_call_id?: string }>;
  tools?: unknown[];
  [field: string]: unknown;
}

export interface RecordedRequest {
  method: string;
  url: string;
  headers: IncomingHttpHeaders;
  body: RecordedBody;
}

export interface FakeModelServer {
  port: number;
  baseUrl: string;
  requests: RecordedRequest[];
  script(replies: ScriptedReply[]): void;
  stop(): Promise<void>;
}

export function streamPieces(reply: ScriptedReply, stepId: string): string[];
export function contentStreamPieces(reply: ScriptedReply): string[];
export function startFakeModelServer(options?: { script?: ScriptedReply[]; allowedOrigins?: string[] }): Promise<FakeModelServer>;
