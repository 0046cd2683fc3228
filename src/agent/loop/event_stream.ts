// The server-sent event stream of a streamed completion: "data:" lines, comment
// lines beginning ":", LF or CRLF line ends, "[DONE]" at the end. Bytes arrive
// in arbitrary pieces, so a line (or a UTF-8 character) may be split anywhere.

export const STREAM_DONE = "[DONE]";

export class EventStreamParser {
  private readonly decoder = new TextDecoder();
  private pending = "";
  private done = false;

  /** The data payloads completed by this piece, in order; nothing after "[DONE]". */
  push(bytes: Uint8Array | string, final = false): string[] {
    if (this.done) return [];
    this.pending += typeof bytes === "string" ? bytes : this.decoder.decode(bytes, { stream: !final });
    const out: string[] = [];
    const text = this.pending;
    let start = 0;
    for (;;) {
      const end = text.indexOf("\n", start);
      if (end < 0) break;
      const lineEnd = end > start && text.charCodeAt(end - 1) === 13 ? end - 1 : end;
      const at = start;
      start = end + 1;
      if (this.takeLine(text, at, lineEnd, out)) break;
    }
    this.pending = this.done ? "" : text.slice(start);
    if (final && this.pending) {
      const rest = this.pending;
      this.takeLine(rest, 0, rest.charCodeAt(rest.length - 1) === 13 ? rest.length - 1 : rest.length, out);
      this.pending = "";
    }
    return out;
  }

  get finished(): boolean {
    return this.done;
  }

  /** Takes the line text[start, end) when it is a data line; returns true at "[DONE]". */
  private takeLine(text: string, start: number, end: number, out: string[]): boolean {
    // Blank separators and comments are most lines: they are skipped without a copy.
    if (end - start < 5 || !text.startsWith("data:", start)) return false;
    const data = text.slice(text.charCodeAt(start + 5) === 32 ? start + 6 : start + 5, end);
    if (data.length <= 8 && data.trim() === STREAM_DONE) {
      this.done = true;
      return true;
    }
    out.push(data);
    return false;
  }
}

/** Feeds a response body through the parser, calling `onData` per payload, until the end or "[DONE]". */
export async function readEventStream(body: ReadableStream<Uint8Array>, onData: (data: string) => void, signal?: AbortSignal): Promise<void> {
  const reader = body.getReader();
  const parser = new EventStreamParser();
  const cancel = () => void reader.cancel().catch(() => undefined);
  signal?.addEventListener("abort", cancel, { once: true });
  try {
    for (;;) {
      signal?.throwIfAborted();
      const { value, done } = await reader.read();
      signal?.throwIfAborted();
      for (const data of parser.push(value ?? new Uint8Array(), done)) onData(data);
      if (done || parser.finished) break;
    }
  } finally {
    signal?.removeEventListener("abort", cancel);
    if (parser.finished) cancel();
  }
}
