// Text that goes into an SVG file: XML 1.0 takes only some characters, and
// character data and attribute values each need their own escapes.

// Tab, line feed, carriage return, and the ranges XML 1.0 allows; lone surrogates and U+FFFE/U+FFFF are not allowed.
// eslint-disable-next-line no-control-regex
const FORBIDDEN = /[^\u0009\u000a\u000d\u0020-\ud7ff\ue000-\ufffd\u{10000}-\u{10ffff}]/gu;

// Most texts need no work at all: one scan for anything that does.
// eslint-disable-next-line no-control-regex
const NEEDS_TEXT_WORK = /[&<>\u0000-\u0008\u000b\u000c\u000e-\u001f\ud800-\udfff\ufffe\uffff]/;
// eslint-disable-next-line no-control-regex
const NEEDS_ATTRIBUTE_WORK = /[&<>"'\u0000-\u001f\ud800-\udfff\ufffe\uffff]/;

/** Drops every character an XML 1.0 document cannot hold. */
export function xmlSafe(text: string): string {
  return text.replace(FORBIDDEN, "");
}

/** Character data: the markup characters escaped, forbidden characters dropped. */
export function escapeXmlText(text: string): string {
  if (!NEEDS_TEXT_WORK.test(text)) return text;
  return xmlSafe(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

/** An attribute value in double quotes: also quotes, and white-space controls kept as references so readers do not fold them. */
export function escapeXmlAttribute(text: string): string {
  if (!NEEDS_ATTRIBUTE_WORK.test(text)) return text;
  return escapeXmlText(text).replace(/"/g, "&quot;").replace(/'/g, "&apos;").replace(/\t/g, "&#9;").replace(/\n/g, "&#10;").replace(/\r/g, "&#13;");
}

/** A number rounded to 0.01; anything not finite is 0. */
export function svgNumber(value: number): string {
  if (Number.isInteger(value)) return String(value);
  if (!Number.isFinite(value)) return "0";
  // Formatting hundredths as integers is several times faster than printing the rounded float.
  const hundredths = Math.round(value * 100);
  if (!Number.isSafeInteger(hundredths)) return String(Math.round(value * 100) / 100);
  const magnitude = Math.abs(hundredths);
  const whole = Math.floor(magnitude / 100);
  const fraction = magnitude % 100;
  const sign = hundredths < 0 ? "-" : "";
  if (fraction === 0) return whole === 0 ? "0" : `${sign}${whole}`;
  const digits = fraction % 10 === 0 ? String(fraction / 10) : fraction < 10 ? `0${fraction}` : String(fraction);
  return `${sign}${whole}.${digits}`;
}

// A colour as CSS writes it without any function that could name a resource:
// hex, rgb()/rgba()/hsl()/hsla() of numbers, or a keyword.
const COLOUR = /^(#[0-9a-f]{3,8}|(rgb|rgba|hsl|hsla)\(\s*[-+0-9.%\s,/deg]*\)|[a-z]{3,30})$/i;

/** The colour when it is a plain one, else null: a paint such as url(https://…) would make the file fetch from elsewhere. */
export function safeColour(text: unknown): string | null {
  if (typeof text !== "string") return null;
  const trimmed = text.trim();
  return COLOUR.test(trimmed) ? trimmed : null;
}
