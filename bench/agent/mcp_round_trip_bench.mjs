// What an MCP client's call costs on top of the tool itself: 1,000 calls of
// dozaze_shape from the SDK's Client over `node mcp/cli-bridge.mjs --stdio`,
// through a real bridge and the page's own MCP link (run here in Node over a
// real WebSocket), beside 1,000 calls of executeCanvasTool in the same
// process. Prints the median and p95 of each and what MCP adds (goal: under
// 3 ms added at the median).
//
//   node bench/agent/mcp_round_trip_bench.mjs
//

import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import WebSocket from "ws";
import { bridgeScript, makeSecret, startBridge } from "../../e2e/support/companion.mjs";
import { importTypeScript } from "../support/typescript_module.mjs";

const CALLS = 1000;
const WARM_UP = 50;

const page = await importTypeScript("bench/agent/mcp_round_trip_bench_entry.ts");
const { EditorEngine, executeCanvasTool, CANVAS_TOOL_SCHEMAS, startCanvasMcpLink, serialiseDocument, docOf } = page;

const openEngine = () => {
  const engine = new EditorEngine({ scheduleFrame: () => () => {} });
  engine.open(serialiseDocument(docOf([])));
  return engine;
};

const shape = (i) => ({ kind: "rect", x: (i % 40) * 30, y: Math.floor(i / 40) * 30, width: 20, height: 20, fill: "#88aacc" });
const elapsed = (start) => Number(process.hrtime.bigint() - start) / 1e6;
const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))];

// The floor: the tool called in the page directly.
const direct = openEngine();
const directTimes = [];
for (let i = 0; i < WARM_UP + CALLS; i++) {
  const start = process.hrtime.bigint();
  await executeCanvasTool("dozaze_shape", shape(i), { editor: direct });
  if (i >= WARM_UP) directTimes.push(elapsed(start));
}

// The same calls from an MCP client, through the bridge and the page's link.
const secret = makeSecret();
const bridge = await startBridge({ secret });
const runtime = mkdtempSync(join(tmpdir(), "qel-bench-mcp-"));
const secretDir = join(runtime, "app.qeldozaze.desktop");
mkdirSync(secretDir, { mode: 0o700 });
writeFileSync(join(secretDir, "companion-secret"), `${secret}\n${bridge.port}\n`, { mode: 0o600 });
chmodSync(join(secretDir, "companion-secret"), 0o600);

const linked = openEngine();
let opened;
const ready = new Promise((resolve) => (opened = resolve));
const link = startCanvasMcpLink({
  url: `ws://127.0.0.1:${bridge.port}`,
  secret: () => secret,
  tools: () => CANVAS_TOOL_SCHEMAS,
  execute: (name, args, signal) => executeCanvasTool(name, args, { editor: linked, signal }),
  documentId: () => "bench",
  createSocket: (url, protocols) => new WebSocket(url, protocols),
  onStateChange: (state) => state === "open" && opened(),
});
await ready;

const client = new Client({ name: "bench", version: "1.0.0" });
await client.connect(
  new StdioClientTransport({
    command: process.execPath,
    args: [bridgeScript, "--stdio"],
    env: { PATH: process.env.PATH ?? "", HOME: runtime, XDG_RUNTIME_DIR: runtime, QEL_CLI_BRIDGE_PORT: String(bridge.port) },
    stderr: "pipe",
  }),
);
// The page registers just after its socket opens; wait until the tools are listed.
for (let i = 0; i < 200 && !(await client.listTools()).tools.some((tool) => tool.name === "dozaze_shape"); i++) await new Promise((r) => setTimeout(r, 25));

const mcpTimes = [];
for (let i = 0; i < WARM_UP + CALLS; i++) {
  const start = process.hrtime.bigint();
  const result = await client.callTool({ name: "dozaze_shape", arguments: shape(i) });
  if (result.isError) throw new Error(result.content[0].text);
  if (i >= WARM_UP) mcpTimes.push(elapsed(start));
}

await client.close();
link.stop();
await bridge.stop();
rmSync(runtime, { recursive: true, force: true });

const row = (name, times) => `${name}: median ${quantile(times, 0.5).toFixed(3)} ms, p95 ${quantile(times, 0.95).toFixed(3)} ms`;
console.log(`dozaze_shape, ${CALLS} calls each`);
console.log(row("executeCanvasTool in the page", directTimes));
console.log(row("SDK client over stdio, bridge and page link", mcpTimes));
const addedMedian = quantile(mcpTimes, 0.5) - quantile(directTimes, 0.5);
const addedP95 = quantile(mcpTimes, 0.95) - quantile(directTimes, 0.95);
console.log(`added by MCP: median ${addedMedian.toFixed(3)} ms (goal: under 3 ms), p95 ${addedP95.toFixed(3)} ms; ratio of medians ${(quantile(mcpTimes, 0.5) / quantile(directTimes, 0.5)).toFixed(2)}x`);
