// The style kits the design-quality block offers a turn: one palette, a font
// pair from the bundled families, a type scale, radii, density and a few
// layout rules each. A turn uses exactly one kit, chosen by the request's words.

export interface StyleKit {
  readonly id: string;
  readonly name: string;
  readonly mood: string;
  readonly keywords: readonly string[];
  /** bg, surface, surfaceAlt, border, text, textMuted, accent, accentText, success, warning, danger. */
  readonly palette: readonly [string, string, string, string, string, string, string, string, string, string, string];
  readonly fonts: { readonly display: string; readonly body: string; readonly mono: string };
  readonly typeScale: readonly number[];
  readonly radii: { readonly sm: number; readonly md: number; readonly lg: number };
  readonly density: "compact" | "regular" | "airy";
  readonly patterns: string;
  readonly dos: string;
  readonly donts: string;
}

const MONO = "Intel One Mono";
const STATUS = ["#1f9d55", "#d97706", "#dc2626"] as const;

type KitRow = [id: string, name: string, mood: string, keywords: string, bg: string, surface: string, surfaceAlt: string, border: string, text: string, textMuted: string, accent: string, accentText: string, display: string, body: string, scale: string, radii: string, density: StyleKit["density"], patterns: string, dos: string, donts: string];

// prettier-ignore
const ROWS: readonly KitRow[] = [
  ["swiss-grid", "Swiss Grid", "Rational, confident, typographic.", "poster swiss grid typography exhibition gallery museum architecture", "#f4f1ea", "#ffffff", "#e9e4d8", "#1a1a1a", "#111111", "#55524b", "#e4002b", "#ffffff", "Archivo Black", "Inter", "12 14 18 24 40 72 120", "0 2 4", "airy", "Strict 12-column grid; flush-left text; one oversized headline crossing columns.", "Let the headline carry the page; align everything to one left edge.", "No centred stacks, no drop shadows."],
  ["jazz-night", "Jazz Night", "Smoky, warm, late-evening.", "jazz music concert club night band live gig festival", "#14110f", "#1f1a17", "#2a231f", "#3b322c", "#f6eee3", "#b9ab98", "#e0a43a", "#14110f", "Playfair Display", "Lato", "12 14 18 24 36 64 104", "2 6 12", "regular", "Dark field; a large serif title; a thin brass rule; date and venue in a tight block.", "Use the brass accent once or twice; keep copy short.", "No neon, no rainbow gradients."],
  ["editorial-serif", "Editorial Serif", "Literate, calm, magazine-like.", "magazine editorial article blog story book literary journal essay", "#fbf8f3", "#ffffff", "#f1ebe1", "#ddd3c4", "#1d1b18", "#6b645a", "#9c3d2e", "#ffffff", "Playfair Display", "Open Sans", "12 14 17 22 32 48 72", "0 4 8", "airy", "Two-column text with a wide gutter; drop-cap style headline; captions under images.", "Generous margins; italic deck under the title.", "No heavy cards, no icon clutter."],
  ["saas-clean", "SaaS Clean", "Trustworthy, light, product-first.", "saas dashboard app product landing software startup b2b pricing", "#ffffff", "#f7f8fa", "#eef1f5", "#e2e6ec", "#0f172a", "#64748b", "#2563eb", "#ffffff", "Inter", "Inter", "12 13 14 16 20 28 40", "6 10 16", "regular", "Top bar, left-aligned hero with product shot, feature rows of two or three with real copy.", "One primary button per view; product screenshot as the focal element.", "No purple-to-blue hero gradient, no three identical feature cards."],
  ["fintech-dark", "Fintech Dark", "Precise, secure, premium.", "finance bank fintech crypto trading wallet payment invest money", "#0b0f14", "#121821", "#18202b", "#243040", "#e8eef5", "#8b98a9", "#22c55e", "#06210f", "Inter", "Inter", "11 12 14 16 20 28 44", "6 10 14", "compact", "Numbers first; tabular figures in mono; charts in one accent.", "Align numbers right; group by meaning.", "No glowing orbs, no decorative gradients."],
  ["kids-play", "Kids Play", "Bright, friendly, bouncy.", "kids children school toy game birthday party fun playful", "#fff8e7", "#ffffff", "#ffefc2", "#f1d58a", "#2b2118", "#7a6650", "#ff6b35", "#ffffff", "ZCOOL KuaiLe", "Poppins", "14 16 20 28 40 56 80", "10 16 28", "regular", "Big rounded shapes; one mascot or illustration; chunky headline.", "Use two strong colours plus cream; big touch targets.", "No thin grey text, no corporate blue."],
  ["wellness-soft", "Wellness Soft", "Gentle, natural, restorative.", "wellness spa yoga health meditation beauty skincare organic", "#f5f2ec", "#fbfaf7", "#e9e4da", "#d8d1c4", "#2f2a24", "#7d756a", "#7c8c6e", "#ffffff", "Raleway", "Lato", "12 14 16 20 28 44 64", "8 14 24", "airy", "Large photo with soft crop; short headline; lots of air.", "Muted greens and sand; one line of copy per idea.", "No saturated reds, no dense grids."],
  ["brutalist", "Brutalist", "Raw, loud, unapologetic.", "brutalist bold raw experimental zine underground streetwear", "#ffffff", "#ffffff", "#f0f0f0", "#000000", "#000000", "#333333", "#ffe600", "#000000", "Archivo Black", "Intel One Mono", "12 14 18 28 48 96 160", "0 0 0", "compact", "Hard black borders; oversized type; visible grid.", "Commit to black and one loud accent.", "No soft shadows, no rounded corners."],
  ["luxury-noir", "Luxury Noir", "Exclusive, restrained, elegant.", "luxury fashion jewelry watch perfume premium boutique hotel", "#0d0d0d", "#151515", "#1d1d1d", "#2c2c2c", "#f3efe8", "#a59e92", "#c8a96a", "#0d0d0d", "Playfair Display", "Raleway", "11 12 14 18 28 48 80", "0 2 4", "airy", "Centred product on dark; thin gold rules; spaced capitals for labels.", "Very little copy; wide letter spacing for labels.", "No bright colours, no busy backgrounds."],
  ["tech-launch", "Tech Launch", "Futuristic, crisp, energetic.", "ai tech launch keynote developer conference hackathon robot future", "#05070d", "#0c111c", "#131a29", "#1f2a40", "#eef3ff", "#8a96b0", "#38bdf8", "#03131c", "Montserrat", "Inter", "12 14 16 20 32 56 88", "8 12 20", "regular", "One bold statement; a product or diagram as focal; date strip.", "Use the cyan accent for one element only.", "No purple-to-blue gradient, no lens flares."],
  ["food-market", "Food Market", "Appetising, warm, hand-made.", "food restaurant menu cafe coffee bakery market recipe kitchen", "#fbf3e6", "#ffffff", "#f4e4c9", "#e3cfad", "#2d1e12", "#7a6147", "#c2410c", "#ffffff", "Bitter", "Lato", "12 14 16 20 28 44 64", "4 8 14", "regular", "Big food photo; menu lines with dotted leaders; price in accent.", "Warm neutrals; prices aligned.", "No cold blues, no stock-photo collages."],
  ["eco-green", "Eco Green", "Hopeful, grounded, honest.", "eco green climate sustainability environment nature garden plant earth", "#f3f7f0", "#ffffff", "#e3ecdc", "#c9d8bd", "#1c2a17", "#5d6d55", "#2f7d32", "#ffffff", "Montserrat", "Open Sans", "12 14 16 20 28 44 64", "6 12 20", "regular", "Nature photo; one statistic as focal; call to action at the bottom.", "One green accent; facts in short lines.", "No leaf emoji, no rainbow palettes."],
  ["sports-energy", "Sports Energy", "Fast, competitive, kinetic.", "sport fitness gym run marathon football basketball match race team", "#0f0f10", "#1a1a1c", "#232326", "#333338", "#ffffff", "#a1a1aa", "#ff3d00", "#ffffff", "Oswald", "Roboto", "12 14 18 24 40 72 128", "2 4 8", "compact", "Condensed uppercase headline; diagonal crop of an athlete; score-style numbers.", "Big numbers; tight line height on headlines.", "No pastel, no script fonts."],
  ["minimal-mono", "Minimal Mono", "Quiet, exact, essential.", "minimal simple clean portfolio resume cv personal studio designer", "#ffffff", "#fafafa", "#f2f2f2", "#e5e5e5", "#0a0a0a", "#737373", "#0a0a0a", "#ffffff", "Inter", "Inter", "12 14 16 20 28 40 56", "4 6 10", "airy", "Single column; name large; work list with years right-aligned.", "Black, white and one grey; whitespace as structure.", "No colour for decoration, no icons for every line."],
  ["retro-pop", "Retro Pop", "Nostalgic, cheerful, printed.", "retro vintage 70s 80s pop nostalgia record vinyl diner", "#fdf0d5", "#fff8ea", "#f7e1b5", "#e8c987", "#3a1f04", "#7d5a2e", "#e85d04", "#ffffff", "Bitter", "Poppins", "12 14 18 24 36 60 96", "6 12 24", "regular", "Halftone or stripe band; stacked title with offset shadow colour; badge shape.", "Three warm colours at most; thick outlines.", "No photographic realism mixed with flat shapes."],
  ["academic-clear", "Academic Clear", "Structured, credible, readable.", "research academic science paper conference university lecture report education", "#ffffff", "#f8fafc", "#eef2f7", "#d9e0ea", "#1e293b", "#5b6b82", "#1d4ed8", "#ffffff", "Bitter", "Open Sans", "12 14 16 18 24 32 44", "2 4 8", "regular", "Title, authors, three labelled sections; one figure with caption.", "Label every figure; left-aligned body.", "No decorative gradients, no playful fonts."],
  ["chinese-ink", "Chinese Ink", "Poetic, brushed, seasonal.", "chinese ink 中国 春节 新年 传统 书法 国风 tea spring festival", "#f6f1e7", "#fbf8f1", "#ece3d1", "#d6c8ad", "#1b1a17", "#6e6658", "#b91c1c", "#ffffff", "Ma Shan Zheng", "Noto Sans SC", "14 16 18 24 36 64 112", "0 2 6", "airy", "Vertical title in brush type; a red seal mark; wide empty paper.", "Use red sparingly as a seal; let ink contrast lead.", "No gold gradients, no crowded clip-art."],
  ["cute-zh", "Cute Chinese", "Sweet, light, approachable.", "可爱 萌 少女 甜品 cute kawaii sweet dessert", "#fff5f7", "#ffffff", "#ffe4ea", "#f8c9d4", "#3b2630", "#8a6a76", "#ff6f91", "#ffffff", "ZCOOL KuaiLe", "Noto Sans SC", "14 16 18 24 32 48 72", "12 18 28", "regular", "Rounded blocks; one character illustration; soft pastel bands.", "Pink plus cream; round corners everywhere.", "No harsh black, no thin type."],
  ["corporate-navy", "Corporate Navy", "Steady, professional, clear.", "corporate business company annual report consulting law insurance enterprise", "#ffffff", "#f6f8fb", "#eaf0f7", "#d5deea", "#0f1f3a", "#55657f", "#0b3d91", "#ffffff", "Montserrat", "Open Sans", "12 14 16 18 24 36 52", "4 6 10", "regular", "Headline and subline left; one chart or photo; key figures in a row.", "Navy for structure, one light accent for highlights.", "No clip-art people, no glossy buttons."],
  ["handmade-craft", "Handmade Craft", "Personal, warm, crafted.", "handmade craft diy workshop pottery knit art market wedding invitation", "#faf5ef", "#fffdf9", "#f1e7da", "#e0d0bb", "#3a2a1c", "#7f6a55", "#a0522d", "#ffffff", "Caveat", "Lato", "14 16 18 24 36 56 84", "6 10 16", "airy", "Handwritten title; kraft-paper tones; photo with a slight tilt.", "Pair the script with a calm sans for details.", "No script for body text, no neon."],
];

