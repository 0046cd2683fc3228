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

export interface RecordedRequest {
  method: string;
  url: string;
  headers: IncomingHttpHeaders;
  body: any;
}

export interface FakeModelServer {
  port: number;
  baseUrl: string;
  requests: RecordedRequest[];
  script(replies: ScriptedReply[]): void;
  stop(): Promise<void>;
}

export function streamPieces(reply: ScriptedReply, stepId: string): string[];
export function startFakeModelServer(options?: { script?: ScriptedReply[]; allowedOrigins?: string[] }): Promise<FakeModelServer>;
