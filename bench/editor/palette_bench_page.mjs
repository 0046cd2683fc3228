// The page side of the palette benchmark, bundled for Chromium: the palette's
// own entries (every command, every page action) plus 10 000 entries named
// like layers, searched per keystroke by the palette, by fuse.js with the
// palette's field weights, and by a plain `includes` scan.
import Fuse from "fuse.js";
import { editorCommands } from "../../src/canvas/editor/command_table/command_table.ts";
import { CANVAS_TOOL_TABLE } from "../../src/canvas/editor/tools/tool_table.ts";
import en from "../../src/shell/i18n/dictionaries/command-palette-en.ts";
import sceneEn from "../../src/shell/i18n/dictionaries/scene-editor-en.ts";
import { actionEntries, commandEntries } from "../../src/panels/command_palette/palette_entries.ts";
import { indexEntries, paletteSections } from "../../src/panels/command_palette/palette_search.ts";

const translate = (key) => en[key] ?? sceneEn[key] ?? key;
const run = () => {};
const a = "editor.palette.action.";
const ACTIONS = [
  ...CANVAS_TOOL_TABLE.map((tool) => ({ id: `tool-${tool.id}`, labelKey: tool.label, keywords: ["tool", tool.id], run })),
  ...[
    ["flip-horizontal", "flipHorizontal"], ["flip-vertical", "flipVertical"], ["toggle-grid", "toggleGrid"], ["open-agent", "openAgent"],
    ["undo", "undo"], ["redo", "redo"], ["zoom-in", "zoomIn"], ["zoom-out", "zoomOut"], ["zoom-fit", "zoomFit"], ["zoom-100", "zoom100"],
    ["toggle-rulers", "toggleRulers"], ["find-replace", "findReplace"], ["export", "export"], ["export-snapshot", "exportSnapshot"], ["shortcuts", "shortcuts"],
    ["boolean-union", "union"], ["boolean-subtract", "subtract"], ["boolean-intersect", "intersect"], ["boolean-exclude", "exclude"],
  ].map(([id, key]) => ({ id, labelKey: a + key, run })),
  { id: "language-en", labelKey: a + "languageEn", keywords: ["language", "locale"], run },
  { id: "language-zh", labelKey: a + "languageZh", keywords: ["language", "locale"], run },
];

const KINDS = ["Rectangle", "Ellipse", "Frame", "Text", "Group", "Image", "Vector", "Star", "Polygon", "Line"];
const WORDS = ["Header", "Hero", "Button", "Card", "Footer", "Logo", "Badge", "Title", "Price tag", "Summer sale", "Background", "Shadow"];

/** 10 000 entries named as layers are: a kind and a number, often with what the layer is for. */
function stressEntries() {
  const out = [];
  for (let i = 0; i < 10_000; i++) {
    const kind = KINDS[i % KINDS.length];
    const label = i % 3 === 0 ? `${kind} ${i}` : `${WORDS[(i * 7) % WORDS.length]} / ${kind} ${i}`;
    out.push({ id: `layer:n${i}`, kind: "action", group: "actions", sourceId: `n${i}`, label, description: "", shortcut: null, keywords: [kind.toLowerCase(), `n${i}`] });
  }
  return out;
}

const entries = [...commandEntries(editorCommands(), translate, () => null), ...actionEntries(ACTIONS, translate, () => null), ...stressEntries()];

/** Each query typed one character at a time, 1 to 8 characters. */
const TYPED = ["group se", "rectangl", "zoom fit", "bring to", "flip hor", "text 123", "duplicat", "sale car", "frm", "ungr", "lock", "xq"];
const QUERIES = TYPED.flatMap((word) => Array.from({ length: Math.min(8, word.length) }, (_, n) => word.slice(0, n + 1)));

const quantile = (values, q) => [...values].sort((x, y) => x - y)[Math.min(values.length - 1, Math.floor(values.length * q))];

/**
 * Each keystroke's time is its median over the rounds (the machine's other
 * work shows as single slow rounds); p50 and p95 are taken over keystrokes.
 * A round types every query in order, as a user would, so the palette's
 * narrowing from one keystroke to the next is measured as it happens.
 */
function timed(search, rounds) {
  const times = QUERIES.map(() => []);
  let found = 0;
  for (let r = 0; r < rounds; r++) {
    QUERIES.forEach((q, k) => {
      const start = performance.now();
      found += search(q);
      times[k].push(performance.now() - start);
    });
  }
  const perKeystroke = times.map((list) => quantile(list, 0.5));
  return { p50: quantile(perKeystroke, 0.5), p95: quantile(perKeystroke, 0.95), max: Math.max(...perKeystroke), found };
}

window.paletteBench = (rounds) => {
  // The palette indexes once when it opens; each keystroke computes its sections.
  const index = indexEntries(entries);
  const palette = () => timed((q) => paletteSections(index, q, []).reduce((n, s) => n + s.entries.length, 0), rounds);
  const fuse = new Fuse(entries, {
    keys: [
      { name: "label", weight: 3 },
      { name: "id", weight: 2 },
      { name: "description", weight: 1 },
      { name: "keywords", weight: 2.5 },
    ],
  });
  const fused = () => timed((q) => fuse.search(q).length, rounds);
  const haystacks = entries.map((e) => [e.label, e.id, e.description, ...e.keywords].join("\n").toLowerCase());
  const scan = () => timed((q) => haystacks.reduce((n, h) => n + (h.includes(q.toLowerCase()) ? 1 : 0), 0), rounds);
  // A warm-up round of each, so that all three run compiled code.
  timed((q) => paletteSections(index, q, []).length, 1);
  timed((q) => fuse.search(q).length, 1);
  return { entries: entries.length, queries: QUERIES.length, rounds, palette: palette(), fuse: fused(), scan: scan() };
};
