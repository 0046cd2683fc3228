// A small stdio MCP server standing in for a tool server a user configures:
// "shout" answers its text in capitals, "refuse" answers an error result.
import { Server } from "@modelcontextprotocol/sdk/server/index.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";
import { CallToolRequestSchema, ListToolsRequestSchema } from "@modelcontextprotocol/sdk/types.js";

const server = new Server({ name: "fake-notes", version: "1.0.0" }, { capabilities: { tools: {} } });
server.setRequestHandler(ListToolsRequestSchema, async () => ({
  tools: [
    { name: "shout", description: "Answers the text in capitals.", inputSchema: { type: "object", properties: { text: { type: "string" } }, required: ["text"] } },
    { name: "refuse", description: "Always fails.", inputSchema: { type: "object", properties: {} } },
  ],
}));
server.setRequestHandler(CallToolRequestSchema, async (request) => {
  if (request.params.name === "shout") return { content: [{ type: "text", text: String(request.params.arguments?.text ?? "").toUpperCase() }] };
  return { isError: true, content: [{ type: "text", text: `refused: ${process.env.FAKE_MCP_REASON ?? "no reason"}` }] };
});
await server.connect(new StdioServerTransport());
