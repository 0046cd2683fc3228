import type { AgentPresence } from "../agent/canvas_tools/canvas_editor";
import type { ScreenBox } from "./agent_canvas_host";

// The agent's presence over the canvas: a cursor with a status bubble that
// travels to where a tool works (ease-out-cubic, instant when the person asked
// for reduced motion), a dashed box for the area a new layer takes, and the
// outline of the layer a tool touched.

export const PRESENCE_MS = 6000;
export const TRAVEL_MS = 140;
const HIGHLIGHT_FADE_MS = 350;
/** Below this many screen pixels a side, the highlight's corner squares would hide the layer. */
const CORNERS_MIN_PX = 12;
const EASE_OUT_CUBIC = "cubic-bezier(0.33, 1, 0.68, 1)";
const ACCENT = "var(--agent-accent, var(--accent, #8b5cf6))";

const STATUS_TEXT: Readonly<Record<string, { en: string; zh: string }>> = {
  "agent.canvas.creatingFrame": { en: "Creating frame", zh: "正在创建画板" },
  "agent.canvas.drawingShape": { en: "Drawing shape", zh: "正在绘制图形" },
  "agent.canvas.writingText": { en: "Writing text", zh: "正在写入文字" },
  "agent.canvas.drawingPath": { en: "Drawing vector", zh: "正在绘制矢量" },
  "agent.canvas.placingImage": { en: "Placing image", zh: "正在放置图片" },
  "agent.canvas.updatingLayout": { en: "Adjusting layout", zh: "正在调整布局" },
  "agent.canvas.updatingStyle": { en: "Styling layer", zh: "正在设置样式" },
  "agent.canvas.updatingText": { en: "Editing text", zh: "正在编辑文字" },
  "agent.canvas.autoLayout": { en: "Auto Layout", zh: "自动布局" },
  "agent.canvas.arranging": { en: "Arranging layers", zh: "正在排列图层" },
};

/** The bubble's text: the presence's own label, else its status in the page's language, else the key itself. */
export function presenceText(presence: Pick<AgentPresence, "statusKey" | "label">, lang: string): string {
  if (presence.label) return presence.label;
  const key = presence.statusKey ?? "";
  const texts = STATUS_TEXT[key];
  if (!texts) return key;
  return lang.toLowerCase().startsWith("zh") ? texts.zh : texts.en;
}

/** Where the cursor points on a layer's screen box: inside its top-left corner, by at most 40 × 24 px. */
export function cursorPointOnBox(box: ScreenBox): { x: number; y: number } {
  return { x: box.left + Math.min(box.width / 2, 40), y: box.top + Math.min(box.height / 2, 24) };
}

const reducedMotion = () => typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;

function fixedElement(className: string, styles: Partial<CSSStyleDeclaration>): HTMLDivElement {
  const element = document.createElement("div");
  element.className = className;
  Object.assign(element.style, { position: "fixed", left: "0px", top: "0px", pointerEvents: "none", zIndex: "60", ...styles });
  document.body.append(element);
  return element;
}

const CURSOR_SVG =
  '<svg width="18" height="18" viewBox="0 0 18 18" aria-hidden="true"><path d="M2 1.5 L15.5 8 L9.2 9.6 L6.4 15.8 Z" fill="currentColor" stroke="#ffffff" stroke-width="1.4" stroke-linejoin="round"/></svg>';

export interface AgentPresenceView {
  /** Moves the cursor to a point on screen with a status bubble, optionally with a dashed box; null point: a bubble where the cursor last was. */
  show(point: { x: number; y: number } | null, text: string, dragBox: ScreenBox | null, durationMs?: number, travelMs?: number): void;
  /** Outlines a box on screen for 3500 ms, fading at the end. */
  outline(box: ScreenBox, durationMs: number): void;
  /** Takes the cursor and its dashed box away at once (a turn ended before its time ran out). */
  hide(): void;
}

