// The palette's list: its entries, how a query scores them, the sections an
// empty query shows, and the recent list. Pure functions: the panel feeds
// them the entries and the query and draws what comes back.

export type PaletteKind = "command" | "action";

export interface PaletteEntry {
  /** `command:<command id>` or `action:<action id>`. */
  readonly id: string;
  readonly kind: PaletteKind;
  readonly group: "commands" | "actions";
  readonly sourceId: string;
  readonly label: string;
  readonly description: string;
  readonly shortcut: string | null;
  readonly keywords: readonly string[];
  readonly run?: () => void;
}

export type SectionName = "recent" | "commands" | "actions" | "results";

export interface PaletteSection {
  readonly name: SectionName;
  readonly entries: readonly PaletteEntry[];
}

export const RECENT_LIMIT = 8;

const LABEL_WEIGHT = 3;
const ID_WEIGHT = 2;
const DESCRIPTION_WEIGHT = 1;
const KEYWORD_WEIGHT = 2.5;

const SEPARATORS = new Set([" ", "-", "_", ".", "/"]);

/**
 * The subsequence score of q in a lower-cased field, unweighted: 0 when the
 * characters of q do not occur in order. Matching is greedy from the left; a
 * match right after the previous one extends the run and adds 4 plus the run's
 * length (2 for the second character of a run), any other match adds 1.
 */
export function subsequenceScore(field: string, q: string): number {
  let score = 0;
  let at = 0;
  let first = -1;
  let previous = -2;
  let run = 1;
  for (let i = 0; i < q.length; i++) {
    const found = field.indexOf(q[i]!, at);
    if (found < 0) return 0;
    if (first < 0) first = found;
    if (found === previous + 1) {
      run++;
      score += 4 + run;
    } else {
      run = 1;
      score += 1;
    }
    if (found === 0 || SEPARATORS.has(field[found - 1]!)) score += 6;
    previous = found;
    at = found + 1;
  }
  score -= first / 2 + 0.05 * (field.length - q.length);
  return Math.max(1, score);
}

/** One field's score for the query q (both lower-cased), with the field's weight. */
export function fieldScore(field: string, q: string, weight: number): number {
  if (field === "" || q === "") return 0;
  const lengthDifference = field.length - q.length;
  if (lengthDifference === 0 && field === q) return 100 * weight;
  if (lengthDifference > 0) {
    const at = field.indexOf(q);
    if (at === 0) return 80 * weight - Math.min(20, lengthDifference);
    if (at > 0) return 60 * weight - Math.min(20, at) - 0.2 * Math.min(10, lengthDifference);
  }
  return subsequenceScore(field, q) * weight;
}

/** The entry's fields lower-cased once, so a keystroke scores without re-reading them. */
interface IndexedEntry {
  readonly entry: PaletteEntry;
  readonly label: string;
  readonly id: string;
  readonly description: string;
  readonly keywords: readonly string[];
}

/**
 * The entries made ready for search once per opening. It also remembers the
 * last query's matches: a query typed on from it can only match among them
 * (each field score is positive exactly when the query's characters occur in
 * order in the field), so typing scores fewer entries at each keystroke.
 */
export interface PaletteIndex {
  readonly entries: readonly IndexedEntry[];
  /** Each entry's place among equal scores (by label length, label, then id), so that a keystroke's sort compares no strings. */
  readonly tieRank: Uint32Array;
  /** The entry at each tie rank. */
  readonly byRank: Uint32Array;
  readonly scores: Float64Array;
  last: { query: string; matches: Uint32Array } | null;
}

/** The highest score in 40ths: an exact label match, 100 × 3. */
const SCORE_STEPS = 100 * LABEL_WEIGHT * 40;

const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
const byTieOrder = (a: PaletteEntry, b: PaletteEntry) => a.label.length - b.label.length || byText(a.label, b.label) || byText(a.id, b.id);

export function indexEntries(entries: readonly PaletteEntry[]): PaletteIndex {
  const indexed: IndexedEntry[] = entries.map((entry) => ({
    entry,
    label: entry.label.toLowerCase(),
    id: entry.id.toLowerCase(),
    description: entry.description.toLowerCase(),
    keywords: entry.keywords.map((k) => k.toLowerCase()),
  }));
  const tieRank = new Uint32Array(entries.length);
  const byRank = new Uint32Array(entries.length);
  [...entries.keys()]
    .sort((a, b) => byTieOrder(entries[a]!, entries[b]!))
    .forEach((at, rank) => {
      tieRank[at] = rank;
      byRank[rank] = at;
    });
  return { entries: indexed, tieRank, byRank, scores: new Float64Array(entries.length), last: null };
}

