import { describe, expect, it } from "vitest";
import { ChatChunkReader } from "./chat_chunk";

/** What the step reads from a chunk, by JSON.parse of the whole text. */
function parsedWhole(data: string) {
  let chunk: { choices?: Array<{ delta?: unknown; message?: unknown }>; error?: unknown };
  try {
    chunk = JSON.parse(data);
  } catch {
    return undefined;
  }
  if (chunk?.error) return { part: undefined, error: chunk.error };
  const choice = chunk?.choices?.[0];
  return { part: choice?.delta ?? choice?.message };
}

const HEAD = '{"id":"chatcmpl-7","object":"chat.completion.chunk","created":1700000000,"model":"m","choices":[{"index":0,"delta":';
const CHOICES_END = ',"logprobs":null,"finish_reason":null}]';
const TAIL = `${CHOICES_END}}`;
const framed = (delta: string) => HEAD + delta + TAIL;
/** A chunk with members after `choices`, as services that add a field changing on every chunk send it. */
const withRest = (rest: string, delta = '{"content":"word"}') => HEAD + delta + CHOICES_END + rest;

/** A reader that has read one ordinary chunk, so later chunks of the same frame have only their delta parsed. */
function primedReader(first = framed('{"content":"Hi"}')): ChatChunkReader {
  const reader = new ChatChunkReader();
  expect(reader.read(first)).toEqual(parsedWhole(first));
  return reader;
}

