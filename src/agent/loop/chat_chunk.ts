// A streamed completion sends thousands of small JSON chunks that differ mostly
// in the first choice's `delta`: the id, model, index and finish fields around it
// repeat. JSON.parse of every whole chunk builds four objects to read one, and is
// most of the cost of reading a reply. Once a chunk has been read whole, the text
// before its delta and from it to the end of `choices` is kept as a frame; a later
// chunk in the same frame has only its delta parsed (and any members after
// `choices` checked apart). Anything else is parsed whole, as before.

/** The part of a chunk the step reads: the first choice's `delta`, or its `message`. */
export type ChatChunkPart = { content?: unknown; tool_calls?: unknown } | null | undefined;

export interface ChatChunkReading {
  readonly part: ChatChunkPart;
  /** The chunk's `error` member when it is truthy. */
  readonly error?: unknown;
}

export class ChatChunkReader {
  private head = "";
  private tail = "";
  /** Chunks read whole so far: a frame is looked for on the 1st, 2nd, 4th, 8th… of them, so a stream whose frame changes on every chunk pays little for the search. */
  private wholeReads = 0;

  /** The chunk as JSON.parse reads it, reduced to what the step uses; undefined when it is not valid JSON. */
  read(data: string): ChatChunkReading | undefined {
    const part = this.framedPart(data);
    if (part !== undefined) return { part };
    let chunk: { choices?: Array<{ delta?: unknown; message?: unknown }>; error?: unknown };
    try {
      chunk = JSON.parse(data);
    } catch {
      return undefined;
    }
    if (chunk?.error) return { part: undefined, error: chunk.error };
    const choice = chunk?.choices?.[0];
    const whole = (choice?.delta ?? choice?.message) as ChatChunkPart;
    const reads = ++this.wholeReads;
    if ((reads & (reads - 1)) === 0) this.learnFrame(data);
    return { part: whole };
  }

  /** The delta of a chunk in the kept frame, parsed alone; undefined when the chunk is not in it. */
  private framedPart(data: string): ChatChunkPart {
    const { head, tail } = this;
    if (!head || data.charCodeAt(head.length) !== 123) return undefined;
    // A slice compared is several times quicker here than startsWith on the sliced line texts.
    if (data.slice(0, head.length) !== head) return undefined;
    const start = head.length;
    const end = data.lastIndexOf(tail);
    if (end <= start || !isPlainRest(data.slice(end + tail.length))) return undefined;
    // The commonest delta, a piece of text with nothing to unescape, needs no parse at all.
    if (end - start >= TEXT_OPEN.length + TEXT_CLOSE.length && data.slice(start, start + TEXT_OPEN.length) === TEXT_OPEN && data.slice(end - TEXT_CLOSE.length, end) === TEXT_CLOSE) {
      const content = data.slice(start + TEXT_OPEN.length, end - TEXT_CLOSE.length);
      if (!NEEDS_UNESCAPING.test(content)) return { content };
    }
    const fragment = argumentsFragment(data, start, end);
    if (fragment !== undefined) return { tool_calls: [fragment] };
    try {
      // A text that parses alone as an object has the same extent and value between the frame's head and tail.
      return JSON.parse(data.slice(start, end)) as ChatChunkPart;
    } catch {
      return undefined;
    }
  }

  /**
   * Keeps the text before the chunk's first `"delta":{…}` as the frame's head and the text from there to the end
   * of `choices` as its tail, when swapping that object changes exactly what the step reads. The members after
   * `choices` are not kept: some services send a field there that changes on every chunk.
   */
  private learnFrame(data: string): void {
    this.head = "";
    this.tail = "";
    const key = data.indexOf('"delta":');
    if (key < 0) return;
    let start = key + 8;
    while (isSpace(data.charCodeAt(start))) start++;
    if (data.charCodeAt(start) !== 123) return;
    const end = closingEnd(data, start, 0);
    // The delta sits in the first choice in `choices`: two closing brackets on, the chunk's own members go on.
    const choicesEnd = end < 0 ? -1 : closingEnd(data, end, -2);
    if (choicesEnd < 0 || !isPlainRest(data.slice(choicesEnd))) return;
    const head = data.slice(0, start);
    const tail = data.slice(end, choicesEnd);
    const rest = data.slice(choicesEnd);
    if (probedValue(head, tail + rest, 1) === 1 && probedValue(head, tail + rest, 2) === 2) {
      this.head = head;
      this.tail = tail;
    }
  }
}

