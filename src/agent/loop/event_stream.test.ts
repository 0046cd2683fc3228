import { describe, expect, it } from "vitest";
import { streamPieces } from "../../../e2e/support/fake_model_server.mjs";
import { EventStreamParser } from "./event_stream";
import { ToolCallAccumulator, type ToolCallFragment } from "./tool_call_stream";

const bytes = (text: string) => new TextEncoder().encode(text);

/** Feeds the bytes cut at every `cut`-th position and returns all payloads. */
function payloadsOf(data: Uint8Array, cut: number): string[] {
  const parser = new EventStreamParser();
  const out: string[] = [];
  for (let i = 0; i < data.length; i += cut) out.push(...parser.push(data.subarray(i, i + cut)));
  out.push(...parser.push(new Uint8Array(), true));
  return out;
}

describe("EventStreamParser", () => {
  const stream = 'data: {"a":"é"}\r\n\r\n: a comment\n\ndata:{"b":"日本"}\n\nevent: x\ndata: [DONE]\n\ndata: {"after":1}\n\n';
  it.each([1, 2, 3, 5, 7, 64])("gives the same payloads when cut every %i bytes", (cut) => {
    expect(payloadsOf(bytes(stream), cut)).toEqual(['{"a":"é"}', '{"b":"日本"}']);
  });

  it("takes a last line without its line end when the stream closes", () => {
    expect(payloadsOf(bytes('data: {"x":1}'), 4)).toEqual(['{"x":1}']);
  });
});

describe("tool call fragments", () => {
  it("merges the fake service's interleaved fragments by index", () => {
    const reply = { toolCalls: [{ name: "dozaze_shape", arguments: { kind: "rect", x: 1 } }, { name: "delete_layers", arguments: { layerIds: ["a", "b"] } }] };
    const parser = new EventStreamParser();
    const calls = new ToolCallAccumulator();
    for (const piece of streamPieces(reply, "s")) {
      for (const data of parser.push(piece)) {
        const delta = JSON.parse(data).choices[0].delta as { tool_calls?: ToolCallFragment[] };
        for (const fragment of delta.tool_calls ?? []) calls.add(fragment);
      }
    }
    expect(calls.result().map((call) => ({ ...call, arguments: JSON.parse(call.arguments) }))).toEqual([
      { id: "s_call_0", name: "dozaze_shape", arguments: { kind: "rect", x: 1 } },
      { id: "s_call_1", name: "delete_layers", arguments: { layerIds: ["a", "b"] } },
    ]);
  });
});
