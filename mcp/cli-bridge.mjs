#!/usr/bin/env node
// The CLI bridge, started by the desktop host at launch:
//   node mcp/cli-bridge.mjs          the bridge service on 127.0.0.1:4179
//   node mcp/cli-bridge.mjs --stdio  a standard MCP server for MCP clients
//
// The service takes the launch secret from the pipe QEL_COMPANION_SECRET_FD
// names (QEL_COMPANION_SECRET when started by hand) and ends when the host
// closes that pipe (QEL_COMPANION_LIFELINE_FD), when the process named by
// QEL_CLI_BRIDGE_PARENT_PID is gone or when its port is taken.
// QEL_CLI_BRIDGE_PORT overrides the port (0 picks a free one); without it the
// MCP server connects to the port the running application wrote down.
import { portFrom, takeLaunchSecret, watchLifeline, watchParent } from "../scripts/companion/loopback_service.mjs";
import { DEFAULT_PORT, SERVICE, createBridge } from "./bridge_server.mjs";
import { runStdioServer } from "./stdio_server.mjs";

const port = portFrom(process.env.QEL_CLI_BRIDGE_PORT, DEFAULT_PORT);

if (process.argv.includes("--stdio")) {
  // A port the client set wins; otherwise the application's own says where its bridge is.
  await runStdioServer({ port: portFrom(process.env.QEL_CLI_BRIDGE_PORT, 0) || undefined });
} else {
  const secret = takeLaunchSecret();
  if (!secret) process.stderr.write(`${SERVICE}: no launch secret was given; every connection will be refused\n`);
  const server = createBridge({ secret, port });
  server.on("error", (/** @type {NodeJS.ErrnoException} */ error) => {
    process.stderr.write(`${SERVICE}: ${error.code === "EADDRINUSE" ? `port ${port} is already in use` : error.message}\n`);
    process.exit(1);
  });
  server.listen(port, "127.0.0.1", () => {
    process.stdout.write(`${SERVICE} listening on 127.0.0.1:${/** @type {import("node:net").AddressInfo} */ (server.address()).port}\n`);
  });
  watchParent(Number(process.env.QEL_CLI_BRIDGE_PARENT_PID), () => process.exit(0));
  watchLifeline(() => process.exit(0));
  for (const signal of ["SIGINT", "SIGTERM"]) process.on(signal, () => process.exit(0));
}
