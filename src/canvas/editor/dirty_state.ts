import { serialiseDocument } from "../document_io";
import type { CanvasDocument } from "../nodes";
import type { UnknownRecord } from "../records";

// Whether a page differs from what was last saved. The check uses the same
// serialisation as saving, and compares node by node against a baseline.
// Serialisation keeps one stored object per node record, so unchanged nodes
// are equal by identity and only nodes whose record changed become text.

interface Serialised {
  record: UnknownRecord | null;
  text: string | null;
  fieldsText: string | null;
}

const serialisedByDoc = new WeakMap<CanvasDocument, Serialised>();
const nodeTexts = new WeakMap<object, string>();

function serialised(doc: CanvasDocument): Serialised {
  let entry = serialisedByDoc.get(doc);
  if (!entry) {
    let record: UnknownRecord | null = null;
    try {
      record = serialiseDocument(doc, { warn: () => {} });
    } catch {
      // A document holding transient evaluation results cannot be saved as it is.
    }
    entry = { record, text: null, fieldsText: null };
    serialisedByDoc.set(doc, entry);
  }
  return entry;
}

function storedNodes(entry: Serialised): readonly unknown[] {
  return (entry.record?.nodes as unknown[] | undefined) ?? [];
}

function nodeText(node: unknown): string {
  if (node === null || typeof node !== "object") return JSON.stringify(node);
  let text = nodeTexts.get(node);
  if (text === undefined) {
    text = JSON.stringify(node);
    nodeTexts.set(node, text);
  }
  return text;
}

function fieldsText(entry: Serialised): string {
  if (entry.fieldsText === null) {
    const { nodes: _nodes, ...fields } = entry.record ?? {};
    entry.fieldsText = JSON.stringify(fields);
  }
  return entry.fieldsText;
}

/** The saved form of a document as text, cached per document object; "" when it cannot be saved. */
export function serialisedDocumentText(doc: CanvasDocument): string {
  const entry = serialised(doc);
  if (entry.text === null) entry.text = entry.record ? JSON.stringify(entry.record) : "";
  return entry.text;
}

/**
 * The applied (saved) state of a page: a serialised text, "" for "always
 * dirty", or null for "never dirty".
 */
export class DirtyState {
  private appliedText: string | null = null;
  private baseline: CanvasDocument | null = null;
  private cache = new WeakMap<CanvasDocument, boolean>();

  get applied(): string | null {
    return this.appliedText;
  }

  /** Records the applied state; `from` is the document it was taken from, if known. */
  setApplied(text: string | null, from: CanvasDocument | null = null): void {
    this.appliedText = text;
    this.baseline = text && from && serialisedDocumentText(from) === text ? from : null;
    // Verdicts were relative to the old applied state.
    this.cache = new WeakMap();
  }

  markApplied(doc: CanvasDocument): void {
    this.setApplied(serialisedDocumentText(doc), doc);
  }

  isDirty(doc: CanvasDocument): boolean {
    if (this.appliedText === null) return false;
    if (this.appliedText === "") return true;
    let verdict = this.cache.get(doc);
    if (verdict === undefined) {
      verdict = this.compare(doc);
      this.cache.set(doc, verdict);
    }
    return verdict;
  }

  private compare(doc: CanvasDocument): boolean {
    if (doc === this.baseline) return false;
    const current = serialised(doc);
    if (!current.record) return true;
    if (!this.baseline) return serialisedDocumentText(doc) !== this.appliedText;
    const base = serialised(this.baseline);
    const nodes = storedNodes(current);
    const baseNodes = storedNodes(base);
    if (nodes.length !== baseNodes.length) return true;
    for (let i = 0; i < nodes.length; i++) {
      if (nodes[i] !== baseNodes[i] && nodeText(nodes[i]) !== nodeText(baseNodes[i])) return true;
    }
    return fieldsText(current) !== fieldsText(base);
  }
}
