import { nodeMatrix } from "../../canvas/node_geometry";
import type { CanvasNode } from "../../canvas/nodes";
import type { Camera } from "../../canvas/pages";
import { textFontString, textLineHeight } from "../../canvas/text/text_layout";

// The on-canvas text field: a plain-text area laid exactly over the node
// being edited, turned and scaled with it, while the stage leaves the node
// itself unpainted. Its keys stop here, so typing (IME composition included)
// never reaches the editor's shortcuts.

export interface TextEditorOverlayHandlers {
  onInput(text: string): void;
  /** Escape, Ctrl/⌘ + Enter, or the focus moving elsewhere in the page. */
  onDone(): void;
}

export class TextEditorOverlay {
  readonly element: HTMLTextAreaElement;

  constructor(node: CanvasNode, handlers: TextEditorOverlayHandlers) {
    const field = document.createElement("textarea");
    field.className = "stage-text-editor";
    field.dataset.testid = "stage-text-editor";
    field.spellcheck = false;
    field.setAttribute("autocomplete", "off");
    field.setAttribute("autocapitalize", "off");
    field.value = typeof node.text === "string" ? node.text : "";
    field.addEventListener("input", () => handlers.onInput(field.value));
    field.addEventListener("keydown", (event) => {
      event.stopPropagation();
      if (event.isComposing) return;
      if (event.key === "Escape" || (event.key === "Enter" && (event.ctrlKey || event.metaKey))) {
        event.preventDefault();
        handlers.onDone();
      }
    });
    field.addEventListener("keyup", (event) => event.stopPropagation());
    // Only plain text comes in, whatever the clipboard holds.
    field.addEventListener("paste", (event) => {
      event.stopPropagation();
      const text = event.clipboardData?.getData("text/plain");
      if (text === undefined) return;
      event.preventDefault();
      field.setRangeText(text, field.selectionStart, field.selectionEnd, "end");
      handlers.onInput(field.value);
    });
    // Focus moving elsewhere in the page ends the edit; the window losing focus (another program) does not.
    field.addEventListener("blur", () => {
      if (document.hasFocus()) handlers.onDone();
    });
    this.element = field;
  }

  mount(): void {
    document.body.appendChild(this.element);
    this.element.focus();
    this.element.select();
  }

  /** Lays the field over the node as the stage shows it now. */
  place(node: CanvasNode, camera: Camera, stageLeft: number, stageTop: number): void {
    const [a, b, c, d, e, f] = nodeMatrix(node);
    const z = camera.zoom;
    const lineHeight = textLineHeight(node);
    const fixedWidth = typeof node.boxWidth === "number" && node.boxWidth > 0;
    const style = this.element.style;
    style.transform = `matrix(${a * z}, ${b * z}, ${c * z}, ${d * z}, ${e * z + camera.panX + stageLeft}, ${f * z + camera.panY + stageTop})`;
    style.font = textFontString(node);
    style.lineHeight = `${lineHeight}px`;
    style.letterSpacing = typeof node.letterSpacing === "number" ? `${node.letterSpacing}px` : "normal";
    style.textAlign = typeof node.align === "string" ? node.align : "left";
    style.color = typeof node.fill === "string" ? node.fill : "#ffffff";
    style.whiteSpace = fixedWidth ? "pre-wrap" : "pre";
    // A little room past the last character, so the caret stays inside the field.
    style.width = `${Math.max(node.width, 1) + lineHeight / 2}px`;
    style.height = `${Math.max(node.height, lineHeight)}px`;
  }

  remove(): void {
    this.element.remove();
  }
}
