// Picture files read by their own bytes: the type their signature names, the
// sides their header states and whether the data runs to its end. Files come
// from drops, pastes, project files and the network, so names and declared
// types are never trusted and every read is bounds-checked.

export const OCTET_STREAM = "application/octet-stream";

/** The picture type named by the first bytes; "application/octet-stream" for anything else. */
export function sniffImageMime(bytes: Uint8Array): string {
  const at = (i: number) => bytes[i];
  if (bytes.length >= 4 && at(0) === 0x89 && at(1) === 0x50 && at(2) === 0x4e && at(3) === 0x47) return "image/png";
  if (bytes.length >= 3 && at(0) === 0xff && at(1) === 0xd8 && at(2) === 0xff) return "image/jpeg";
  if (bytes.length >= 4 && at(0) === 0x47 && at(1) === 0x49 && at(2) === 0x46 && at(3) === 0x38) return "image/gif";
  const ascii = (from: number, to: number) => String.fromCharCode(...bytes.subarray(from, to));
  if (bytes.length >= 12 && ascii(0, 4) === "RIFF" && ascii(8, 12) === "WEBP") return "image/webp";
  return OCTET_STREAM;
}

const u16be = (b: Uint8Array, i: number) => (b[i]! << 8) | b[i + 1]!;
const u16le = (b: Uint8Array, i: number) => b[i]! | (b[i + 1]! << 8);
const u24le = (b: Uint8Array, i: number) => b[i]! | (b[i + 1]! << 8) | (b[i + 2]! << 16);
const u32be = (b: Uint8Array, i: number) => ((b[i]! << 24) >>> 0) + ((b[i + 1]! << 16) | (b[i + 2]! << 8) | b[i + 3]!);
const u32le = (b: Uint8Array, i: number) => (b[i]! | (b[i + 1]! << 8) | (b[i + 2]! << 16)) + ((b[i + 3]! << 24) >>> 0);
const ascii = (b: Uint8Array, from: number, to: number) => String.fromCharCode(...b.subarray(from, to));

/** The JPEG frame header's sides: the first start-of-frame marker, walking the segments by their lengths. */
function jpegSize(b: Uint8Array): { width: number; height: number } | null {
  let i = 2;
  while (i + 4 <= b.length) {
    if (b[i] !== 0xff) return null;
    const marker = b[i + 1]!;
    if (marker === 0xff) {
      i += 1;
      continue;
    }
    // Markers without a length: start of image, restarts, the old TEM marker.
    if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      i += 2;
      continue;
    }
    const length = u16be(b, i + 2);
    if (length < 2) return null;
    const isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (isFrame) return i + 9 <= b.length ? { height: u16be(b, i + 5), width: u16be(b, i + 7) } : null;
    i += 2 + length;
  }
  return null;
}

function webpSize(b: Uint8Array): { width: number; height: number } | null {
  if (b.length < 30) return null;
  const chunk = ascii(b, 12, 16);
  if (chunk === "VP8X") return { width: u24le(b, 24) + 1, height: u24le(b, 27) + 1 };
  // A lossless stream starts with its signature byte, a lossy key frame with its start code.
  if (chunk === "VP8L" && b[20] === 0x2f) {
    const bits = u32le(b, 21);
    return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
  }
  if (chunk === "VP8 " && b[23] === 0x9d && b[24] === 0x01 && b[25] === 0x2a) return { width: u16le(b, 26) & 0x3fff, height: u16le(b, 28) & 0x3fff };
  return null;
}

/** The picture's sides as its header states them, or null when the header is cut short or unknown. */
export function imageHeaderSize(bytes: Uint8Array, mime: string): { width: number; height: number } | null {
  switch (mime) {
    case "image/png":
      return bytes.length >= 24 && ascii(bytes, 12, 16) === "IHDR" ? { width: u32be(bytes, 16), height: u32be(bytes, 20) } : null;
    case "image/gif":
      return bytes.length >= 10 ? { width: u16le(bytes, 6), height: u16le(bytes, 8) } : null;
    case "image/jpeg":
      return jpegSize(bytes);
    case "image/webp":
      return webpSize(bytes);
    default:
      return null;
  }
}

/** Whether the data runs to its own end: PNG chunks up to IEND, a GIF's trailer, a JPEG's end marker, the RIFF length. */
export function imageDataComplete(bytes: Uint8Array, mime: string): boolean {
  switch (mime) {
    case "image/png": {
      let i = 8;
      while (i + 12 <= bytes.length) {
        const length = u32be(bytes, i);
        const type = ascii(bytes, i + 4, i + 8);
        i += 12 + length;
        if (type === "IEND") return i <= bytes.length;
      }
      return false;
    }
    case "image/gif":
      return bytes[bytes.length - 1] === 0x3b;
    case "image/jpeg": {
      // Padding after the end marker is common; look for it near the end.
      const tail = Math.max(0, bytes.length - 1024);
      for (let i = bytes.length - 2; i >= tail; i--) if (bytes[i] === 0xff && bytes[i + 1] === 0xd9) return true;
      return false;
    }
    case "image/webp":
      return bytes.length >= 12 && u32le(bytes, 4) + 8 <= bytes.length;
    default:
      return false;
  }
}
