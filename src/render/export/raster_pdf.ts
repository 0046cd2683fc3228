import { bytesToDataUrl, dataUrlBytes } from "./data_url";
import { ExportError } from "./export_errors";

// A one-page PDF around one raster: a JPEG embedded as it is, any other image
// as deflated RGB with a soft mask when a pixel is not opaque. The page is the
// picture's size in points at 96 pixels per inch.

export interface JpegFrame {
  width: number;
  height: number;
  components: number;
  /** An Adobe APP14 segment came first: four-component pictures then store inverted CMYK. */
  adobe: boolean;
}

// Start-of-frame markers: every SOFn except the DHT (C4), JPG (C8) and DAC (CC) markers that share the range.
const FRAME_MARKERS = new Set([0xc0, 0xc1, 0xc2, 0xc3, 0xc5, 0xc6, 0xc7, 0xc9, 0xca, 0xcb, 0xcd, 0xce, 0xcf]);

const invalid = (detail: string) => new ExportError("EXPORT_DATA_INVALID", detail);

/** Reads size and component count from a JPEG's first start-of-frame segment; EXPORT_DATA_INVALID for a broken file. */
export function parseJpegFrame(bytes: Uint8Array): JpegFrame {
  if (bytes.length < 4 || bytes[0] !== 0xff || bytes[1] !== 0xd8) throw invalid("not a JPEG");
  let adobe = false;
  let at = 2;
  while (at < bytes.length) {
    if (bytes[at] !== 0xff) throw invalid(`no marker at ${at}`);
    // Any number of 0xFF fill bytes may precede a marker.
    while (at < bytes.length && bytes[at] === 0xff) at++;
    if (at >= bytes.length) break;
    const marker = bytes[at++]!;
    if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;
    if (marker === 0xd9 || marker === 0xda) break;
    if (at + 2 > bytes.length) throw invalid("truncated segment length");
    const length = (bytes[at]! << 8) | bytes[at + 1]!;
    if (length < 2 || at + length > bytes.length) throw invalid("segment runs past the end");
    if (marker === 0xee && length >= 7 && String.fromCharCode(...bytes.subarray(at + 2, at + 7)) === "Adobe") adobe = true;
    if (FRAME_MARKERS.has(marker)) {
      if (length < 8) throw invalid("short frame header");
      const height = (bytes[at + 3]! << 8) | bytes[at + 4]!;
      const width = (bytes[at + 5]! << 8) | bytes[at + 6]!;
      const components = bytes[at + 7]!;
      if (width === 0 || height === 0) throw invalid("empty frame");
      return { width, height, components, adobe };
    }
    at += length;
  }
  throw invalid("no start-of-frame marker");
}

/** The PDF colour space a JPEG's component count stands for; others are refused. */
export function jpegColourSpace(frame: JpegFrame): { colourSpace: string; decode: string | null } {
  switch (frame.components) {
    case 1:
      return { colourSpace: "/DeviceGray", decode: null };
    case 3:
      return { colourSpace: "/DeviceRGB", decode: null };
    case 4:
      return { colourSpace: "/DeviceCMYK", decode: frame.adobe ? "[1 0 1 0 1 0 1 0]" : null };
    default:
      throw invalid(`${frame.components} colour components`);
  }
}

