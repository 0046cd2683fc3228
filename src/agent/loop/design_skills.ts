import type { Archetype } from "./request_analysis";

// Design skills: short guidance texts the turn adds to the system text, the
// three that best fit the request. Nine are built in; the user's own come
// from the agent's settings or a Markdown file.

export interface DesignSkill {
  readonly id: string;
  readonly name: string;
  readonly description: string;
  readonly content: string;
  readonly enabled: boolean;
}

interface BuiltInSkill extends DesignSkill {
  readonly keywords: RegExp;
  readonly archetypes: readonly Archetype[];
  /** Matches any request: it scores less than a real keyword match. */
  readonly catchAll?: boolean;
}

const skill = (id: string, name: string, description: string, content: string, keywords: RegExp, archetypes: readonly Archetype[], catchAll = false): BuiltInSkill => ({
  id: `preset-${id}`,
  name,
  description,
  content,
  enabled: true,
  keywords,
  archetypes,
  catchAll,
});

export const BUILT_IN_SKILLS: readonly BuiltInSkill[] = [
  skill("typography", "Typographic hierarchy", "Scale, weight and line length that read at a glance.", "- At most two families; the display size at least twice the body size.\n- Body 14-18 px with line height 1.4-1.6; headings tighter (1.1-1.25).\n- Keep lines under about 70 characters; left-align running text.", /\b(type|typography|fonts?|headings?|titles?|text)\b|字体|排版|标题/i, ["poster", "page", "slide"]),
  skill("spacing", "Spacing rhythm", "One spacing scale and strict alignment.", "- Use only 4, 8, 12, 16, 24, 32, 48, 64.\n- Related items sit close; groups are separated by at least twice the inner gap.\n- Share left edges; avoid optical near-misses of 1-3 px.", /\b(spacing|padding|gaps?|align\w*|layout|grid)\b|间距|对齐|布局/i, ["card", "mobile", "page"]),
  skill("colour", "Colour discipline", "A neutral base, one accent, readable contrast.", "- Pick one accent; everything else neutral.\n- Text contrast at least 4.5:1 on its background.\n- Reserve saturated colour for the focal element and calls to action.", /\b(colou?rs?|palette|contrast|theme|dark|light)\b|颜色|配色|主题/i, ["poster", "slide"]),
  skill("poster", "Poster composition", "A focal element, a strong title and clear reading order.", "- One dominant visual or word occupying a third or more of the area.\n- Title, then date and place, then details: three levels only.\n- Leave generous margins (at least 6% of the width).", /\b(posters?|flyers?|banners?|covers?|invitations?)\b|海报|封面|横幅/i, ["poster"]),
  skill("landing", "Landing page structure", "Hero, proof, features, call to action.", "- The hero states the offer in one line with one primary action.\n- Follow with proof (logos, numbers), then three to five features, then a closing call to action.\n- Alternate section backgrounds subtly; keep one container width.", /\b(landing|website|homepage|hero|marketing)\b|落地页|官网|首页/i, ["page"]),
  skill("mobile", "Mobile screens", "Touch targets, safe areas, one task per screen.", "- Touch targets at least 44 px; 16 px side margins.\n- Respect the status bar and home indicator areas.\n- One primary action per screen, reachable by the thumb.", /\b(mobile|ios|iphone|android|phone|app)\b|手机|移动端/i, ["mobile"]),
  skill("dashboard", "Data dashboards", "Numbers first, quiet chrome, aligned grids.", "- Lead with three to five key figures.\n- Charts share axes styles and colours; label directly instead of legends where possible.\n- Tables: right-align numbers, zebra stripes off, 40 px rows.", /\b(dashboards?|charts?|tables?|metrics?|admin|analytics)\b|仪表盘|图表|数据/i, ["page"]),
  skill("slides", "Slides", "One idea per slide, large type, few words.", "- Title at least 40 px on 1440 × 810; body at least 24 px.\n- At most six lines of text; prefer one figure.\n- Keep titles in the same place on every slide.", /\b(slides?|deck|presentation|pitch|keynote)\b|幻灯片|演示/i, ["slide"]),
  skill("polish", "Visual polish", "Details that separate finished from drafted.", "- Consistent corner radii (one for cards, one for controls).\n- Clip media frames; no text touching edges.\n- Remove empty or invisible layers before finishing.", /./, [], true),
];