/**
 * Whether the text after `choices` closes the chunk without a say in what the step reads: "}" alone, or a comma and
 * one or more members that parse as an object's and hold no `choices` or `error` (a later member of the same name
 * would count instead).
 */
function isPlainRest(rest: string): boolean {
  if (rest === "}") return true;
  if (rest.charCodeAt(0) !== 44) return false;
  try {
    const members = JSON.parse(`{${rest.slice(1)}`) as object;
    // A comma with no member after it would be a trailing comma in the chunk.
    return Object.keys(members).length > 0 && !Object.hasOwn(members, "choices") && !Object.hasOwn(members, "error");
  } catch {
    return false;
  }
}

const TEXT_OPEN = '{"content":"';
const TEXT_CLOSE = '"}';
/** A quote, a backslash or a control character: text holding one is left to the parse (U+007F–U+009F may stand raw in JSON, but are rare enough to parse). */
const NEEDS_UNESCAPING = /["\\\p{Cc}]/u;

const ARGUMENTS_OPEN = '{"tool_calls":[{"index":';
const ARGUMENTS_MIDDLE = ',"function":{"arguments":"';
const ARGUMENTS_CLOSE = '"}}]}';

/**
 * The commonest tool-call delta, `{"tool_calls":[{"index":N,"function":{"arguments":"…"}}]}` with N written as
 * JSON writes a whole number, read with only its argument text parsed; undefined when the delta is not of that form.
 */
function argumentsFragment(data: string, start: number, end: number): { index: number; function: { arguments: string } } | undefined {
  const digitsAt = start + ARGUMENTS_OPEN.length;
  if (end - digitsAt < 1 + ARGUMENTS_MIDDLE.length + ARGUMENTS_CLOSE.length || data.slice(start, digitsAt) !== ARGUMENTS_OPEN) return undefined;
  if (data.slice(end - ARGUMENTS_CLOSE.length, end) !== ARGUMENTS_CLOSE) return undefined;
  let digitsEnd = digitsAt;
  while (isDigit(data.charCodeAt(digitsEnd))) digitsEnd++;
  // No digits or a leading zero (which JSON refuses): left to the parse.
  if (digitsEnd === digitsAt || (data.charCodeAt(digitsAt) === 48 && digitsEnd > digitsAt + 1)) return undefined;
  const textAt = digitsEnd + ARGUMENTS_MIDDLE.length;
  if (textAt > end - ARGUMENTS_CLOSE.length || data.slice(digitsEnd, textAt) !== ARGUMENTS_MIDDLE) return undefined;
  const quoted = data.slice(textAt - 1, end - ARGUMENTS_CLOSE.length + 1);
  let text: string;
  if (!NEEDS_UNESCAPING.test(quoted.slice(1, -1))) text = quoted.slice(1, -1);
  else {
    try {
      // Parsed as one string, or refused when a bare quote inside ends it early.
      text = JSON.parse(quoted) as string;
    } catch {
      return undefined;
    }
  }
  return { index: Number(data.slice(digitsAt, digitsEnd)), function: { arguments: text } };
}

const isDigit = (c: number) => c >= 48 && c <= 57;

const isSpace = (c: number) => c === 32 || c === 9 || c === 10 || c === 13;

/** The index just past the closing bracket that brings the depth counted from `start` to `depth`, skipping brackets inside strings; -1 when none does. */
function closingEnd(text: string, start: number, depth: number): number {
  let level = 0;
  for (let i = start; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 34) {
      for (i++; i < text.length && text.charCodeAt(i) !== 34; i++) if (text.charCodeAt(i) === 92) i++;
    } else if (c === 123 || c === 91) level++;
    else if ((c === 125 || c === 93) && --level === depth) return i + 1;
  }
  return -1;
}

/** What the step would read from the frame holding `{"probe":n}`: only the read position follows n. */
function probedValue(head: string, tail: string, n: number): unknown {
  try {
    const chunk = JSON.parse(`${head}{"probe":${n}}${tail}`) as { choices?: Array<{ delta?: unknown; message?: unknown }>; error?: unknown };
    if (chunk?.error) return undefined;
    const choice = chunk?.choices?.[0];
    return ((choice?.delta ?? choice?.message) as { probe?: unknown } | null | undefined)?.probe;
  } catch {
    return undefined;
  }
}
