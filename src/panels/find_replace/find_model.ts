import { freezeDeep } from "../../canvas/immutability";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { isFiniteNumber, isPlainRecord } from "../../canvas/records";

// Find and replace over the page's text layers: the query is literal text,
// matches are numbered across the document in node order, and replacements
// keep each style run on the characters it covered.

export const MAX_QUERY_LENGTH = 4000;
export const REPLACE_TEXT_LABEL = "editor.history.entry.replaceText";

export interface FindOptions {
  readonly matchCase: boolean;
  readonly wholeWord: boolean;
}

export interface FindMatch {
  readonly nodeId: string;
  readonly start: number;
  readonly end: number;
  readonly text: string;
  readonly matchIndex: number;
}

const WORD_ONLY = /^[\p{L}\p{N}_]+$/u;
const WORD_CHARACTER = "[\\p{L}\\p{N}_]";

/** The query with every pattern character escaped, so that it matches itself only. */
export function literalPattern(query: string): string {
  return query.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
}

/** Whether "Whole word" can apply: only to a query of letters, numbers and "_". */
export function wholeWordApplies(query: string): boolean {
  return WORD_ONLY.test(query);
}

function searchExpression(query: string, options: FindOptions): RegExp | null {
  if (query === "" || query.length > MAX_QUERY_LENGTH) return null;
  let source = literalPattern(query);
  if (options.wholeWord && wholeWordApplies(query)) source = `(?<!${WORD_CHARACTER})${source}(?!${WORD_CHARACTER})`;
  return new RegExp(source, options.matchCase ? "gu" : "giu");
}

const textOf = (node: CanvasNode): string => (typeof node.text === "string" ? node.text : "");

/** Every match in the text layers, in node order, numbered from 0 across the document. */
export function findMatches(doc: CanvasDocument, query: string, options: FindOptions): FindMatch[] {
  const expression = searchExpression(query, options);
  if (!expression) return [];
  const matches: FindMatch[] = [];
  for (const node of doc.nodes) {
    if (node.kind !== "text") continue;
    const text = textOf(node);
    for (const found of text.matchAll(expression)) {
      if (found[0] === "") continue;
      matches.push({ nodeId: node.id, start: found.index, end: found.index + found[0].length, text: found[0], matchIndex: matches.length });
    }
  }
  return matches;
}

/** The current match kept within the results; -1 when there are none. */
export function clampedCurrent(current: number, total: number): number {
  return total === 0 ? -1 : Math.min(Math.max(current, 0), total - 1);
}

/** The match after (step 1) or before (step −1) the current one, round the list. */
export function steppedCurrent(current: number, total: number, step: 1 | -1): number {
  return total === 0 ? -1 : (((current + step) % total) + total) % total;
}

/**
 * The style runs after the characters [start, end) became `length` new ones.
 * Runs before the stretch stay; runs after it shift by the change in length;
 * the new characters belong to the run that held the first replaced one, so a
 * run covering a match keeps its style over the replacement.
 */
export function runsAfterReplacement(runs: readonly unknown[], start: number, end: number, length: number): unknown[] {
  const delta = length - (end - start);
  const place = (at: number) => (at <= start ? at : at >= end ? at + delta : start + length);
  const out: unknown[] = [];
  for (const run of runs) {
    if (!isPlainRecord(run) || !isFiniteNumber(run.start) || !isFiniteNumber(run.end)) continue;
    const runStart = place(run.start);
    const runEnd = place(run.end);
    if (runEnd > runStart) out.push({ ...run, start: runStart, end: runEnd });
  }
  return out;
}

/** A node's text with the listed stretches replaced from the last to the first, its runs carried along. */
function replacedNode(node: CanvasNode, stretches: ReadonlyArray<{ start: number; end: number }>, replacement: string): CanvasNode {
  let text = textOf(node);
  let runs: readonly unknown[] | null = Array.isArray(node.textRuns) ? node.textRuns : null;
  const fromLast = [...stretches].sort((a, b) => b.start - a.start);
  for (const { start, end } of fromLast) {
    text = text.slice(0, start) + replacement + text.slice(end);
    if (runs) runs = runsAfterReplacement(runs, start, end, replacement.length);
  }
  return freezeDeep({ ...node, text, ...(runs ? { textRuns: runs } : {}) }) as CanvasNode;
}

/** Whether a node is one find may change: a text layer that is not locked. */
function replaceable(node: CanvasNode | undefined): node is CanvasNode {
  return node !== undefined && node.kind === "text" && node.locked !== true;
}

/**
 * The document with one match replaced, or null when the node no longer
 * holds the same text at the same place (it was edited since the search) or
 * is locked.
 */
export function replaceOne(doc: CanvasDocument, match: FindMatch, replacement: string): CanvasDocument | null {
  const node = doc.nodes.find((n) => n.id === match.nodeId);
  if (!replaceable(node) || textOf(node).slice(match.start, match.end) !== match.text || match.text === replacement) return null;
  const next = replacedNode(node, [match], replacement);
  return freezeDeep({ ...doc, nodes: doc.nodes.map((n) => (n === node ? next : n)) });
}

/** The document with every match replaced (locked layers left as they are), or null when no text changed. */
export function replaceAll(doc: CanvasDocument, matches: readonly FindMatch[], replacement: string): CanvasDocument | null {
  const byNode = new Map<string, FindMatch[]>();
  for (const match of matches) byNode.set(match.nodeId, [...(byNode.get(match.nodeId) ?? []), match]);
  let changed = false;
  const nodes = doc.nodes.map((node) => {
    const own = byNode.get(node.id);
    if (!own || !replaceable(node)) return node;
    const text = textOf(node);
    const still = own.filter((m) => text.slice(m.start, m.end) === m.text);
    if (still.length === 0) return node;
    const next = replacedNode(node, still, replacement);
    if (textOf(next) === text) return node;
    changed = true;
    return next;
  });
  return changed ? freezeDeep({ ...doc, nodes }) : null;
}
