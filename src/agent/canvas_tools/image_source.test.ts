import { createServer, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { deflateSync } from "node:zlib";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { setCanvasToolHost } from "./canvas_editor";
import { historyNames, nodeOf, openToolEditor } from "./canvas_tool_fixture";
import { executeCanvasTool } from "./canvas_tool_registry";
import { IMAGE_MAX_BYTES, readImageSource, sniffImage } from "./image_source";

// Pictures from the web and from data URLs: what is fetched, what is refused
// and how the placed layer is sized, against a real loopback server.

function crc32(bytes: Uint8Array): number {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function chunk(type: string, data: Uint8Array): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** A real, decodable RGB PNG of one colour. */
function png(width: number, height: number): Buffer {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) rows.set([200, 40, 40], y * (width * 3 + 1) + 1 + x * 3);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header), chunk("IDAT", deflateSync(rows)), chunk("IEND", new Uint8Array())]);
}

const PNG_40x20 = png(40, 20);
const dataUrl = (bytes: Uint8Array, mime = "image/png") => `data:${mime};base64,${Buffer.from(bytes).toString("base64")}`;

/** A JPEG start with an APP0 segment before its baseline frame header. */
const JPEG_HEAD = Uint8Array.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x04, 0x4a, 0x46, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x2a, 0x00, 0x07, 0x03, 0, 0, 0, 0]);
const GIF_HEAD = Uint8Array.from([...Buffer.from("GIF89a"), 0x05, 0x00, 0x09, 0x00, 0, 0, 0]);
const riff = (fourcc: string, body: number[]) => Uint8Array.from([...Buffer.from("RIFF"), 0, 0, 0, 0, ...Buffer.from("WEBP"), ...Buffer.from(fourcc), 0, 0, 0, 0, ...body, ...new Array(16).fill(0)]);
const WEBP_EXTENDED = riff("VP8X", [0, 0, 0, 0, 9, 0, 0, 4, 0, 0]);
const WEBP_LOSSLESS = riff("VP8L", [0x2f, (12 - 1) & 0xff, (((12 - 1) >> 8) & 0x3f) | (((34 - 1) & 0x3) << 6), ((34 - 1) >> 2) & 0xff, ((34 - 1) >> 10) & 0xf]);

describe("sniffImage", () => {
  it.each([
    ["PNG", PNG_40x20, { mime: "image/png", width: 40, height: 20 }],
    ["JPEG after an APP0 segment", JPEG_HEAD, { mime: "image/jpeg", width: 7, height: 42 }],
    ["GIF", GIF_HEAD, { mime: "image/gif", width: 5, height: 9 }],
    ["extended WebP", WEBP_EXTENDED, { mime: "image/webp", width: 10, height: 5 }],
    ["lossless WebP", WEBP_LOSSLESS, { mime: "image/webp", width: 12, height: 34 }],
    ["SVG text", Buffer.from("<svg xmlns='http://www.w3.org/2000/svg'/>"), null],
    ["HTML", Buffer.from("<!doctype html><p>hi"), null],
    ["a PNG signature without its header", PNG_40x20.subarray(0, 12), null],
    ["a PNG of zero width", png(1, 1).fill(0, 16, 20), null],
  ])("%s", (_name, bytes, expected) => {
    expect(sniffImage(bytes)).toEqual(expected);
  });
});

type Route = (response: ServerResponse) => void;
const routes = new Map<string, Route>();
let server: Server;
let base: string;

