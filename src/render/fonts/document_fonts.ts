// Before a document is exported or measured for an agent, the faces its text
// nodes ask for are loaded with their texts, for at most a few seconds; the
// families that could not be had are named, since their text draws in a
// fallback face.
import type { CanvasNode } from "../../canvas/nodes";
import { applyTextCase } from "../../canvas/text_style";
import { CJK_FALLBACK_FAMILY, bundledFamilyOf } from "../../canvas/text/font_catalogue";
import { containsCjk } from "../../canvas/text/text_wrap";
import { ensureFontLoaded } from "./font_loader";

export const DOCUMENT_FONT_TIMEOUT_MS = 3000;

export interface DocumentFonts {
  /** Families the text asks for that did not load in time (sorted). */
  readonly fellBack: readonly string[];
}

type Load = (stack: string, options: { text: string; weight?: string | number; italic: boolean }) => Promise<boolean | undefined>;

/** Loads the faces of every text node (texts joined per family, weight and style); answers the families that fell back. */
export async function awaitDocumentFonts(
  nodes: readonly CanvasNode[],
  options: { timeoutMs?: number; load?: Load } = {},
): Promise<DocumentFonts> {
  const load = options.load ?? ensureFontLoaded;
  const requests = new Map<string, { stack: string; family: string; weight?: string | number; italic: boolean; text: string }>();
  const ask = (stack: string, family: string, weight: string | number | undefined, italic: boolean, text: string) => {
    const key = `${family}\u0000${String(weight)}\u0000${italic}`;
    const known = requests.get(key);
    if (known) known.text += text;
    else requests.set(key, { stack, family, weight, italic, text });
  };
  for (const node of nodes) {
    if (node.kind !== "text" || typeof node.fontFamily !== "string") continue;
    const weight = typeof node.fontWeight === "string" || typeof node.fontWeight === "number" ? node.fontWeight : undefined;
    const italic = node.italic === true;
    const text = applyTextCase(typeof node.text === "string" ? node.text : "", node.textCase);
    const family = bundledFamilyOf(node.fontFamily);
    if (family !== undefined) ask(node.fontFamily, family, weight, italic, text);
    // CJK characters the stack may not cover draw in the bundled CJK face.
    if (containsCjk(text) && family !== CJK_FALLBACK_FAMILY) ask(CJK_FALLBACK_FAMILY, CJK_FALLBACK_FAMILY, weight, italic, text);
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timedOut = new Promise<"timeout">((resolve) => (timer = setTimeout(() => resolve("timeout"), options.timeoutMs ?? DOCUMENT_FONT_TIMEOUT_MS)));
  const answers = await Promise.all(
    [...requests.values()].map(async (request) => {
      const answer = await Promise.race([load(request.stack, { text: request.text, weight: request.weight, italic: request.italic }).catch(() => false), timedOut]);
      return answer === true ? null : request.family;
    }),
  );
  clearTimeout(timer);
  return { fellBack: [...new Set(answers.filter((family): family is string => family !== null))].sort() };
}
