import WebSocket from "ws";
import { newClientChallenge, proveSecret } from "../../base/host/companion_secret";
import type { CanvasToolSchema } from "../canvas_tools/tool_definition";

// A program connected to a real CLI bridge, as the MCP server is, for the
// page-side tests of the MCP link: it proves the secret and speaks invoke frames.

export interface ResultFrame {
  ok: boolean;
  value?: unknown;
  error?: string;
}

export interface BridgeTestAgent {
  invoke(channel: string, args?: unknown[]): Promise<ResultFrame>;
  /** The canvas the bridge would forward tool calls to, or null. */
  activeCanvas(): Promise<{ documentId: string | null; tools: CanvasToolSchema[] } | null>;
  close(): void;
}

export async function connectTestAgent(port: number, secret: string): Promise<BridgeTestAgent> {
  const client = newClientChallenge();
  const { challenge } = (await (await fetch(`http://127.0.0.1:${port}/auth/challenge?client=${client}`)).json()) as { challenge: string };
  const ws = new WebSocket(`ws://127.0.0.1:${port}`, ["qel-cli-bridge", `qel-proof.${client}.${challenge}.${await proveSecret(secret, "qel-cli-bridge", challenge)}`]);
  await new Promise((resolve, reject) => (ws.once("open", resolve), ws.once("error", reject)));
  let next = 0;
  const waiting = new Map<string, (frame: ResultFrame) => void>();
  ws.on("message", (data) => {
    const frame = JSON.parse(String(data));
    if (frame.type === "result") waiting.get(frame.id)?.(frame);
  });
  const invoke = (channel: string, args: unknown[] = []) =>
    new Promise<ResultFrame>((resolve) => {
      const id = `a${++next}`;
      waiting.set(id, resolve);
      ws.send(JSON.stringify({ type: "invoke", id, channel, args }));
    });
  return {
    invoke,
    activeCanvas: async () => ((await invoke("qel:mcp-status")).value as { canvas: { documentId: string | null; tools: CanvasToolSchema[] } | null }).canvas,
    close: () => ws.close(),
  };
}
