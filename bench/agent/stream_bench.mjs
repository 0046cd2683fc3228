// Streaming a model reply: 20,000 small event-stream chunks (tool-call
// fragments with interleaved indices and text pieces) read by the agent
// loop's chat-completion step (stream reader, JSON of each event, tool-call
// merging, text accumulation) beside the floor of the same bytes:
// TextDecoder plus a line split. Both read the same network pieces from a
// ReadableStream in the same run. Prints the cost per chunk and the ratio.
//
//   node bench/agent/stream_bench.mjs
//
import { importTypeScript } from "../support/typescript_module.mjs";

const CHUNKS = 20_000;
const ROUNDS = 9;

const { chatCompletionStep } = await importTypeScript("src/agent/loop/chat_step.ts");

/** The event-stream text of one reply: three tool calls' fragments interleaved, then text pieces. */
function replyText() {
  const lines = [];
  const event = (delta) => `data: ${JSON.stringify({ id: "b", object: "chat.completion.chunk", choices: [{ index: 0, delta }] })}\n\n`;
  for (let i = 0; i < CHUNKS; i++) {
    const call = (i / 2) % 3;
    if (i % 2 === 1) lines.push(event({ content: `word${i} ` }));
    else if (i < 6) lines.push(event({ tool_calls: [{ index: call, id: `call_${call}`, function: { name: "build_layout", arguments: "" } }] }));
    else lines.push(event({ tool_calls: [{ index: call, function: { arguments: `{"k${i}":1},` } }] }));
  }
  lines.push("data: [DONE]\n\n");
  return lines.join("");
}

/** The bytes cut into network-sized pieces of varying length. */
function pieces(bytes) {
  const out = [];
  let at = 0;
  let size = 700;
  while (at < bytes.length) {
    out.push(bytes.subarray(at, at + size));
    at += size;
    size = 400 + ((size * 7) % 900);
  }
  return out;
}

const streamOf = (parts) =>
  new ReadableStream({
    start(controller) {
      for (const part of parts) controller.enqueue(part);
      controller.close();
    },
  });

async function floor(parts) {
  const reader = streamOf(parts).getReader();
  const decoder = new TextDecoder();
  let pending = "";
  let lines = 0;
  for (;;) {
    const { value, done } = await reader.read();
    pending += decoder.decode(value ?? new Uint8Array(), { stream: !done });
    const split = pending.split("\n");
    pending = split.pop() ?? "";
    for (const line of split) if (line.startsWith("data:")) lines++;
    if (done) break;
  }
  return lines;
}

async function loopReader(parts) {
  const fetch = async () => new Response(streamOf(parts), { headers: { "content-type": "text/event-stream" } });
  const config = { step: "chat", providerId: null, model: "bench", apiKey: "bench-key", baseUrl: "http://127.0.0.1:9/v1", protocol: "openai", local: false, fetch };
  let updates = 0;
  const result = await chatCompletionStep({ config, messages: [], tools: [], signal: new AbortController().signal, onText: () => updates++ });
  return result.toolCalls.length + updates;
}

async function timeIt(fn, parts) {
  const start = performance.now();
  await fn(parts);
  return performance.now() - start;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const parts = pieces(new TextEncoder().encode(replyText()));
if ((await floor(parts)) !== CHUNKS + 1) throw new Error("the floor did not see every event");
const counted = await loopReader(parts);
if (counted !== 3 + CHUNKS / 2) throw new Error(`the loop reader lost tool calls or text (${counted})`);
const floorTimes = [];
const loopTimes = [];
for (let round = 0; round < ROUNDS; round++) {
  floorTimes.push(await timeIt(floor, parts));
  loopTimes.push(await timeIt(loopReader, parts));
}
const floorMs = median(floorTimes);
const loopMs = median(loopTimes);
console.log(`stream of ${CHUNKS} chunks in ${parts.length} network pieces, median of ${ROUNDS} rounds`);
console.log(`  raw decode + line split : ${((floorMs * 1000) / CHUNKS).toFixed(3)} µs per chunk`);
console.log(`  agent loop stream reader: ${((loopMs * 1000) / CHUNKS).toFixed(3)} µs per chunk`);
console.log(`  ratio (reader / floor)  : ${(loopMs / floorMs).toFixed(2)}× (goal: within 3×)`);
