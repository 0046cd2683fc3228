// What the build_layout benchmark runs: the canvas tools on a real editor engine.
export { EditorEngine } from "../../src/canvas/editor/editor_engine";
export { executeCanvasTool } from "../../src/agent/canvas_tools/canvas_tool_registry";
export { dozazeEllipseNode, dozazeGroupNode, dozazeRectNode, dozazeTextNode } from "../../src/canvas/nodes";
export { serialiseDocument } from "../../src/canvas/document_io";
export { docOf } from "../../src/canvas/editor/selection/selection_fixture";
