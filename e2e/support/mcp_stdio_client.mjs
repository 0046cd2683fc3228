import { dirname } from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { bridgeScript } from "./companion.mjs";

/** PATH with this Node.js first, for the host's companions and the MCP server. */
export const pathWithNode = `${dirname(process.execPath)}:${process.env.PATH}`;

/**
 * The SDK's client over the one command line an MCP client is configured with
 * (`node mcp/cli-bridge.mjs --stdio`): no port, so the server finds the
 * launch's bridge through the secret file of the host run in `userDirs`.
 */
export async function connectMcpClient(userDirs) {
  const transport = new StdioClientTransport({
    command: process.execPath,
    args: [bridgeScript, "--stdio"],
    // The host had no runtime folder, so its secret went to the cache folder;
    // naming that the runtime folder keeps any other launch's file out of reach.
    env: { PATH: pathWithNode, HOME: userDirs.root, XDG_RUNTIME_DIR: userDirs.env.XDG_CACHE_HOME, XDG_CACHE_HOME: userDirs.env.XDG_CACHE_HOME },
    stderr: "pipe",
  });
  const client = new Client({ name: "e2e", version: "1.0.0" });
  await client.connect(transport);
  return client;
}
