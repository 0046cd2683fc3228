// Everything the shell keeps about an error (the log, the diagnostics report,
// console output) passes through here first, so no secret, user name or
// image data leaves in it. The rules run in this order.

const QUOTED_VALUE = (keys: string) =>
  new RegExp(`(["']?)((?:[A-Za-z0-9_-]*?)(?:${keys}))\\1(\\s*[:=]\\s*)(["'])(?:(?!\\4)[^\\\\]|\\\\.)*\\4`, "gi");

const RULES: ReadonlyArray<readonly [RegExp, string]> = [
  [/data:image\/[A-Za-z0-9.+-]+;base64,[A-Za-z0-9+/=]*/gi, "[IMAGE_DATA_URL]"],
  [/data:[^\s,;"']*(?:;[^\s,;"']+)*;base64,[A-Za-z0-9+/=]*/gi, "[DATA_URL]"],
  [/(?<![A-Za-z0-9])(?:sk|pk|rk)-[A-Za-z0-9_-]{12,}/g, "[API_KEY]"],
  [QUOTED_VALUE("api[_-]?key|token|authorization|secret|password"), "$1$2$1$3$4[REDACTED]$4"],
  // Bearer credentials appear unquoted in header dumps.
  [/\b(Bearer)\s+[A-Za-z0-9._~+/-]+=*/gi, "$1 [REDACTED]"],
  [/\b(Authorization\s*:\s*Basic)\s+[A-Za-z0-9._~+/-]+=*/gi, "$1 [REDACTED]"],
  [/(?<![A-Za-z0-9_])(access_token|refresh_token|client_secret|apikey|api_key|key|token|auth|signature)=[^&#\s"']*/gi, "$1=[REDACTED]"],
  [/(\/Users\/|\/home\/)[^/\s"'\\]+/g, "$1~user"],
  [/(C:\\Users\\)[^\\\s"']+/gi, "$1~user"],
  [QUOTED_VALUE("prompt|text|description|dataUrl|src|imageId|assetId|filename|label"), "$1$2$1$3$4[REDACTED]$4"],
];

export function sanitizeText(text: string): string {
  try {
    let out = text;
    for (const [pattern, replacement] of RULES) out = out.replace(pattern, replacement);
    return out;
  } catch {
    return "[sanitize-error]";
  }
}

/** A deep copy of a JSON-like value with every string sanitised. */
export function sanitizeValue(value: unknown, depth = 0): unknown {
  if (typeof value === "string") return sanitizeText(value);
  if (value === null || typeof value !== "object" || depth > 20) return value;
  if (Array.isArray(value)) return value.map((item) => sanitizeValue(item, depth + 1));
  const out: Record<string, unknown> = {};
  for (const [key, item] of Object.entries(value)) out[key] = sanitizeValue(item, depth + 1);
  return out;
}

function sanitizeDetails(details: unknown[]): unknown[] {
  return details.map((detail) =>
    detail instanceof Error ? sanitizeText(`${detail.name}: ${detail.message}`) : sanitizeValue(detail),
  );
}

/** console.error, with the same sanitising as the error log. */
export function logError(message: string, ...details: unknown[]): void {
  console.error(sanitizeText(message), ...sanitizeDetails(details));
}

/** console.warn, with the same sanitising as the error log. */
export function logWarning(message: string, ...details: unknown[]): void {
  console.warn(sanitizeText(message), ...sanitizeDetails(details));
}