beforeAll(async () => {
  server = createServer((request, response) => {
    const route = routes.get(request.url ?? "");
    if (!route) return void response.writeHead(404).end();
    route(response);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  routes.set("/poster.png", (r) => r.writeHead(200, { "content-type": "image/png", "content-length": PNG_40x20.length }).end(PNG_40x20));
  // A server that lies about the type: the bytes decide.
  routes.set("/claims-png.html", (r) => r.writeHead(200, { "content-type": "image/png" }).end("<html><script>alert(1)</script></html>"));
  routes.set("/declared-huge.png", (r) => {
    r.writeHead(200, { "content-type": "image/png", "content-length": IMAGE_MAX_BYTES + 1 });
    r.write(PNG_40x20);
  });
  routes.set("/endless.png", (r) => {
    r.writeHead(200, { "content-type": "image/png" });
    const block = Buffer.alloc(1024 * 1024, 1);
    const pump = () => {
      while (r.write(block));
      r.once("drain", pump);
    };
    r.on("close", () => r.removeAllListeners("drain"));
    pump();
  });
  routes.set("/silent.png", () => {});
  routes.set("/to-file", (r) => r.writeHead(302, { location: "file:///etc/passwd" }).end());
});

afterAll(async () => {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
});

describe("readImageSource", () => {
  it.each([
    ["a file URL", "file:///etc/passwd", 'agentInvalidArgs: Invalid argument "url": expected an http(s) or data URL, got "file:///etc/passwd"'],
    ["a script URL", "javascript:alert(1)", 'agentInvalidArgs: Invalid argument "url": expected an http(s) or data URL, got "javascript:alert(1)"'],
    ["a blob URL", "blob:https://example.com/1234", 'agentInvalidArgs: Invalid argument "url": expected an http(s) or data URL, got "blob:https://example.com/1234"'],
    ["a relative path", "../secret.png", 'agentInvalidArgs: Invalid argument "url": expected an http(s) or data URL, got "../secret.png"'],
    ["an SVG data URL", "data:image/svg+xml,<svg/>", 'agentInvalidArgs: Invalid argument "url": expected a PNG, JPEG, GIF or WebP image'],
    ["a data URL too large to decode", `data:image/png;base64,${"A".repeat(Math.ceil((IMAGE_MAX_BYTES * 4) / 3) + 8)}`, 'agentInvalidArgs: Invalid argument "url": expected an image of at most 20 MB'],
  ])("refuses %s", async (_name, url, message) => {
    await expect(readImageSource(url)).rejects.toThrow(expect.objectContaining({ message }));
  });

  it.each([
    ["a page that claims to be a PNG", "/claims-png.html", 'agentInvalidArgs: Invalid argument "url": expected a PNG, JPEG, GIF or WebP image'],
    ["a missing picture", "/gone.png", "agentInvalidArgs: Could not fetch the image (HTTP 404)"],
    ["a declared length over the cap, before its body", "/declared-huge.png", 'agentInvalidArgs: Invalid argument "url": expected an image of at most 20 MB'],
    ["a body that never ends", "/endless.png", 'agentInvalidArgs: Invalid argument "url": expected an image of at most 20 MB'],
    ["a redirect to a file", "/to-file", "agentInvalidArgs: Could not fetch the image"],
    ["a server that never answers", "/silent.png", "agentInvalidArgs: Could not fetch the image: no answer within 0.3 s"],
  ])("refuses %s", async (_name, path, message) => {
    // Only the silent server is meant to run out of time; the others get room to be refused for what they send.
    const timeoutMs = path === "/silent.png" ? 300 : 20000;
    await expect(readImageSource(base + path, { timeoutMs })).rejects.toThrow(message);
  });

  it("reads a picture over http and from a data URL alike", async () => {
    const fetched = await readImageSource(`${base}/poster.png`);
    const inline = await readImageSource(dataUrl(PNG_40x20));
    expect([fetched.mime, fetched.width, fetched.height]).toEqual(["image/png", 40, 20]);
    expect(Buffer.from(fetched.bytes).equals(PNG_40x20)).toBe(true);
    expect(Buffer.from(inline.bytes).equals(PNG_40x20)).toBe(true);
  });
});

describe("place_image", () => {
  beforeEach(() => setCanvasToolHost({}));

  it.each([
    ["its own size, beside the work", {}, { width: 40, height: 20, x: 900, y: 0 }],
    ["one side keeping proportions", { width: 100, x: 5, y: 6 }, { width: 100, height: 50, x: 5, y: 6 }],
    ["inside a frame, at its corner", { parentId: "hero", height: 10 }, { width: 20, height: 10, x: 0, y: 0, parentId: "hero" }],
  ])("places a fetched picture at %s", async (_name, extra, expected) => {
    const editor = openToolEditor();
    const result = (await executeCanvasTool("place_image", { url: `${base}/poster.png`, name: "Poster", ...extra }, { editor })) as { layerId: string };
    expect(result).toMatchObject({ ok: true, mime: "image/png", ...expected });
    expect(nodeOf(editor, result.layerId)).toMatchObject({ kind: "image", name: "Poster", src: dataUrl(PNG_40x20), parentId: null, ...expected });
    expect(historyNames(editor)).toEqual(["editor.history.entry.open", "AI: Place image"]);
  });

  it("keeps the bytes in the asset store the shell lends, under the id it gives", async () => {
    const stored: Array<[number, string]> = [];
    setCanvasToolHost({ storeImage: async (bytes, mime) => (stored.push([bytes.length, mime]), "img-test") });
    const editor = openToolEditor();
    const result = (await executeCanvasTool("place_image", { url: dataUrl(PNG_40x20) }, { editor })) as { layerId: string };
    expect(stored).toEqual([[PNG_40x20.length, "image/png"]]);
    expect(nodeOf(editor, result.layerId)).toMatchObject({ imageId: "img-test" });
  });

  it.each([
    ["a shape as parent", { url: `data:image/png;base64,${PNG_40x20.toString("base64")}`, parentId: "badge" }, 'agentInvalidArgs: Invalid argument "parentId": expected a frame or group layer, got "badge"'],
    ["a missing parent", { url: "https://example.invalid/a.png", parentId: "ghost" }, 'agentNodeNotFound: Layer "ghost" does not exist'],
    ["a zero width", { url: "https://example.invalid/a.png", width: 0 }, 'agentInvalidArgs: Invalid argument "width": expected a finite number in (0, 100000], got 0'],
    ["no url", {}, 'agentInvalidArgs: Invalid argument "url": expected a non-empty string, got undefined'],
  ])("refuses %s before fetching anything", async (_name, args, message) => {
    const editor = openToolEditor();
    const before = editor.getDocument();
    await expect(executeCanvasTool("place_image", args, { editor })).rejects.toThrow(expect.objectContaining({ message }));
    expect(editor.getDocument()).toBe(before);
  });
});