describe("ChatChunkReader reads what JSON.parse of the whole chunk reads", () => {
  it.each([
    ["plain text", framed('{"content":"word "}')],
    ["escapes", framed(String.raw`{"content":"a\"b\\c\/d\n\t\u00e9\ud83d\ude00"}`)],
    ["a lone surrogate escape", framed(String.raw`{"content":"\ud800"}`)],
    ["raw unicode", framed('{"content":"日本 é 😀"}')],
    ["empty text", framed('{"content":""}')],
    ["text and another member", framed('{"content":"a","x":"b"}')],
    ["text and a member that looks like the text's end", framed('{"content":"a","x":"}')],
    ["a stray quote inside the text", framed('{"content":"a"b"}')],
    ["a raw tab inside the text", framed('{"content":"a\tb"}')],
    ["a raw unit separator and line break inside the text", framed('{"content":"a\u001fb\nc"}')],
    ["text that is not a string", framed('{"content":5}')],
    ["a tool-call fragment", framed(String.raw`{"tool_calls":[{"index":1,"id":"call_1","function":{"name":"f","arguments":"{\"k\":1}"}}]}`)],
    ["an argument piece with escapes", framed(String.raw`{"tool_calls":[{"index":2,"function":{"arguments":"{\"k\":\"\u00e9\\n\"}"}}]}`)],
    ["a plain argument piece", framed('{"tool_calls":[{"index":0,"function":{"arguments":"abc"}}]}')],
    ["an empty argument piece at a two-digit index", framed('{"tool_calls":[{"index":12,"function":{"arguments":""}}]}')],
    ["an argument piece at a seven-digit index", framed('{"tool_calls":[{"index":1234567,"function":{"arguments":"a"}}]}')],
    ["an argument piece at a negative index", framed('{"tool_calls":[{"index":-1,"function":{"arguments":"a"}}]}')],
    ["an argument piece at an index with a fraction", framed('{"tool_calls":[{"index":1.0,"function":{"arguments":"a"}}]}')],
    ["an argument piece at an index with a leading zero", framed('{"tool_calls":[{"index":01,"function":{"arguments":"a"}}]}')],
    ["an argument piece with a stray quote", framed('{"tool_calls":[{"index":0,"function":{"arguments":"a"b"}}]}')],
    ["an argument piece closed early with a name after it", framed('{"tool_calls":[{"index":0,"function":{"arguments":"a","name":"n"}}]}')],
    ["an argument piece ending in a backslash", framed(String.raw`{"tool_calls":[{"index":0,"function":{"arguments":"a"}}]}`)],
    ["an argument piece with a raw control character", framed('{"tool_calls":[{"index":0,"function":{"arguments":"a\u0002"}}]}')],
    ["two fragments", framed('{"tool_calls":[{"index":0,"function":{"arguments":"{"}},{"index":2,"function":{"arguments":"}"}}]}')],
    ["an empty delta", framed("{}")],
    ["spaces inside and after the delta", framed('{ "content" : "a" }  ')],
    ["a repeated key, the last one counting", framed('{"content":"a","content":"b"}')],
    ["a second delta after the first, the last one counting", framed('{"content":"a"},"delta":{"content":"b"}')],
    ["a delta closed early with members after it", framed('{"content":"a"},"message":{"content":"b"}')],
    ["a null delta", framed("null")],
    ["a string delta", framed('"text"')],
    ["a number delta", framed("12")],
    ["an unclosed delta", framed('{"content":"a"')],
    ["an unterminated string", framed('{"content":"a}')],
    ["a raw control character", framed('{"content":"a\u0001"}')],
    ["a bad escape", framed(String.raw`{"content":"\x41"}`)],
    ["a short unicode escape", framed(String.raw`{"content":"\u12"}`)],
    ["a trailing comma", framed('{"content":"a",}')],
    ["a delta that ends the text", HEAD + '{"content":"a"}'],
    ["another frame (the finishing chunk)", '{"id":"chatcmpl-7","object":"chat.completion.chunk","choices":[{"index":0,"delta":{},"finish_reason":"stop"}]}'],
    ["a whole message", '{"choices":[{"index":0,"message":{"content":"whole"}}]}'],
    ["an error", '{"error":{"message":"overloaded"}}'],
    ["an error beside choices", '{"choices":[{"delta":{"content":"a"}}],"error":"x"}'],
    ["no choices", '{"choices":[]}'],
    ["choices as a string", '{"choices":"abc"}'],
    ["null", "null"],
    ["an empty text", ""],
    ["not JSON", "[DONE"],
  ])("%s", (_name, data) => {
    const reader = primedReader();
    expect(reader.read(data)).toEqual(parsedWhole(data));
    // The frame still reads an ordinary chunk rightly after any of these.
    const next = framed('{"content":"next"}');
    expect(reader.read(next)).toEqual(parsedWhole(next));
  });

  it.each([
    ["a member that changes per chunk", ',"obfuscation":"a1B2"}'],
    ["several members", ',"usage":null,"created":1700000001,"x":{"y":[1,"]}"]}}'],
    ["a later choices member, which counts instead", ',"choices":[{"delta":{"content":"later"}}]}'],
    ["a later error member", ',"error":{"message":"late failure"}}'],
    ["a later null error member", ',"error":null}'],
    ["a member without a value", ',"x":}'],
    ["a trailing comma", ',"x":1,}'],
    ["a comma and no member", ",}"],
    ["a comma, a space and no member", ", }"],
    ["no closing brace", ',"x":1'],
    ["two closing braces", "}}"],
    ["a space before the closing brace", " }"],
    ["the choices' end again, escaped inside a string", `,"x":"${CHOICES_END.replace(/"/g, '\\"')}"}`],
    ["the choices' end again as structure", `,"x":[{"a":1${CHOICES_END}}`],
  ])("reads members after choices as a whole parse does: %s", (_name, rest) => {
    const reader = primedReader(withRest(',"obfuscation":"first"}'));
    for (const data of [withRest(rest), withRest(rest, String.raw`{"tool_calls":[{"index":0,"function":{"arguments":"{\"a\":1}"}}]}`), withRest(',"obfuscation":"next"}')]) {
      expect(reader.read(data), data).toEqual(parsedWhole(data));
    }
  });

  it.each([
    ["a key that ends in an escaped quote before the delta", '{"\\"delta":{"content":"decoy"},"choices":[{"delta":{"content":"a"}}]}'],
    ["a delta the choice repeats later", '{"choices":[{"delta":{"content":"a"},"delta":{"content":"b"}}]}'],
    ["a delta outside the first choice", '{"x":{"delta":{"content":"a"}},"choices":[{"delta":{"content":"b"}}]}'],
    ["a delta in the second choice", '{"choices":[{"message":{"content":"m"}},{"delta":{"content":"a"}}]}'],
  ])("keeps no frame from a chunk where the first delta text is not what is read: %s", (_name, first) => {
    const reader = primedReader(first);
    // The same chunk with another object where its first delta was must still read as a whole parse reads it.
    const swapped = first.replace('{"content":"a"}', '{"content":"swapped"}');
    expect(reader.read(swapped)).toEqual(parsedWhole(swapped));
    expect(reader.read(first)).toEqual(parsedWhole(first));
  });

  it.each([
    ["closing after choices", "}"],
    ["a member after choices", ',"obfuscation":"x7"}'],
  ])("agrees with JSON.parse on randomly damaged chunks between ordinary ones, %s", (_name, rest) => {
    let seed = 12345;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    const alphabet = ['"', "\\", "{", "}", "[", "]", ",", ":", " ", "a", "1", "u", "n", "e", "-", "."];
    const deltas = ['{"content":"word"}', String.raw`{"tool_calls":[{"index":0,"function":{"arguments":"{\"k\":1}"}}]}`, '{"content":null}', "{}"];
    const reader = primedReader(withRest(rest));
    let framedReads = 0;
    for (let i = 0; i < 3000; i++) {
      let data = withRest(rest, deltas[i % deltas.length]);
      if (i % 3 !== 0) {
        const edits = 1 + Math.floor(random() * 3);
        for (let e = 0; e < edits; e++) {
          const at = HEAD.length - 5 + Math.floor(random() * (data.length - HEAD.length + 5));
          const kind = random();
          const char = alphabet[Math.floor(random() * alphabet.length)];
          if (kind < 0.34) data = data.slice(0, at) + data.slice(at + 1);
          else if (kind < 0.67) data = data.slice(0, at) + char + data.slice(at);
          else data = data.slice(0, at) + char + data.slice(at + 1);
        }
      }
      const expected = parsedWhole(data);
      if (expected !== undefined) framedReads++;
      expect(reader.read(data), data).toEqual(expected);
    }
    // The damage left many chunks valid, so the comparison covered readings, not only refusals.
    expect(framedReads).toBeGreaterThan(1000);
  });
});
