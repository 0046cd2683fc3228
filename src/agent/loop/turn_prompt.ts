import type { CanvasToolSchema } from "../canvas_tools/tool_definition";

// What a turn tells the model: the system text, the tools offered for the
// request, and whether the request asks for visible canvas content.

const BASE_INSTRUCTIONS = [
  "You are the design agent of a vector design application. You change the open document only through the tools you are given; never describe changes you did not make.",
  "Workflow:",
  "1. For tasks of more than about three edits, plan with update_plan (exactly one step in progress at a time).",
  "2. Inspect before editing an existing design: inspect_layer_tree, describe_selection, find_layers, list_styles. On an empty canvas skip inspection and build at once.",
  "3. Several tool calls may be returned in one step. build_layout creates a whole tree of frames, shapes and text in one call: prefer it for new compositions.",
  "4. Structure with dozaze_frame (auto layout), dozaze_shape and dozaze_path; one top-level frame per composition. Arrange with align_layers, distribute_layers and auto layout.",
  "5. Reuse styles before inventing new values. Set clipping on cards and media frames.",
  "6. Never leave probe or scratch frames behind. Use undo rather than piling fixes on a mistake. Stop when the request is done.",
  "Design quality: auto layout by default; spacing from the scale 4/8/12/16/24/32/48/64; a clear type hierarchy; one accent colour; short on-canvas copy; icons, never emoji.",
  "If a tool fails, read its error and retry once with corrected arguments.",
  "Keep replies short.",
].join("\n");

export interface SystemTextOptions {
  readonly styleNote?: string;
  readonly personaText?: string;
  /** The pre-judgement brief of the request (left out when the design-quality additions are off). */
  readonly brief?: string;
}

export function buildSystemText(options: SystemTextOptions = {}): string {
  const parts = [BASE_INSTRUCTIONS];
  if (options.personaText?.trim()) parts.push(options.personaText.trim());
  if (options.styleNote?.trim()) parts.push(`Style notes from the user: ${options.styleNote.trim()}`);
  if (options.brief?.trim()) parts.push(options.brief.trim());
  return parts.join("\n\n");
}

const CONTEXT_LINE = /^(\[|\{|Selected|Target|Context|Reference|User-selected targets|Use these IDs to call the mutation tools|User-defined canvas work area|User-dropped canvas anchor point|当前选中|参考图)/;

/** The request without the context lines placed before it. */
export function requestText(text: string): string {
  return text
    .split("\n")
    .filter((line) => !CONTEXT_LINE.test(line.trim()))
    .join("\n")
    .trim();
}

const CANVAS_CONTENT_REQUEST = /\b(poster|posters|flyer|layout|screen|landing(?: page)?|dashboard)\b|海报|布局|界面|屏幕|落地页|着陆页|仪表盘|看板/i;

/** Whether the request asks for a poster, layout, screen, landing page or dashboard. */
export function asksForCanvasContent(text: string): boolean {
  return CANVAS_CONTENT_REQUEST.test(requestText(text));
}

/** Tools that make visible content: their success counts as creation. */
export const CREATION_TOOLS: ReadonlySet<string> = new Set([
  "build_layout",
  "dozaze_frame",
  "dozaze_shape",
  "dozaze_path",
  "place_image",
  "place_model3d",
  "generate_image",
  "generate_image_web",
  "generate_vector",
  "vectorize_image",
  "upscale_image",
  "edit_image",
  "stock_image",
  "dozaze_icon",
  "dozaze_instance",
]);

/** Tools that only read (or only verify): they do not count as changes. */
export const READING_TOOLS: ReadonlySet<string> = new Set([
  "lint_design",
  "inspect_layout",
  "export_code",
  "describe_selection",
  "inspect_layer_tree",
  "select_layers",
  "list_styles",
  "list_variables",
  "capture_canvas",
  "find_layers",
  "get_plan",
  "update_plan",
]);

const TOOL_GROUPS: ReadonlyArray<{ tools: readonly string[]; words: RegExp }> = [
  { tools: ["place_model3d"], words: /\b(3d|glb|gltf|mesh|hunyuan|forma|model3d)\b|三维|立体模型/i },
  { tools: ["list_comments", "reply_comment", "resolve_comment"], words: /\b(comments?|review notes?|annotations?|feedback)\b|评论|批注|留言/i },
  { tools: ["get_path_nodes", "edit_path_nodes", "boolean_combine"], words: /\b(anchors?|bezier|path nodes?|boolean|union|subtract|intersect|exclude)\b|锚点|贝塞尔|布尔|并集|差集|交集/i },
  {
    tools: [
      "dozaze_variable_collection",
      "add_variable_mode",
      "dozaze_variable",
      "set_variable_value",
      "set_active_mode",
      "bind_variable",
      "list_variables",
      "dozaze_component",
      "dozaze_instance",
      "dozaze_component_variant",
      "dozaze_component_variant_matrix",
      "dozaze_component_variants_batch",
      "set_instance_override",
      "reset_instance_overrides",
      "swap_instance",
    ],
    words: /\b(variables?|tokens?|variants?|components?|instances?|overrides?|modes?)\b|变量|变体|组件库|实例|主题模式|设计系统/i,
  },
  { tools: ["export_code", "export_layers"], words: /\b(export|code|react|html|css|handoff|specs?)\b|导出|代码|交付/i },
];

/** With more than 12 tools, the groups the request has no word for are left out. */
export function filterToolsForRequest(tools: readonly CanvasToolSchema[], request: string): CanvasToolSchema[] {
  if (tools.length <= 12) return [...tools];
  const left = new Set<string>();
  for (const group of TOOL_GROUPS) if (!group.words.test(request)) for (const name of group.tools) left.add(name);
  return tools.filter((tool) => !left.has(tool.function.name));
}

export const NUDGE = {
  canvasContent:
    "The brief requires visible canvas content. Only setup has been completed. Now create the poster/layout using dozaze_frame and dozaze_shape (or other available canvas creation tools), then capture_canvas to verify. Do not stop at plans or variables.",
  failedTool: "A tool failed. Inspect its error and retry once with corrected arguments, or explain why it cannot be completed.",
  capture: "Before finishing, call capture_canvas once to verify the generated design. Review the image and fix only critical visible problems, then finish.",
} as const;
