import type { Archetype } from "./request_analysis";
import { chooseStyleKit, type StyleKit } from "./style_kits";

// The design-quality block of a turn's system text: one style kit's tokens
// (or the document's own design-system contract in their place), the
// workflow, hierarchy and anti-cliché rules, product-shot principles, the
// nearest exemplar recipes and the guide for the kind of scene asked for.

export interface DesignQualityOptions {
  readonly request: string;
  readonly archetype: Archetype;
  /** A kit the caller named (a generation intent); else the request's words choose. */
  readonly kitId?: string | null;
  /** The document's design-system contract, which replaces the kit's tokens. */
  readonly contract?: string | null;
}

const PALETTE_NAMES = ["bg", "surface", "surfaceAlt", "border", "text", "textMuted", "accent", "accentText", "success", "warning", "danger"] as const;

function kitTokenLines(kit: StyleKit): string[] {
  const palette = PALETTE_NAMES.map((name, index) => `${name} ${kit.palette[index]}`).join(", ");
  return [
    "[Kit tokens]",
    `Palette: ${palette}.`,
    `Fonts: display ${kit.fonts.display}, body ${kit.fonts.body}, mono ${kit.fonts.mono}. 2 families max.`,
    `Type scale: ${kit.typeScale.join(" / ")} px.`,
    `Radii: sm ${kit.radii.sm}, md ${kit.radii.md}, lg ${kit.radii.lg}.`,
    `Spacing density: ${kit.density}. Grid: multiples of 4.`,
    `Layout patterns: ${kit.patterns}`,
    `Do: ${kit.dos}`,
    `Don't: ${kit.donts}`,
  ];
}

function kitContractText(kit: StyleKit): string {
  return `Kit contract (${kit.id}): background ${kit.palette[0]}, text ${kit.palette[4]}, accent ${kit.palette[6]} on at most two elements, headings in ${kit.fonts.display}, body in ${kit.fonts.body}, corner radius ${kit.radii.md} unless a token says otherwise.`;
}

function workflowLines(withContract: boolean): string[] {
  return [
    "[Workflow — tokens first]",
    "1. Build the whole screen with build_layout in 1 to 3 calls: one top-level frame per page, independent top-level frames for slides.",
    withContract ? "2. Set colours and fonts directly from the active design system contract on each node." : "2. Take colours and fonts straight from the kit tokens above; invent none.",
    "3. Use auto layout everywhere for UI; containers are frames, never rounded rectangles with content placed on top.",
    "4. Icons come from the icon set (dozaze_icon) only.",
    "5. Capture and inspect_layout once at the end, not after every change.",
    "6. Follow-up edits are surgical deltas with the mutate tools, never a rebuild.",
  ];
}

const HIERARCHY = [
  "[Visual hierarchy]",
  "- One focal element at least twice the area of its peers.",
  "- Display to body size contrast of at least 2×.",
  "- Tight groups with generous gaps between groups.",
  "- Exact left alignment: every text block shares an edge with another.",
];

const ANTI_SMELL = [
  "[Anti-AI-smell — an automatic fail]",
  "- No purple-to-blue gradients.",
  "- No decorative emoji.",
  "- No box-in-box nesting.",
  "- No buzzword filler copy.",
  "- No three identical cards in a row.",
  "- No centred stacked hero of headline, subline and button.",
  "- No meaningless divider lines.",
  "- No even template grid where content differs in weight.",
  "- A brand guide is not a dashboard.",
];

const PRODUCT_SHOTS = [
  "[Product shots]",
  "- The product is the largest object and sits on a calm ground with room around it.",
  "- One light direction; shadows soft and consistent.",
  "- Crop with intent: bleed off one edge or keep a full silhouette, never a timid middle.",
];

const EXEMPLARS: Readonly<Record<Archetype, readonly string[]>> = {
  poster: [
    "Event poster: full-bleed colour field, headline at 1/3 of the height set in the display font at the top of the scale, date and venue block bottom-left, one image or shape as focal.",
    "Type poster: the title itself is the image, cropped at one edge; a small info column aligned to the grid.",
  ],
  slide: [
    "Title slide: headline left, one line of context, a single visual at the right third.",
    "Data slide: one chart as focal, a one-sentence takeaway as the title, source in textMuted.",
  ],
  card: [
    "Product card: image on top with clipping, name and price in a tight group, one action.",
    "Profile card: avatar, name, role, two facts; the name is the focal text.",
  ],
  mobile: [
    "Mobile screen: status bar space, a title row, one primary list or hero, a bottom bar with at most five icons.",
    "Onboarding screen: illustration at the top half, headline and one line of copy, one primary button.",
  ],
  page: [
    "Landing page: navigation row, left-aligned hero with product shot as focal, proof row of logos, two feature rows with real copy, footer.",
    "Portfolio page: name large, a list of works with year, one featured image.",
  ],
};

const SCENE_GUIDES: Readonly<Record<Archetype, string>> = {
  poster: "[Scene guide: poster] One frame the size of the print; readable from three metres: headline at least 8 % of the height; margins at least 5 % of the width.",
  slide: "[Scene guide: slide] 16:9 frames, one idea per slide, at most 30 words; keep title positions identical across slides.",
  card: "[Scene guide: card] One compact frame with clipping; padding from the spacing scale; one action at most.",
  mobile: "[Scene guide: mobile] A 390 × 844 frame; touch targets at least 44 px; safe areas top and bottom.",
  page: "[Scene guide: page] A 1440-wide frame; content width at most 1200; sections stacked with auto layout and 64–96 px between them.",
};

/** The design-quality block for a turn, in its fixed order. */
export function designQualityBlock(options: DesignQualityOptions): string {
  const kit = chooseStyleKit(options.request, options.kitId);
  const contract = options.contract?.trim() || null;
  const lines = ["=== Design quality (follow strictly) ==="];
  if (!contract) lines.push(kitContractText(kit));
  lines.push(`Style kit: ${kit.name} — ${kit.mood} Use this ONE kit for the ENTIRE design; never mix kits or inject other palettes.`);
  if (contract) lines.push("[Design system contract]", contract);
  else lines.push(...kitTokenLines(kit));
  lines.push(...workflowLines(contract !== null), ...HIERARCHY, ...ANTI_SMELL, ...PRODUCT_SHOTS);
  lines.push("[Exemplar recipes — follow the nearest one]", ...EXEMPLARS[options.archetype].slice(0, 4).map((recipe) => `- ${recipe}`));
  lines.push(SCENE_GUIDES[options.archetype]);
  return lines.join("\n");
}
