import { describe, expect, it } from "vitest";
import { decodeBase64, encodeBase64, sniffImageMime } from "../data_url";
import { decodeQelBinary, encodeQelBinary, isQelBinary, parseQelFile, readQelContainer, validateQelFile, type QelFileRecord } from "./qel_container";

const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const JPEG = Uint8Array.from([0xff, 0xd8, 0xff, 0xe0]);
const url = (mime: string, bytes: Uint8Array) => `data:${mime};base64,${Buffer.from(bytes).toString("base64")}`;

function fixedRecord(): QelFileRecord {
  return {
    format: "qel-editor",
    version: 2,
    kind: "design",
    document: { version: 2, width: 10, height: 20, nodes: [] },
    assets: { "img-b": url("image/jpeg", JPEG), "img-a": PNG },
    images: { "img-b": url("image/jpeg", JPEG) },
    preview: url("image/png", PNG),
  };
}

/** A container made by hand, so the reader is checked against bytes the writer did not make. */
function container(header: unknown, body: number[] = []): Uint8Array {
  const json = new TextEncoder().encode(typeof header === "string" ? header : JSON.stringify(header));
  const out = new Uint8Array(12 + json.length + body.length);
  out.set(new TextEncoder().encode("QELBIN01"));
  new DataView(out.buffer).setUint32(8, json.length, true);
  out.set(json, 12);
  out.set(body, 12 + json.length);
  return out;
}

describe("the binary container", () => {
  it("writes the golden bytes of a fixed record: map order, preview last, no indentation", () => {
    const bytes = encodeQelBinary(fixedRecord());
    const header =
      '{"format":"qel-editor","version":2,"kind":"design","document":{"version":2,"width":10,"height":20,"nodes":[]},' +
      '"assetIndex":{"img-b":{"offset":0,"length":4,"mime":"image/jpeg"},"img-a":{"offset":4,"length":8,"mime":"image/png"},' +
      '"__preview":{"offset":12,"length":8,"mime":"image/png"}}}';
    expect(Buffer.from(bytes).toString("hex")).toBe(
      Buffer.concat([
        Buffer.from("QELBIN01"),
        Buffer.from(Uint32Array.of(header.length).buffer),
        Buffer.from(header),
        Buffer.from(JPEG),
        Buffer.from(PNG),
        Buffer.from(PNG),
      ]).toString("hex"),
    );
  });

  it("encodes a record without assets or preview to 12 + N bytes with an empty index", () => {
    const bytes = encodeQelBinary({ format: "qel-editor", version: 2, kind: "design", document: {} });
    const n = new DataView(bytes.buffer).getUint32(8, true);
    expect(bytes.length).toBe(12 + n);
    expect(readQelContainer(bytes).header).toEqual({ format: "qel-editor", version: 2, kind: "design", document: {} });
    expect(JSON.parse(Buffer.from(bytes.subarray(12)).toString()).assetIndex).toEqual({});
  });

  it.each([
    ["version 2", 2, "assets"],
    ["version 1", 1, "images"],
  ] as const)("round-trips %s with its assets under %s and the preview apart", (_name, version, key) => {
    const record: QelFileRecord = { format: "qel-editor", version, document: { nodes: [] }, [key]: { "img-1": url("image/png", PNG) }, preview: url("image/png", PNG) };
    if (version === 2) record.kind = "design";
    const decoded = decodeQelBinary(encodeQelBinary(record));
    expect(decoded[key]).toEqual({ "img-1": url("image/png", PNG) });
    expect(decoded.preview).toBe(url("image/png", PNG));
    expect(Object.keys(decoded[key]!)).not.toContain("__preview");
    expect(encodeQelBinary(decoded)).toEqual(encodeQelBinary(record));
  });

  it.each<[string, () => Uint8Array, string]>([
    ["short", () => new TextEncoder().encode("QELBIN0"), "qel-binary-magic-missing"],
    ["wrong signature", () => { const b = container({}); b[7] = 0x32; return b; }, "qel-binary-magic-missing"],
    ["N past the end", () => { const b = container({}); new DataView(b.buffer).setUint32(8, b.length, true); return b; }, "qel-binary-header-invalid"],
    ["header not JSON", () => container("{nope"), "qel-binary-header-invalid"],
    ["header not a record", () => container("[1,2]"), "qel-binary-header-invalid"],
    ["one byte out of range", () => container({ assetIndex: { "img-x": { offset: 0, length: 5, mime: "image/png" } } }, [1, 2, 3, 4]), "qel-asset-out-of-range:img-x"],
    ["negative offset", () => container({ assetIndex: { a: { offset: -1, length: 1, mime: "image/png" } } }, [1]), "qel-binary-header-invalid"],
    ["fractional length", () => container({ assetIndex: { a: { offset: 0, length: 0.5, mime: "image/png" } } }, [1]), "qel-binary-header-invalid"],
    ["overlap", () => container({ assetIndex: { a: { offset: 0, length: 3, mime: "x/y" }, b: { offset: 2, length: 2, mime: "x/y" } } }, [1, 2, 3, 4]), "qel-binary-header-invalid"],
    ["__proto__ id", () => container('{"assetIndex":{"__proto__":{"offset":0,"length":1,"mime":"image/png"}}}', [1]), "qel-binary-header-invalid"],
    ["index not a record", () => container({ assetIndex: [] }), "qel-binary-header-invalid"],
  ])("refuses %s", (_name, make, error) => {
    expect(() => readQelContainer(make())).toThrow(new Error(error));
  });

  it("reads an odd MIME type as application/octet-stream", () => {
    const bytes = container({ format: "qel-editor", version: 2, kind: "design", document: {}, assetIndex: { a: { offset: 0, length: 1, mime: "text/html\r\nX: y" } } }, [7]);
    expect(readQelContainer(bytes).assets.get("a")!.mime).toBe("application/octet-stream");
  });

  it.each<[string, unknown, string]>([
    ["an asset that is text but not base64", "data:image/png,abc", "qel-asset-not-base64-data-url:img-1"],
    ["an asset that is a number", 5, "qel-asset-unsupported:img-1"],
  ])("refuses to write %s", (_name, value, error) => {
    expect(() => encodeQelBinary({ format: "qel-editor", version: 2, kind: "design", document: {}, assets: { "img-1": value as string } })).toThrow(new Error(error));
  });

  it("is recognised by its signature only", () => {
    expect(isQelBinary(container({}))).toBe(true);
    expect(isQelBinary(new TextEncoder().encode('{"format":"qel"}'))).toBe(false);
  });
});

