import { freezeDeep } from "../../immutability";
import type { CanvasDocument, CanvasNode } from "../../nodes";
import { isFiniteNumber, isPlainRecord } from "../../records";
import type { EditorEngine } from "../editor_engine";

// Editing the characters of one text node on the canvas. Each keystroke is a
// preview; the end of the edit makes one entry: "editor.pointer.draw" for a
// text the text tool just placed (or nothing at all when it stayed empty),
// "editor.history.entry.text" for a text that existed. Style runs follow the
// characters they cover.

export const TEXT_DRAW_ACTION = "editor.pointer.draw";
export const TEXT_EDIT_LABEL = "editor.history.entry.text";

export interface TextRunRecord {
  readonly start: number;
  readonly end: number;
  readonly style?: unknown;
}

/**
 * The runs after `before` became `after`: the edit is the stretch between
 * their common start and common end; runs after it shift by the change in
 * length, a run the edit touches grows or shrinks with it, and text typed at
 * the end of a run joins that run.
 */
export function shiftedTextRuns(runs: readonly unknown[], before: string, after: string): TextRunRecord[] {
  let prefix = 0;
  const shorter = Math.min(before.length, after.length);
  while (prefix < shorter && before[prefix] === after[prefix]) prefix++;
  let suffix = 0;
  while (suffix < shorter - prefix && before[before.length - 1 - suffix] === after[after.length - 1 - suffix]) suffix++;
  const oldEnd = before.length - suffix;
  const inserted = after.length - suffix - prefix;
  const delta = after.length - before.length;
  const mapStart = (a: number) => (a < prefix ? a : a >= oldEnd ? a + delta : prefix + inserted);
  const mapEnd = (b: number) => (b < prefix ? b : b >= oldEnd ? b + delta : prefix + inserted);
  const out: TextRunRecord[] = [];
  for (const run of runs) {
    if (!isPlainRecord(run) || !isFiniteNumber(run.start) || !isFiniteNumber(run.end)) continue;
    const start = Math.max(0, Math.min(after.length, mapStart(run.start)));
    const end = Math.max(0, Math.min(after.length, mapEnd(run.end)));
    if (end > start) out.push({ ...run, start, end });
  }
  return out;
}

/** What a placement needs to put back when its new, still empty text is dropped. */
export interface TextPlacement {
  readonly baseDoc: CanvasDocument;
  readonly baseSelection: readonly string[];
  readonly baseGroup: string | null;
}

/** The size the text's lines need, from the one text measure. */
export type MeasureText = (node: CanvasNode) => { width: number; height: number };

export class TextEdit {
  private readonly originalText: string;

  constructor(
    private readonly engine: EditorEngine,
    readonly nodeId: string,
    /** Set when the text tool placed this node: the edit's end commits the placement or drops it. */
    private readonly placement: TextPlacement | null,
    private readonly measure: MeasureText,
  ) {
    const text = this.node()?.text;
    this.originalText = typeof text === "string" ? text : "";
  }

  node(): CanvasNode | null {
    return this.engine.getDocument().nodes.find((n) => n.id === this.nodeId) ?? null;
  }

  get text(): string {
    const text = this.node()?.text;
    return typeof text === "string" ? text : "";
  }

  /** Shows the new characters without an entry; the box follows them. */
  setText(text: string): void {
    const node = this.node();
    if (!node) return;
    const before = typeof node.text === "string" ? node.text : "";
    if (text === before) return;
    const next: Record<string, unknown> = { ...node, text };
    if (Array.isArray(node.textRuns)) next.textRuns = shiftedTextRuns(node.textRuns, before, text);
    const size = this.measure(next as CanvasNode);
    next.width = size.width;
    next.height = size.height;
    const doc = this.engine.getDocument();
    const nodes = doc.nodes.map((n) => (n.id === this.nodeId ? freezeDeep(next as CanvasNode) : n));
    this.engine.setDoc(freezeDeep({ ...doc, nodes }), { preview: true });
  }

  /** Ends the edit: one entry for what changed, none for an empty new text. */
  finish(): void {
    const engine = this.engine;
    const node = this.node();
    const text = this.text;
    if (this.placement) {
      if (!node || text.trim() === "") {
        this.dropPlacement();
        return;
      }
      const doc = engine.getDocument();
      engine.runAction(TEXT_DRAW_ACTION, () => {
        engine.setDoc(doc, { commit: false });
        // The new text's selection belongs to the placement; the entry before keeps what was selected.
        engine.mute(() => engine.selectExactly([this.nodeId]));
        engine.commit();
      });
      return;
    }
    if (!node || text === this.originalText) {
      // Nothing typed: settle the preview without an entry.
      engine.setDoc(engine.getDocument(), { commit: false });
      return;
    }
    let doc = engine.getDocument();
    // A text emptied by the edit goes with it.
    if (text.trim() === "") doc = freezeDeep({ ...doc, nodes: doc.nodes.filter((n) => n.id !== this.nodeId) });
    engine.setDoc(doc, { commit: true, name: TEXT_EDIT_LABEL });
  }

  private dropPlacement(): void {
    const { baseDoc, baseSelection, baseGroup } = this.placement!;
    const engine = this.engine;
    engine.setDoc(baseDoc, { commit: false });
    engine.mute(() => {
      if (baseGroup) engine.selectGroup(baseGroup);
      else engine.selectExactly(baseSelection);
    });
  }
}
