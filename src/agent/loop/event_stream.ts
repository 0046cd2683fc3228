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
    let start = 0;
    for (;;) {
      const end = this.pending.indexOf("\n", start);
      if (end < 0) break;
      const line = this.pending.charCodeAt(end - 1) === 13 ? this.pending.slice(start, end - 1) : this.pending.slice(start, end);
      start = end + 1;
      if (this.takeLine(line, out)) break;
    }
    this.pending = this.done ? "" : this.pending.slice(start);
    if (final && this.pending) {
      this.takeLine(this.pending.replace(/\r$/, ""), out);
      this.pending = "";
    }
    return out;
  }

  get finished(): boolean {
    return this.done;
  }

  /** Returns true at "[DONE]". */
  private takeLine(line: string, out: string[]): boolean {
    if (!line.startsWith("data:")) return false;
    const data = line.charCodeAt(5) === 32 ? line.slice(6) : line.slice(5);
    if (data.trim() === STREAM_DONE) {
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