function kitOf(row: KitRow): StyleKit {
  const [id, name, mood, keywords, bg, surface, surfaceAlt, border, text, textMuted, accent, accentText, display, body, scale, radii, density, patterns, dos, donts] = row;
  const [sm, md, lg] = radii.split(" ").map(Number) as [number, number, number];
  return {
    id,
    name,
    mood,
    keywords: keywords.toLowerCase().split(/\s+/),
    palette: [bg, surface, surfaceAlt, border, text, textMuted, accent, accentText, ...STATUS],
    fonts: { display, body, mono: MONO },
    typeScale: scale.split(" ").map(Number),
    radii: { sm, md, lg },
    density,
    patterns,
    dos,
    donts,
  };
}

export const STYLE_KITS: readonly StyleKit[] = ROWS.map(kitOf);

/** The kit named by id, else the one whose keywords best match the request (ties to the earlier kit), else the first. */
export function chooseStyleKit(request: string, kitId?: string | null): StyleKit {
  const named = kitId ? STYLE_KITS.find((kit) => kit.id === kitId) : undefined;
  if (named) return named;
  const text = request.toLowerCase();
  const words = new Set(text.split(/[^\p{L}\p{N}]+/u).filter(Boolean));
  let best = STYLE_KITS[0]!;
  let bestScore = 0;
  for (const kit of STYLE_KITS) {
    // Latin keywords match whole words; CJK keywords match anywhere in the text.
    const score = kit.keywords.filter((keyword) => (/^[a-z0-9]+$/.test(keyword) ? words.has(keyword) : text.includes(keyword))).length;
    if (score > bestScore) {
      best = kit;
      bestScore = score;
    }
  }
  return best;
}
