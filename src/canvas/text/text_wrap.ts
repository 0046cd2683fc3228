// Greedy line breaking of one paragraph against a box width, with the rules
// for Chinese, Japanese and Korean text: such a paragraph is one word broken
// into single characters, closing punctuation never starts a line and opening
// punctuation never ends one. Widths come from the caller's measure, so the
// lines broken here are the lines the drawing context draws.

/** Han, Hiragana, Katakana, CJK symbols and punctuation, and full-width forms. */
const CJK_CHAR = /[\u2e80-\u2fdf\u3000-\u303f\u3040-\u309f\u30a0-\u30ff\u3100-\u312f\u31a0-\u31ff\u31f0-\u31ff\u3200-\u33ff\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\ufe30-\ufe4f\uff00-\uffef]|[\u{20000}-\u{2fa1f}]/u;
const CJK_CHARS = new RegExp(CJK_CHAR.source, "gu");
const CLOSING_PUNCTUATION = new Set([..."。，、；：？！）】〉》」』”’%!?,.:;)]}"]);
const OPENING_PUNCTUATION = new Set([..."（【〈《「『“‘([{"]);

export type MeasureWidth = (text: string) => number;

export function containsCjk(text: string): boolean {
  return CJK_CHAR.test(text);
}

export function isCjkChar(char: string): boolean {
  return CJK_CHAR.test(char);
}

/** CJK characters become single units, runs of other characters stay whole, each space is a unit of its own. */
function cjkUnits(text: string): string[] {
  const units: string[] = [];
  let run = "";
  for (const char of text) {
    if (CJK_CHAR.test(char) || /\s/.test(char)) {
      if (run !== "") units.push(run);
      run = "";
      units.push(char);
    } else {
      run += char;
    }
  }
  if (run !== "") units.push(run);
  return units;
}

/** The longest count of units from `start` whose joined text fits, at least one. */
function longestFit(units: string[], start: number, boxWidth: number, measure: MeasureWidth): number {
  let lo = 1;
  let hi = units.length - start;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (measure(units.slice(start, start + mid).join("")) <= boxWidth) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/**
 * Breaks a word too wide for the box into lines. All but the last go to
 * `lines`; the last is returned, so the words after it may still join it.
 */
function breakWord(word: string, boxWidth: number, measure: MeasureWidth, lines: string[]): string {
  const units = containsCjk(word) ? cjkUnits(word) : Array.from(word);
  let start = 0;
  let chunk = "";
  let first = true;
  while (start < units.length) {
    if (!first) while (start < units.length && /^\s+$/.test(units[start] ?? "")) start++;
    if (start >= units.length) break;
    let count = longestFit(units, start, boxWidth, measure);
    const unit = units[start] ?? "";
    if (count === 1 && Array.from(unit).length > 1 && measure(unit) > boxWidth) {
      units.splice(start, 1, ...Array.from(unit));
      count = longestFit(units, start, boxWidth, measure);
    }
    while (start + count < units.length && CLOSING_PUNCTUATION.has(units[start + count] ?? "")) count++;
    while (count > 1 && OPENING_PUNCTUATION.has(units[start + count - 1] ?? "")) count--;
    if (!first) lines.push(chunk);
    chunk = units.slice(start, start + count).join("");
    start += count;
    first = false;
  }
  return chunk;
}

/** The lines of one paragraph wrapped at `boxWidth` (> 0); an empty paragraph is one empty line. */
export function wrapParagraph(paragraph: string, boxWidth: number, measure: MeasureWidth): string[] {
  if (paragraph === "") return [""];
  const words = containsCjk(paragraph) ? [paragraph] : paragraph.split(/\s+/).filter((w) => w !== "");
  if (words.length === 0) return [""];
  const lines: string[] = [];
  let line = "";
  let lineOpen = false;
  for (const word of words) {
    const candidate = lineOpen ? `${line} ${word}` : word;
    if (measure(candidate) <= boxWidth) {
      line = candidate;
      lineOpen = true;
      continue;
    }
    if (lineOpen) lines.push(line);
    if (measure(word) <= boxWidth) {
      line = word;
    } else {
      line = breakWord(word, boxWidth, measure, lines);
    }
    lineOpen = true;
  }
  lines.push(line);
  return lines;
}

/** How many characters count as CJK in a text (for estimates without a context). */
export function cjkCharCount(text: string): number {
  return text.match(CJK_CHARS)?.length ?? 0;
}
