import { createServer, type Server } from "node:http";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AgentError } from "./agent_errors";
import { chatCompletionStep, type ChatStepConfig } from "./chat_step";
import { ToolCallAccumulator, type ToolCallFragment } from "./tool_call_stream";

// One streamed step against a loopback server that sends the given event
// lines, compared with reading every chunk by JSON.parse of its whole text.

const KEY = "step-key-0123456789";
let server: Server;
let baseUrl = "";
let lines: string[] = [];

beforeAll(async () => {
  server = createServer((_request, response) => {
    response.writeHead(200, { "content-type": "text/event-stream" });
    // Small writes so chunks and lines are split across network pieces.
    const text = lines.map((line) => `data: ${line}\n\n`).join("") + "data: [DONE]\n\n";
    for (let at = 0; at < text.length; at += 97) response.write(text.slice(at, at + 97));
    response.end();
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  baseUrl = `http://127.0.0.1:${(server.address() as { port: number }).port}/v1`;
});
afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

/** The text and calls of the lines, each chunk parsed whole. */
function readWhole(chunks: string[]) {
  let text = "";
  const calls = new ToolCallAccumulator();
  for (const line of chunks) {
    let chunk: { choices?: Array<{ delta?: { content?: unknown; tool_calls?: ToolCallFragment[] } }> };
    try {
      chunk = JSON.parse(line);
    } catch {
      continue;
    }
    const delta = chunk.choices?.[0]?.delta;
    if (typeof delta?.content === "string") text += delta.content;
    for (const fragment of delta?.tool_calls ?? []) calls.add(fragment);
  }
  return { text, toolCalls: calls.result() };
}

const event = (delta: string, tail = ',"finish_reason":null}]}') => `{"id":"c1","object":"chat.completion.chunk","model":"m","choices":[{"index":0,"delta":${delta}${tail}`;

const config = (): ChatStepConfig => ({ step: "chat", providerId: null, model: "m", apiKey: KEY, baseUrl, protocol: "openai", local: false });

describe("chatCompletionStep reads a stream as whole parses of its chunks read it", () => {
  it.each([
    [
      "text pieces with escapes, stray quotes and a repeated delta",
      [
        event('{"role":"assistant","content":""}'),
        event('{"content":"Hello"}'),
        event(String.raw`{"content":" \"quoted\"\n\u00e9"}`),
        event('{"content":"a"},"delta":{"content":"b"}'),
        event('{"content":"x"b"}'),
        event('{"content":"日本"}'),
        event("{}", ',"finish_reason":"stop"}]}'),
      ],
    ],
    [
      "tool-call fragments with interleaved indices between text",
      [
        event('{"tool_calls":[{"index":0,"id":"call_a","type":"function","function":{"name":"make","arguments":""}}]}'),
        event('{"tool_calls":[{"index":1,"id":"call_b","type":"function","function":{"name":"move","arguments":""}}]}'),
        event(String.raw`{"tool_calls":[{"index":1,"function":{"arguments":"{\"dx\":"}}]}`),
        event('{"content":"working"}'),
        event(String.raw`{"tool_calls":[{"index":0,"function":{"arguments":"{\"kind\":\"rect\"}"}}]}`),
        event('{"tool_calls":[{"index":1,"function":{"arguments":"4}"}}]}'),
        event("{}", ',"finish_reason":"tool_calls"}]}'),
      ],
    ],
    ["malformed chunks skipped", [event('{"content":"a"}'), event('{"content":"b"'), "{not json", event('{"content":"c"}')]],
  ])("%s", async (_name, chunks) => {
    lines = chunks;
    const texts: string[] = [];
    const result = await chatCompletionStep({ config: config(), messages: [], tools: [], signal: new AbortController().signal, onText: (text) => texts.push(text) });
    const expected = readWhole(chunks);
    expect(result).toEqual(expected);
    expect(texts.at(-1) ?? "").toBe(expected.text);
  });

  it("fails with the error a chunk carries after ordinary chunks, without the key", async () => {
    lines = [event('{"content":"a"}'), event('{"content":"b"}'), `{"error":{"message":"rate limited for ${KEY}"}}`];
    const failure = await chatCompletionStep({ config: config(), messages: [], tools: [], signal: new AbortController().signal }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(AgentError);
    expect((failure as AgentError).message).toMatch(/^agentHttpError: 200 - .*rate limited/);
    expect((failure as AgentError).message).not.toContain(KEY);
  });
});