const MAX_NAME = 60;
const MAX_DESCRIPTION = 160;
const MAX_CONTENT = 12000;

/** The user's list when every entry is valid, else the built-in list ("agent.skills.invalid"). */
export function readSkills(value: unknown): { skills: readonly DesignSkill[]; error: "agent.skills.invalid" | null } {
  if (value === null || value === undefined) return { skills: BUILT_IN_SKILLS, error: null };
  if (!Array.isArray(value)) return { skills: BUILT_IN_SKILLS, error: "agent.skills.invalid" };
  const ids = new Set<string>();
  const skills: DesignSkill[] = [];
  for (const entry of value) {
    const record = entry && typeof entry === "object" ? (entry as Record<string, unknown>) : {};
    const { id, name, description = "", content, enabled = true } = record;
    const valid =
      typeof id === "string" && id !== "" && !ids.has(id) &&
      typeof name === "string" && name.trim() !== "" && name.length <= MAX_NAME &&
      typeof description === "string" && description.length <= MAX_DESCRIPTION &&
      typeof content === "string" && content.trim() !== "" && content.length <= MAX_CONTENT &&
      typeof enabled === "boolean";
    if (!valid) return { skills: BUILT_IN_SKILLS, error: "agent.skills.invalid" };
    ids.add(id);
    skills.push({ id, name, description, content, enabled });
  }
  return { skills, error: null };
}

/** A skill from a Markdown file: front matter between "---" lines may give its name and description. */
export function skillFromMarkdown(text: string, fileName: string, id: string): DesignSkill {
  let body = text.replace(/^\uFEFF/, "");
  let name = "";
  let description = "";
  const front = /^---\r?\n([\s\S]*?)\r?\n---\r?\n?/.exec(body);
  if (front) {
    body = body.slice(front[0].length);
    for (const line of front[1]!.split(/\r?\n/)) {
      const field = /^(name|description):\s*(.*)$/i.exec(line.trim());
      const value = field?.[2]?.trim().replace(/^["']|["']$/g, "") ?? "";
      if (field?.[1]?.toLowerCase() === "name") name = value;
      if (field?.[1]?.toLowerCase() === "description") description = value;
    }
  }
  if (!name) name = fileName.replace(/\.(md|markdown|skill)$/i, "").trim() || "Untitled Skill";
  return { id, name: name.slice(0, MAX_NAME), description: description.slice(0, MAX_DESCRIPTION), content: body.trim().slice(0, MAX_CONTENT), enabled: true };
}

const builtInById = new Map(BUILT_IN_SKILLS.map((entry) => [entry.id, entry]));

/** The skills for a request: all enabled ones when there are three or fewer, else the top three by score (ties in list order). */
export function chooseSkills(skills: readonly DesignSkill[], request: string, archetype: Archetype): DesignSkill[] {
  const text = request.trim();
  if (!text) return [];
  const enabled = skills.filter((entry) => entry.enabled);
  if (enabled.length <= 3) return enabled;
  const lower = text.toLowerCase();
  const scored = enabled.map((entry, index) => {
    const known = builtInById.get(entry.id);
    let score = 0;
    if (!entry.id.startsWith("preset-")) score += 60;
    if (lower.includes(entry.name.toLowerCase())) score += 100;
    if (known?.keywords.test(text)) score += known.catchAll ? 10 : 35;
    if (known?.archetypes.includes(archetype)) score += 20;
    return { entry, index, score };
  });
  return scored
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .slice(0, 3)
    .map(({ entry }) => entry);
}

export function skillsBlock(chosen: readonly DesignSkill[]): string {
  if (chosen.length === 0) return "";
  return [
    "Active design skills (auto-selected for this task):",
    ...chosen.map((entry) => `### Skill: ${entry.name}${entry.description ? ` — ${entry.description}` : ""}\n${entry.content}`),
  ].join("\n\n");
}