function indexedScore(item: IndexedEntry, q: string): number {
  let best = fieldScore(item.label, q, LABEL_WEIGHT);
  best = Math.max(best, fieldScore(item.id, q, ID_WEIGHT));
  best = Math.max(best, fieldScore(item.description, q, DESCRIPTION_WEIGHT));
  for (const keyword of item.keywords) best = Math.max(best, fieldScore(keyword, q, KEYWORD_WEIGHT));
  return best;
}

/** An entry's score for a query as typed (trimmed and lower-cased here). */
export function entryScore(entry: PaletteEntry, query: string): number {
  return indexedScore(indexEntries([entry]).entries[0]!, query.trim().toLowerCase());
}

/** The entries that match a non-empty query, best first; ties by label length, label, then id. */
export function searchPalette(index: PaletteIndex, query: string): PaletteEntry[] {
  const q = query.trim().toLowerCase();
  if (q === "") return index.entries.map((item) => item.entry);
  const { entries, scores, tieRank } = index;
  const narrowed = index.last !== null && q.startsWith(index.last.query) ? index.last.matches : null;
  const candidates = narrowed ? narrowed.length : entries.length;
  const matches = new Uint32Array(candidates);
  let count = 0;
  for (let k = 0; k < candidates; k++) {
    const at = narrowed ? narrowed[k]! : k;
    const score = indexedScore(entries[at]!, q);
    if (score <= 0) continue;
    scores[at] = score;
    matches[count++] = at;
  }
  const found = matches.subarray(0, count);
  index.last = { query: q, matches: found.slice() };
  // One number per match orders it: score first (higher first), then its tie rank. Every score is a
  // multiple of 1/40 (the rules' steps of 0.05 and 0.2 times the weights 1, 2, 2.5 and 3), so it is
  // counted in 40ths, which also drops floating-point noise; the numbers sort natively, without a
  // comparison function per pair.
  const n = entries.length;
  const keys = new Float64Array(count);
  for (let k = 0; k < count; k++) keys[k] = (SCORE_STEPS - Math.round(scores[found[k]!]! * 40)) * n + tieRank[found[k]!]!;
  keys.sort();
  const byRank = index.byRank;
  const out = new Array<PaletteEntry>(count);
  for (let k = 0; k < count; k++) out[k] = entries[byRank[keys[k]! % n]!]!.entry;
  return out;
}

/** Entries sorted by label, then id, as each source list is shown. */
export function sortedByLabel(entries: readonly PaletteEntry[]): PaletteEntry[] {
  return [...entries].sort((a, b) => byText(a.label, b.label) || byText(a.id, b.id));
}

/**
 * The palette's sections. With a query, one "results" section; without one,
 * the recent entries that still exist, then the commands and the actions not
 * already shown as recent. Empty sections are left out.
 */
export function paletteSections(index: PaletteIndex, query: string, recent: readonly string[]): PaletteSection[] {
  if (query.trim() !== "") {
    const results = searchPalette(index, query);
    return results.length > 0 ? [{ name: "results", entries: results }] : [];
  }
  const byId = new Map(index.entries.map((item) => [item.entry.id, item.entry]));
  const recentEntries = recent.map((id) => byId.get(id)).filter((e): e is PaletteEntry => e !== undefined);
  const shown = new Set(recentEntries.map((e) => e.id));
  const rest = index.entries.map((item) => item.entry).filter((e) => !shown.has(e.id));
  const sections: PaletteSection[] = [
    { name: "recent", entries: recentEntries },
    { name: "commands", entries: rest.filter((e) => e.group === "commands") },
    { name: "actions", entries: rest.filter((e) => e.group === "actions") },
  ];
  return sections.filter((s) => s.entries.length > 0);
}

/** The recent list from what the setting holds: at most 8 distinct, non-blank ids; anything unreadable gives an empty list. */
export function readRecent(stored: unknown): string[] {
  let value = stored;
  if (typeof value === "string") {
    try {
      value = JSON.parse(value) as unknown;
    } catch {
      return [];
    }
  }
  if (!Array.isArray(value)) return [];
  const out: string[] = [];
  for (const id of value) {
    if (typeof id !== "string" || id.trim() === "" || out.includes(id)) continue;
    out.push(id);
    if (out.length === RECENT_LIMIT) break;
  }
  return out;
}

/** The recent list with an entry just run moved to the front. */
export function withRecent(recent: readonly string[], id: string): string[] {
  if (id.trim() === "") return readRecent(recent);
  return readRecent([id, ...recent.filter((r) => r !== id)]);
}
