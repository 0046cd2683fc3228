// What the MCP round-trip benchmark runs as the page: the canvas tools on a
// real editor engine, offered to the bridge through the page's own MCP link.
export { EditorEngine } from "../../src/canvas/editor/editor_engine";
export { executeCanvasTool, CANVAS_TOOL_SCHEMAS } from "../../src/agent/canvas_tools/canvas_tool_registry";
export { startCanvasMcpLink } from "../../src/agent/cli_bridge/mcp_link";
export { serialiseDocument } from "../../src/canvas/document_io";
export { docOf } from "../../src/canvas/editor/selection/selection_fixture";
