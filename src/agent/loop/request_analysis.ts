import { requestText } from "./turn_prompt";

// What a request asks for: the archetype of the design, its frame and where
// it goes, light or dark, and how many tool calls a one-shot build should
// take. Used to brief the model before it starts.

export type Archetype = "card" | "mobile" | "poster" | "slide" | "page";

export interface RequestAnalysis {
  readonly archetype: Archetype;
  readonly frame: { readonly x: number; readonly y: number; readonly width: number; readonly height: number };
  readonly polarity: "light" | "dark";
  readonly stepBudget: string;
}

export const DEFAULT_DOCUMENT_SIZE = { width: 1200, height: 800 } as const;

const word = (pattern: string) => new RegExp(`\\b(?:${pattern})\\b`, "i");
const CARD = /\b(card|widget|player|modal|dialog|popover|toast|badge|button|form|login|component)s?\b|卡片|组件|弹窗|对话框|按钮|表单|登录/i;
const PAGE_WORD = /\b(landing|website|homepage|dashboard|web app|portal|admin|full page|screen)\b|落地页|官网|首页|仪表盘|后台/i;
const MOBILE = /\b(mobile|ios|iphone|android|phone|app screen)\b|手机|移动端/i;
const POSTER = /\b(poster|flyer|cover|banner|invitation|social post)s?\b|海报|封面|横幅|邀请函/i;
const SLIDE = /\b(slides?|deck|presentation|pitch|keynote)\b|幻灯片|演示/i;
const MOBILE_LONG = word("long page|detail page|product page|feed|scroll");
const PAGE_LONG = word("landing|website|homepage|full page|long page|detail page|product page|portfolio");
const SINGLE_SCREEN = word("hero|above the fold|dashboard|admin|console|single screen");
const LIGHT = word("light|white|paper|editorial|ivory|cream|pastel|minimal light")
const EXPLICIT_SIZE = /(?<!\d)(\d{3,4})\s*[x×X]\s*(\d{3,4})(?!\d)/;

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

export function analyseRequest(text: string, documentSize: { width: number; height: number } = DEFAULT_DOCUMENT_SIZE): RequestAnalysis {
  const request = requestText(text);
  let archetype: Archetype;
  let width: number;
  let height: number;
  if (CARD.test(request) && !PAGE_WORD.test(request)) {
    archetype = "card";
    [width, height] = [360, 460];
  } else if (MOBILE.test(request)) {
    archetype = "mobile";
    [width, height] = [390, MOBILE_LONG.test(request) && !SINGLE_SCREEN.test(request) ? 1400 : 844];
  } else if (POSTER.test(request)) {
    archetype = "poster";
    [width, height] = [900, 1200];
  } else if (SLIDE.test(request)) {
    archetype = "slide";
    [width, height] = [1440, 810];
  } else {
    archetype = "page";
    [width, height] = [1440, PAGE_LONG.test(request) && !SINGLE_SCREEN.test(request) ? 2400 : 960];
  }
  const explicit = EXPLICIT_SIZE.exec(request);
  if (explicit) {
    width = clamp(Number(explicit[1]), 200, 2560);
    height = clamp(Number(explicit[2]), 160, 4800);
  }
  const centred = archetype === "card" || archetype === "mobile";
  const x = centred ? Math.round((documentSize.width - width) / 2) : 0;
  const y = archetype === "card" ? Math.round((documentSize.height - height) / 2) : 0;
  return {
    archetype,
    frame: { x, y, width, height },
    polarity: LIGHT.test(request) ? "light" : "dark",
    stepBudget: archetype === "card" ? "1-3 tool calls" : archetype === "mobile" || archetype === "poster" ? "2-5 tool calls" : "2-6 tool calls",
  };
}

/** The brief placed in the system text before the model starts. */
export function preJudgementBlock(analysis: RequestAnalysis, canvasEmpty: boolean, vision: boolean): string {
  const { archetype, frame, polarity, stepBudget } = analysis;
  const lines = [
    "Design pre-judgment (one-shot execution):",
    canvasEmpty
      ? "- Canvas state: the canvas is empty. Skip inspection and planning and build at once."
      : "- Canvas state: the canvas has content. Inspect only what the request touches, then act.",
    `- Target: ${archetype} frame ${frame.width}x${frame.height}, suggested at (${frame.x}, ${frame.y}); ${polarity} polarity.`,
    `- One-shot budget (${stepBudget}): build the whole tree in ONE build_layout call with nested auto layout, 8px spacing, clipping on media frames and one accent colour.`,
    "- Zero waste: no probe frames, no dozens of micro-adjustments.",
  ];
  if (!vision) lines.push("- This model cannot see images: do not loop on capture_canvas.");
  return lines.join("\n");
}
