// A stand-in for an OpenAI-compatible model service, on 127.0.0.1 (port 0):
// it records every request and answers POST /v1/chat/completions from a
// script of replies, one per request. A reply is one of
//   { text, toolCalls: [{ name, arguments }], delayMs }  a streamed answer
//   { status, body }                                     an HTTP failure
//   { hang: true }                                       never answers
//   { raw: "..." }                                       these exact stream bytes
// and `repeat: true` keeps answering it once the script reaches it; a
// streamed answer writes `batch` events (default 1) every `delayMs`.
// Streamed tool calls are split into fragments with their indices
// interleaved, with a comment line, a CRLF event and "[DONE]", as real
// services send them.
// POST <base>/models/<model>:streamGenerateContent?alt=sse answers the same
// script in the content-generation form: text in small parts, each function
// call whole in its own chunk, and the stream simply ending.
import { createServer } from "node:http";

/** @typedef {{ name: string, arguments: unknown }} ScriptedCall */
/** @typedef {{ text?: string, toolCalls?: ScriptedCall[], delayMs?: number, batch?: number, status?: number, body?: string, hang?: boolean, raw?: string, repeat?: boolean }} ScriptedReply */

/**
 * The stream of one scripted answer, as event-stream text pieces (each written separately).
 * @param {ScriptedReply} reply
 * @param {string} stepId
 */
export function streamPieces(reply, stepId) {
  const event = (/** @type {unknown} */ delta) => `data: ${JSON.stringify({ id: stepId, object: "chat.completion.chunk", choices: [{ index: 0, delta }] })}\n\n`;
  const pieces = [": keep-alive comment\n\n"];
  const calls = (reply.toolCalls ?? []).map((call, index) => {
    const args = typeof call.arguments === "string" ? call.arguments : JSON.stringify(call.arguments ?? {});
    const third = Math.ceil(args.length / 3);
    return { index, id: `${stepId}_call_${index}`, name: call.name, parts: [args.slice(0, third), args.slice(third, 2 * third), args.slice(2 * third)] };
  });
  // Each call's header first, then the argument pieces of all calls interleaved.
  for (const call of calls) pieces.push(event({ tool_calls: [{ index: call.index, id: call.id, type: "function", function: { name: call.name, arguments: "" } }] }));
  for (let part = 0; part < 3; part++) {
    for (const call of calls) {
      if (call.parts[part]) pieces.push(event({ tool_calls: [{ index: call.index, function: { arguments: call.parts[part] } }] }));
    }
  }
  const text = reply.text ?? "";
  for (let i = 0; i < text.length; i += 7) {
    const piece = event({ content: text.slice(i, i + 7) });
    // One event with CRLF line ends.
    pieces.push(i === 0 ? piece.replace(/\n/g, "\r\n") : piece);
  }
  pieces.push("data: [DONE]\n\n");
  return pieces;
}

/**
 * The content-generation stream of one scripted answer, as text pieces.
 * @param {ScriptedReply} reply
 */
export function contentStreamPieces(reply) {
  const event = (/** @type {unknown[]} */ parts) => `data: ${JSON.stringify({ candidates: [{ content: { role: "model", parts }, index: 0 }] })}\n\n`;
  const pieces = [": keep-alive comment\n\n"];
  const text = reply.text ?? "";
  for (let i = 0; i < text.length; i += 7) {
    const piece = event([{ text: text.slice(i, i + 7) }]);
    pieces.push(i === 0 ? piece.replace(/\n/g, "\r\n") : piece);
  }
  for (const call of reply.toolCalls ?? []) {
    const args = typeof call.arguments === "string" ? JSON.parse(call.arguments) : (call.arguments ?? {});
    pieces.push(event([{ functionCall: { name: call.name, args } }]));
  }
  pieces.push(`data: ${JSON.stringify({ candidates: [{ content: { role: "model", parts: [{ text: "" }] }, finishReason: "STOP", index: 0 }] })}\n\n`);
  return pieces;
}

/**
 * @param {{ script?: ScriptedReply[], allowedOrigins?: string[] }} [options]
 */
export async function startFakeModelServer({ script = [], allowedOrigins } = {}) {
  /** @type {ScriptedReply[]} */
  let queue = [...script];
  /** @type {Array<{ method: string, url: string, headers: import("node:http").IncomingHttpHeaders, body: any }>} */
  const requests = [];
  /** @type {Set<import("node:http").ServerResponse>} */
  const hanging = new Set();
  let step = 0;

  const next = () => {
    const reply = queue[0];
    if (!reply) return { status: 500, body: "the fake model server has no reply left in its script" };
    if (!reply.repeat) queue.shift();
    return reply;
  };

  const server = createServer((req, res) => {
    const origin = req.headers.origin;
    if (origin && (!allowedOrigins || allowedOrigins.includes(origin))) {
      res.setHeader("Access-Control-Allow-Origin", origin);
      res.setHeader("Access-Control-Allow-Headers", "Content-Type, Authorization, anthropic-dangerous-direct-browser-access, x-goog-api-key");
      res.setHeader("Access-Control-Allow-Methods", "POST, OPTIONS");
      res.setHeader("Vary", "Origin");
    }
    if (req.method === "OPTIONS") return res.writeHead(204).end();
    const chunks = [];
    req.on("data", (chunk) => chunks.push(chunk));
    req.on("end", () => {
      const text = Buffer.concat(chunks).toString("utf8");
      let body = text;
      try {
        body = JSON.parse(text);
      } catch {
        // kept as text
      }
      requests.push({ method: req.method ?? "", url: req.url ?? "", headers: req.headers, body });
      const contentForm = /\/models\/[^?]+:streamGenerateContent\?alt=sse$/.test(req.url ?? "");
      if (req.method !== "POST" || !(req.url?.endsWith("/chat/completions") || contentForm)) return res.writeHead(404).end("not found");
      const reply = next();
      if (reply.hang) {
        hanging.add(res);
        res.writeHead(200, { "Content-Type": "text/event-stream" });
        res.write(": waiting\n\n");
        res.on("close", () => hanging.delete(res));
        return;
      }
      if (reply.status && reply.status !== 200) return res.writeHead(reply.status, { "Content-Type": "application/json" }).end(reply.body ?? "");
      const pieces = reply.raw !== undefined ? [reply.raw] : contentForm ? contentStreamPieces(reply) : streamPieces(reply, `step_${++step}`);
      res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-cache" });
      let i = 0;
      const write = () => {
        if (res.destroyed) return;
        if (i >= pieces.length) return res.end();
        const end = Math.min(pieces.length, i + Math.max(1, reply.batch ?? 1));
        res.write(pieces.slice(i, end).join(""));
        i = end;
        setTimeout(write, reply.delayMs ?? 0);
      };
      write();
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(undefined)));
  const { port } = /** @type {import("node:net").AddressInfo} */ (server.address());
  return {
    port,
    baseUrl: `http://127.0.0.1:${port}/v1`,
    requests,
    /** Replaces what is left of the script. @param {ScriptedReply[]} replies */
    script(replies) {
      queue = [...replies];
    },
    stop() {
      for (const res of hanging) res.destroy();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve(undefined)));
    },
  };
}