/** The presence drawn with fixed elements over the page. */
export function domAgentPresence(): AgentPresenceView {
  let cursor: HTMLDivElement | null = null;
  let bubble: HTMLSpanElement | null = null;
  let dragBox: HTMLDivElement | null = null;
  let hideTimer: ReturnType<typeof setTimeout> | null = null;
  let last = { x: Math.round(window.innerWidth / 2), y: Math.round(window.innerHeight / 3) };

  function ensureCursor(): { cursor: HTMLDivElement; bubble: HTMLSpanElement } {
    if (!cursor || !bubble || !cursor.isConnected) {
      cursor = fixedElement("agent-cursor", { color: ACCENT, display: "flex", alignItems: "flex-start", gap: "2px", willChange: "transform", transition: "opacity 200ms ease-out" });
      cursor.innerHTML = CURSOR_SVG;
      bubble = document.createElement("span");
      bubble.className = "agent-cursor-label";
      Object.assign(bubble.style, {
        marginTop: "12px",
        padding: "2px 8px",
        borderRadius: "10px",
        background: ACCENT,
        color: "#ffffff",
        font: "500 12px/18px system-ui, sans-serif",
        whiteSpace: "nowrap",
      });
      cursor.append(bubble);
      cursor.style.transform = `translate(${last.x}px, ${last.y}px)`;
    }
    return { cursor, bubble };
  }

  function hide(): void {
    if (hideTimer) clearTimeout(hideTimer);
    hideTimer = null;
    if (cursor) cursor.style.opacity = "0";
    dragBox?.remove();
    dragBox = null;
  }

  return {
    show(point, text, box, durationMs = PRESENCE_MS, travelMs = TRAVEL_MS) {
      const parts = ensureCursor();
      const travel = reducedMotion() ? 0 : Math.max(0, travelMs);
      const target = point ?? last;
      parts.cursor.style.transition = `transform ${travel}ms ${EASE_OUT_CUBIC}, opacity 200ms ease-out`;
      parts.cursor.style.opacity = "1";
      parts.cursor.style.transform = `translate(${Math.round(target.x)}px, ${Math.round(target.y)}px)`;
      parts.cursor.dataset.status = text;
      parts.bubble.textContent = text;
      last = target;
      dragBox?.remove();
      dragBox = null;
      if (box && box.width > 0 && box.height > 0) {
        dragBox = fixedElement("agent-drag-box", {
          transform: `translate(${box.left}px, ${box.top}px)`,
          width: `${box.width}px`,
          height: `${box.height}px`,
          boxSizing: "border-box",
          border: `1.5px dashed ${ACCENT}`,
          zIndex: "59",
        });
      }
      if (hideTimer) clearTimeout(hideTimer);
      hideTimer = setTimeout(hide, durationMs);
    },
    hide,
    outline(box, durationMs) {
      const outline = fixedElement("agent-layer-highlight", {
        transform: `translate(${box.left}px, ${box.top}px)`,
        width: `${box.width}px`,
        height: `${box.height}px`,
        boxSizing: "border-box",
        border: `1.5px solid ${ACCENT}`,
        background: `color-mix(in srgb, ${ACCENT} 7%, transparent)`,
        zIndex: "50",
        transition: `opacity ${HIGHLIGHT_FADE_MS}ms ease-out`,
      });
      if (box.width >= CORNERS_MIN_PX && box.height >= CORNERS_MIN_PX) {
        for (const [x, y] of [[0, 0], [1, 0], [0, 1], [1, 1]] as const) {
          const corner = document.createElement("span");
          Object.assign(corner.style, {
            position: "absolute",
            width: "4px",
            height: "4px",
            left: `calc(${x * 100}% - 2px)`,
            top: `calc(${y * 100}% - 2px)`,
            background: "#ffffff",
            border: `1px solid ${ACCENT}`,
            boxSizing: "border-box",
          });
          outline.append(corner);
        }
      }
      setTimeout(() => (outline.style.opacity = "0"), Math.max(0, durationMs - HIGHLIGHT_FADE_MS));
      setTimeout(() => outline.remove(), durationMs);
    },
  };
}