/** Zlib-wrapped DEFLATE, as /FlateDecode reads it, through the engine's own compressor. */
export async function deflate(bytes: Uint8Array): Promise<Uint8Array> {
  if (typeof CompressionStream !== "function") throw new ExportError("COMPRESSION_STREAM_UNAVAILABLE");
  const stream = new Blob([bytes as BlobPart]).stream().pipeThrough(new CompressionStream("deflate"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

export interface PdfImage {
  readonly width: number;
  readonly height: number;
  readonly filter: "/DCTDecode" | "/FlateDecode";
  readonly colourSpace: string;
  readonly decode?: string | null;
  readonly data: Uint8Array;
  /** Deflated 8-bit alpha, one byte a pixel. */
  readonly softMask?: Uint8Array | null;
}

const round2 = (n: number) => Math.round(n * 100) / 100;
const num = (n: number) => String(round2(n));

/** Writes the PDF: catalog, pages, page, image, contents and the optional mask, then the cross-reference table. */
export function writeRasterPdf(image: PdfImage): Uint8Array {
  const encoder = new TextEncoder();
  const chunks: Uint8Array[] = [];
  const offsets: number[] = [];
  let size = 0;
  const push = (part: string | Uint8Array) => {
    const bytes = typeof part === "string" ? encoder.encode(part) : part;
    chunks.push(bytes);
    size += bytes.length;
  };
  const object = (id: number, body: string, stream?: Uint8Array) => {
    offsets[id] = size;
    push(`${id} 0 obj\n${body}\n`);
    if (stream) {
      push("stream\n");
      push(stream);
      push("\nendstream\n");
    }
    push("endobj\n");
  };
  const w = round2(image.width * 0.75);
  const h = round2(image.height * 0.75);
  const masked = image.softMask !== undefined && image.softMask !== null;
  const contents = encoder.encode(`q\n${num(w)} 0 0 ${num(h)} 0 0 cm\n/Im0 Do\nQ\n`);
  // The binary comment line tells readers the file holds binary data.
  push("%PDF-1.4\n%\u00e2\u00e3\u00cf\u00d3\n");
  object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object(3, `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${num(w)} ${num(h)}] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>`);
  const decode = image.decode ? ` /Decode ${image.decode}` : "";
  object(
    4,
    `<< /Type /XObject /Subtype /Image /Width ${image.width} /Height ${image.height} /ColorSpace ${image.colourSpace} /BitsPerComponent 8 /Filter ${image.filter}${decode}${masked ? " /SMask 6 0 R" : ""} /Length ${image.data.length} >>`,
    image.data,
  );
  object(5, `<< /Length ${contents.length} >>`, contents);
  if (masked) {
    object(6, `<< /Type /XObject /Subtype /Image /Width ${image.width} /Height ${image.height} /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length ${image.softMask!.length} >>`, image.softMask!);
  }
  const count = masked ? 7 : 6;
  const xref = size;
  push(`xref\n0 ${count}\n0000000000 65535 f \n`);
  for (let id = 1; id < count; id++) push(`${String(offsets[id]).padStart(10, "0")} 00000 n \n`);
  push(`trailer\n<< /Size ${count} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`);
  const out = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

/** A PDF of a JPEG, embedded as it is with the colour space its frame declares. */
export function jpegBytesToPdf(jpeg: Uint8Array): Uint8Array {
  const frame = parseJpegFrame(jpeg);
  const { colourSpace, decode } = jpegColourSpace(frame);
  return writeRasterPdf({ width: frame.width, height: frame.height, filter: "/DCTDecode", colourSpace, decode, data: jpeg });
}

/** A PDF of straight (not premultiplied) RGBA pixels: deflated RGB, and a soft mask when any pixel is not opaque. */
export async function rgbaToPdf(rgba: Uint8Array | Uint8ClampedArray, width: number, height: number): Promise<Uint8Array> {
  if (rgba.length !== width * height * 4) throw invalid("pixel count does not match the size");
  const rgb = new Uint8Array(width * height * 3);
  const alpha = new Uint8Array(width * height);
  let opaque = true;
  for (let i = 0, j = 0, k = 0; i < rgba.length; i += 4, j += 3, k++) {
    rgb[j] = rgba[i]!;
    rgb[j + 1] = rgba[i + 1]!;
    rgb[j + 2] = rgba[i + 2]!;
    alpha[k] = rgba[i + 3]!;
    if (alpha[k] !== 255) opaque = false;
  }
  return writeRasterPdf({
    width,
    height,
    filter: "/FlateDecode",
    colourSpace: "/DeviceRGB",
    data: await deflate(rgb),
    softMask: opaque ? null : await deflate(alpha),
  });
}

async function decodePixels(url: string): Promise<{ data: Uint8ClampedArray; width: number; height: number }> {
  if (typeof document === "undefined") throw new ExportError("CANVAS_UNAVAILABLE");
  const image = new Image();
  image.src = url;
  await image.decode().catch(() => {
    throw invalid("the picture cannot be decoded");
  });
  const canvas = document.createElement("canvas");
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context) throw new ExportError("CANVAS_CONTEXT_UNAVAILABLE");
  context.drawImage(image, 0, 0);
  return context.getImageData(0, 0, canvas.width, canvas.height);
}

/** A PDF data URL of a page picture given as a data URL: a JPEG as it is, any other picture through its pixels. */
export async function jpegPageToPdf(page: { dataUrl: string; width?: number; height?: number }): Promise<string> {
  const { mime, bytes } = dataUrlBytes(page.dataUrl);
  if (mime === "image/jpeg" || (bytes[0] === 0xff && bytes[1] === 0xd8)) return bytesToDataUrl(jpegBytesToPdf(bytes), "application/pdf");
  const pixels = await decodePixels(page.dataUrl);
  return bytesToDataUrl(await rgbaToPdf(pixels.data, pixels.width, pixels.height), "application/pdf");
}
