// A stand-in for an agent command-line tool, installed on PATH under the
// tool's name by the tests. It answers --version, records its arguments,
// reads the conversation on standard input and acts on a word in its last
// user message:
//   "CALL-CANVAS" calls dozaze_shape through the MCP server named in --mcp-config;
//   "HANG" prints a little and then never ends (its pid goes to QEL_FAKE_CLI_PID_FILE);
//   "FAIL" writes to standard error and exits 3.
// Otherwise it streams "Hello from the fake agent." in pieces.
import { readFileSync, writeFileSync } from "node:fs";

const args = process.argv.slice(2);
if (args[0] === "--version") {
  process.stdout.write("fake-agent 1.4.2\n");
  process.exit(0);
}
if (process.env.QEL_FAKE_CLI_ARGS_FILE) writeFileSync(process.env.QEL_FAKE_CLI_ARGS_FILE, JSON.stringify(args));

const chunks = [];
for await (const chunk of process.stdin) chunks.push(chunk);
const conversation = Buffer.concat(chunks).toString("utf8");
const prompt = conversation.slice(Math.max(0, conversation.lastIndexOf("[user]")));
const option = (name) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : undefined;
};
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function callCanvas() {
  const { Client } = await import("@modelcontextprotocol/sdk/client/index.js");
  const { StdioClientTransport } = await import("@modelcontextprotocol/sdk/client/stdio.js");
  const config = JSON.parse(readFileSync(option("--mcp-config"), "utf8")).mcpServers.qel;
  const transport = new StdioClientTransport({ command: config.command, args: config.args, env: { ...process.env, ...config.env }, stderr: "inherit" });
  const client = new Client({ name: "fake-agent", version: "1.0.0" });
  await client.connect(transport);
  const result = await client.callTool({ name: "dozaze_shape", arguments: { kind: "rect", x: 777, y: 20, width: 90, height: 60, fill: "#2a9d8f" } });
  await client.close();
  return result;
}

if (prompt.includes("FAIL")) {
  process.stderr.write("fake agent: the model is not available\n");
  process.exit(3);
}
if (prompt.includes("HANG")) {
  if (process.env.QEL_FAKE_CLI_PID_FILE) writeFileSync(process.env.QEL_FAKE_CLI_PID_FILE, String(process.pid));
  process.stdout.write("Working on it");
  setInterval(() => undefined, 1000);
} else {
  if (prompt.includes("CALL-CANVAS")) {
    const result = await callCanvas();
    process.stdout.write(result.isError ? "The canvas refused the shape. " : "Drew a teal block. ");
  }
  for (const piece of ["Hello ", "from the ", "fake agent."]) {
    process.stdout.write(piece);
    await pause(15);
  }
}