describe("base64", () => {
  it.each<[string, string]>([
    ["QUJD", "ABC"],
    ["QUI=", "AB"],
    ["QQ==", "A"],
    ["QUI", "AB"],
    ["", ""],
  ])("decodes %j", (text, plain) => {
    expect(Buffer.from(decodeBase64(text)).toString()).toBe(plain);
  });

  it.each<[string, string]>([
    ["QUJDR", "invalid base64 length"],
    ["QU=I", "invalid base64 character"],
    ["QU I", "invalid base64 character"],
    ["QUJ-", "invalid base64 character"],
    ["QUI==", "invalid base64 length"],
  ])("refuses %j", (text, error) => {
    expect(() => decodeBase64(text)).toThrow(new Error(error));
  });

  it("matches Node's encoder on every byte value and length remainder", () => {
    const bytes = Uint8Array.from({ length: 259 }, (_, i) => (i * 151) & 255);
    for (const n of [0, 1, 2, 3, 255, 256, 259]) {
      const slice = bytes.subarray(0, n);
      expect(encodeBase64(slice)).toBe(Buffer.from(slice).toString("base64"));
      expect(decodeBase64(encodeBase64(slice))).toEqual(slice);
    }
  });

  it.each<[number[], string]>([
    [[0x89, 0x50, 0x4e, 0x47], "image/png"],
    [[0xff, 0xd8, 0xff], "image/jpeg"],
    [[0x47, 0x49, 0x46, 0x38], "image/gif"],
    [[...Buffer.from("RIFF\0\0\0\0WEBP")], "image/webp"],
    [[...Buffer.from("RIFF\0\0\0\0WEB")], "application/octet-stream"],
    [[0x89, 0x50], "application/octet-stream"],
  ])("sniffs %j as %s", (bytes, mime) => {
    expect(sniffImageMime(Uint8Array.from(bytes))).toBe(mime);
  });
});

describe("validating a project record", () => {
  const design = { format: "qel-editor", version: 2, kind: "design", document: { nodes: [] }, assets: {} };
  it.each<[string, unknown, boolean]>([
    ["a version 2 design", design, true],
    ['the legacy format name "qel"', { ...design, format: "qel" }, true],
    ["version 3", { ...design, version: 3 }, false],
    ["an unknown kind", { ...design, kind: "video" }, false],
    ["a clip whose asset is not a data URL", { ...design, kind: "clip", assets: { a: "http://x/y.png" } }, false],
    ["version 1 without images", { format: "qel-editor", version: 1, document: {} }, false],
    ["a preview that is not a data URL", { ...design, preview: "file:///etc/passwd" }, false],
    ["a document that is a list", { ...design, document: [] }, false],
  ])("%s is valid: %s", (_name, record, valid) => {
    expect(validateQelFile(record) !== null).toBe(valid);
  });

  it("opens a JSON text file with the legacy name like a binary one", () => {
    const json = new TextEncoder().encode(JSON.stringify({ format: "qel", version: 2, kind: "design", document: { nodes: [1] }, assets: { a: url("image/png", PNG) } }));
    const fromJson = parseQelFile(json);
    const fromBinary = parseQelFile(encodeQelBinary(fromJson));
    expect(fromJson.format).toBe("qel-editor");
    expect(fromBinary.document).toEqual(fromJson.document);
    expect(Object.keys(fromBinary.assets!)).toEqual(["a"]);
  });
});
