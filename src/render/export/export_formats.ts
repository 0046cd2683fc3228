// The export formats, the pixel size an export comes out at, and the names
// its files are saved under.

export const FORMATS = [
  { id: "png", labelKey: "editor.exportPng", extension: "png", mime: "image/png" },
  { id: "jpeg", labelKey: "editor.exportJpeg", extension: "jpg", mime: "image/jpeg" },
  { id: "webp", labelKey: "editor.exportWebp", extension: "webp", mime: "image/webp" },
  { id: "svg", labelKey: "editor.exportSvg", extension: "svg", mime: "image/svg+xml" },
  { id: "pdf", labelKey: "editor.exportPdf", extension: "pdf", mime: "application/pdf" },
] as const;
export type ExportFormat = (typeof FORMATS)[number]["id"];

/** Every id the save layer knows, with the exporters' own; jpg is jpeg. */
const SAVE_TYPES: Readonly<Record<string, { extension: string; mime: string }>> = {
  png: { extension: "png", mime: "image/png" },
  jpeg: { extension: "jpg", mime: "image/jpeg" },
  jpg: { extension: "jpg", mime: "image/jpeg" },
  webp: { extension: "webp", mime: "image/webp" },
  svg: { extension: "svg", mime: "image/svg+xml" },
  psd: { extension: "psd", mime: "image/vnd.adobe.photoshop" },
  pdf: { extension: "pdf", mime: "application/pdf" },
  fig: { extension: "fig", mime: "application/octet-stream" },
  html: { extension: "html", mime: "text/html" },
  glb: { extension: "glb", mime: "model/gltf-binary" },
  pptx: { extension: "pptx", mime: "application/vnd.openxmlformats-officedocument.presentationml.presentation" },
};

/** Extension and MIME type of a format id, or null for one the save layer does not know. */
export function saveTypeOf(format: string): { extension: string; mime: string } | null {
  return Object.hasOwn(SAVE_TYPES, format) ? SAVE_TYPES[format]! : null;
}

export function isExportFormat(value: unknown): value is ExportFormat {
  return FORMATS.some((f) => f.id === value);
}

/** Formats written at their document size whatever the scale asked for. */
const UNSCALED = new Set(["svg", "fig", "psd", "pdf"]);

export function effectiveScale(format: string, scale: number): number {
  return UNSCALED.has(format) ? 1 : scale;
}

/** The pixel size an export of a width × height box comes out at; null for sizes that are not positive and finite. */
export function designExportDimensions(input: { width: number; height: number; format: string; scale: number }): { width: number; height: number } | null {
  const { width, height, format, scale } = input;
  const s = effectiveScale(format, scale);
  if (![width, height, s].every((v) => Number.isFinite(v) && v > 0)) return null;
  return { width: Math.max(1, Math.round(width * s)), height: Math.max(1, Math.round(height * s)) };
}

const KNOWN_EXTENSIONS = ["qel", "png", "jpg", "jpeg", "webp", "svg", "fig", "psd", "pdf"];
const SAVE_DIALOG_EXTENSIONS = [...KNOWN_EXTENSIONS, "html", "glb", "pptx"];
// Names Windows reserves for devices, with the superscript digits it also treats as digits.
const RESERVED = /^(con|prn|aux|nul|com[1-9¹²³]|lpt[1-9¹²³])$/i;
// Characters no file system on the desktops takes, and the C0 and C1 controls.
// eslint-disable-next-line no-control-regex
const UNSAFE = /[<>:"/\\|?*\u0000-\u001f\u007f-\u009f]/g;
const MAX_NAME_BYTES = 120;

function withoutExtension(name: string, extensions: readonly string[]): string {
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return name;
  return extensions.includes(name.slice(dot + 1).toLowerCase()) ? name.slice(0, dot) : name;
}

/** Cuts text to at most `bytes` bytes of UTF-8, never inside a character. */
export function cutToUtf8Bytes(text: string, bytes: number): string {
  const encoder = new TextEncoder();
  if (encoder.encode(text).length <= bytes) return text;
  let out = "";
  let used = 0;
  for (const ch of text) {
    const size = encoder.encode(ch).length;
    if (used + size > bytes) break;
    out += ch;
    used += size;
  }
  return out;
}

/** The cleaned base of a file name: unsafe characters replaced, trimmed, no known extension, never empty or a device name. */
export function exportBaseName(name: unknown): string {
  let base = (typeof name === "string" ? name : "").replace(UNSAFE, "_").trim();
  base = base.replace(/[. ]+$/, "");
  base = withoutExtension(base, KNOWN_EXTENSIONS).replace(/[. ]+$/, "").trim();
  if (base === "") base = "Untitled";
  if (RESERVED.test(base)) base = `_${base}`;
  return base;
}

/**
 * The file name an export is saved under: the cleaned base, "@<scale>x" when
 * the scale is above 1 (not for formats written at document size), then the
 * extension. The base is cut so that the whole name fits in 120 bytes of UTF-8
 * with its suffix and extension kept.
 */
export function exportFileName(name: unknown, format: string, scale = 1): string {
  const type = saveTypeOf(format);
  const extension = type ? type.extension : format;
  const s = effectiveScale(format, scale);
  const suffix = `${s > 1 && format !== "svg" && format !== "fig" && format !== "psd" ? `@${s}x` : ""}.${extension}`;
  const room = Math.max(1, MAX_NAME_BYTES - new TextEncoder().encode(suffix).length);
  const base = cutToUtf8Bytes(exportBaseName(name), room).replace(/[. ]+$/, "") || "_";
  return `${base}${suffix}`;
}

/** Makes names unique in order of appearance: a repeated name gets "-2", "-3" … before its scale suffix and extension. */
export function uniqueFileNames(names: readonly string[]): string[] {
  const used = new Set<string>();
  return names.map((name) => {
    const suffix = /(@\d+x)?\.[A-Za-z0-9]+$/.exec(name);
    const cut = suffix && suffix.index > 0 ? suffix.index : name.length;
    const [stem, ext] = [name.slice(0, cut), name.slice(cut)];
    let candidate = name;
    for (let n = 2; used.has(candidate.toLowerCase()); n++) candidate = `${stem}-${n}${ext}`;
    used.add(candidate.toLowerCase());
    return candidate;
  });
}

/** The name the host's save dialog proposes: the given name's last path part without a known extension, plus the format's. */
export function saveDialogFileName(name: string, format: string): string {
  const type = saveTypeOf(format);
  const base = name.startsWith("data:") ? "export" : (name.split(/[\\/]/).pop() ?? "");
  return `${withoutExtension(base, SAVE_DIALOG_EXTENSIONS) || "export"}.${type ? type.extension : format}`;
}
