// The font families that ship with the application, how a family is found in
// a text node's font stack, and the weights and address a web font service
// would be asked for. Fonts are only ever loaded from the application's own
// files; the address is kept for writers and importers that name it.

export interface BundledFont {
  readonly slug: string;
  readonly family: string;
  /** The stack written into text nodes that choose this family. */
  readonly stack: string;
}

export const BUNDLED_FONTS: readonly BundledFont[] = Object.freeze([
  { slug: "inter", family: "Inter", stack: "'Inter', system-ui, sans-serif" },
  { slug: "roboto", family: "Roboto", stack: "'Roboto', sans-serif" },
  { slug: "montserrat", family: "Montserrat", stack: "'Montserrat', sans-serif" },
  { slug: "poppins", family: "Poppins", stack: "'Poppins', sans-serif" },
  { slug: "open-sans", family: "Open Sans", stack: "'Open Sans', sans-serif" },
  { slug: "lato", family: "Lato", stack: "'Lato', sans-serif" },
  { slug: "oswald", family: "Oswald", stack: "'Oswald', sans-serif" },
  { slug: "raleway", family: "Raleway", stack: "'Raleway', sans-serif" },
  { slug: "noto-sans-sc", family: "Noto Sans SC", stack: "'Noto Sans SC', sans-serif" },
  { slug: "ma-shan-zheng", family: "Ma Shan Zheng", stack: "'Ma Shan Zheng', cursive" },
  { slug: "zcool-xiaowei", family: "ZCOOL XiaoWei", stack: "'ZCOOL XiaoWei', serif" },
  { slug: "playfair-display", family: "Playfair Display", stack: "'Playfair Display', Georgia, serif" },
  { slug: "bitter", family: "Bitter", stack: "'Bitter', 'Rockwell', serif" },
  { slug: "archivo-black", family: "Archivo Black", stack: "'Archivo Black', 'Arial Black', sans-serif" },
  { slug: "caveat", family: "Caveat", stack: "'Caveat', cursive" },
  { slug: "zcool-kuaile", family: "ZCOOL KuaiLe", stack: "'ZCOOL KuaiLe', 'PingFang SC', sans-serif" },
  { slug: "intel-one-mono", family: "Intel One Mono", stack: "'Intel One Mono', ui-monospace, monospace" },
].map((font) => Object.freeze(font)));

const FULL_RANGE = ":wght@100..900";

/** Weight queries (":wght@…") of the built-in families, as a web font service is asked for them. */
export const BUNDLED_FONT_WEIGHT_SPECS: Readonly<Record<string, string>> = Object.freeze({
  Inter: FULL_RANGE,
  Roboto: FULL_RANGE,
  Montserrat: FULL_RANGE,
  Raleway: FULL_RANGE,
  "Noto Sans SC": FULL_RANGE,
  Bitter: FULL_RANGE,
  Poppins: ":wght@100;200;300;400;500;600;700;800;900",
  "Open Sans": ":wght@300..800",
  Lato: ":wght@100;300;400;700;900",
  Oswald: ":wght@200..700",
  "Playfair Display": ":wght@400..900",
  Caveat: ":wght@400..700",
  "Archivo Black": "",
  "Ma Shan Zheng": "",
  "ZCOOL XiaoWei": ":wght@400",
  "ZCOOL KuaiLe": ":wght@400",
  "Intel One Mono": ":wght@300;400;500;600;700",
});

/**
 * The family every text falls back to for CJK characters its own stack does
 * not cover, ahead of whatever the system has: Chinese text then draws the
 * same on every machine, also where no CJK font is installed.
 */
export const CJK_FALLBACK_FAMILY = "Noto Sans SC";

/** A stack with the CJK fallback family added at its end, unless it names that family already. */
export function withCjkFallback(stack: string): string {
  return fontStackNames(stack).some((n) => n.name.toLowerCase() === CJK_FALLBACK_FAMILY.toLowerCase()) ? stack : `${stack}, '${CJK_FALLBACK_FAMILY}'`;
}

/** The public web font service's host; configuration, never contacted by the application itself. */
export const WEB_FONT_SERVICE = "https://fonts.googleapis.com";

/** The names of a CSS font stack in order, quotes stripped; `quoted` tells which were quoted. */
export function fontStackNames(stack: string): { name: string; quoted: boolean }[] {
  const names: { name: string; quoted: boolean }[] = [];
  for (const match of stack.matchAll(/\s*(?:"([^"]*)"|'([^']*)'|([^,]*))\s*(?:,|$)/g)) {
    if (match[0] === "") break;
    const quoted = match[1] ?? match[2];
    const name = (quoted ?? match[3] ?? "").trim().replace(/\s+/g, " ");
    if (name !== "") names.push({ name, quoted: quoted !== undefined });
  }
  return names;
}

export function bundledFont(family: string): BundledFont | undefined {
  const wanted = family.trim().toLowerCase();
  return BUNDLED_FONTS.find((font) => font.family.toLowerCase() === wanted);
}

/**
 * The family a stack asks for: the first name in it that is a built-in family
 * (whole names, any case, so "'Roboto Mono'" is not Roboto), else the first
 * quoted name unless it reads as a system family, else nothing.
 */
export function bundledFamilyOf(stack: unknown): string | undefined {
  if (typeof stack !== "string") return undefined;
  const names = fontStackNames(stack);
  for (const { name } of names) {
    const font = bundledFont(name);
    if (font) return font.family;
  }
  const firstQuoted = names.find((n) => n.quoted)?.name;
  if (firstQuoted === undefined || /system|sans-serif/i.test(firstQuoted)) return undefined;
  return firstQuoted;
}

/** The weight query of a family: built-in table, else nothing (the web font index is not shipped). */
export function fontWeightSpec(family: string): string {
  const font = bundledFont(family);
  return font ? (BUNDLED_FONT_WEIGHT_SPECS[font.family] ?? "") : "";
}

/** The web font service's style-sheet address of a family with its weight query. */
export function googleFontUrl(family: string, weightSpec: string, host: string = WEB_FONT_SERVICE): string {
  return `${host}/css2?family=${encodeURIComponent(family)}${weightSpec}&display=swap`;
}
