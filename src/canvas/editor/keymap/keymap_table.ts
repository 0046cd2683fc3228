// The one table of the editor's keys: the chord, where it applies, the
// command it runs, the label the "Keyboard Shortcuts" reference shows and
// the reference group. Dispatch and the reference both read it, so a key
// shown is a key that works. "Mod" is Ctrl, or ⌘ on Apple systems.

export type KeyContext = "global" | "canvas";
export type ReferenceGroup = "tools" | "edit" | "view";

export interface KeyBinding {
  readonly chord: string;
  readonly context: KeyContext;
  readonly command: string;
  /** The message key of what the reference calls it; null keeps it out of the reference. */
  readonly label: string | null;
  readonly group: ReferenceGroup | null;
}

export interface KeyInput {
  readonly key: string;
  readonly code?: string;
  readonly ctrlKey: boolean;
  readonly metaKey: boolean;
  readonly shiftKey: boolean;
  readonly altKey: boolean;
}

const L = "editor.keys.";
type Row = readonly [chords: string, command: string, label: string | null, group: ReferenceGroup | null];

// Keys that work while typing: none of them is a character a text needs.
const GLOBAL_ROWS: readonly Row[] = [
  ["Mod+Alt+Shift+E", "saveAndExit", "saveAndExit", "edit"],
  ["Mod+K", "commandPalette", "commandPalette", "view"],
  ["Mod+/", "shortcutReference", "shortcutReference", "view"],
  ["Mod+F", "findReplace", "findReplace", "view"],
];

const CANVAS_ROWS: readonly Row[] = [
  // Tools.
  ["V A", "tool.select", "select", "tools"],
  ["F", "tool.frame", "frame", "tools"],
  ["R", "tool.rect", "rect", "tools"],
  ["O", "tool.ellipse", "ellipse", "tools"],
  ["Shift+L", "tool.arrow", "arrow", "tools"],
  ["T", "tool.text", "text", "tools"],
  ["H", "tool.hand", "hand", "tools"],
  ["Q", "tool.perspective", null, null],
  ["M", "tool.marquee", null, null],
  ["Z", "tool.region", null, null],
  ["W", "tool.wand", null, null],
  ["L", "tool.lasso", null, null],
  ["B", "tool.brush", null, null],
  ["E", "tool.eraser", null, null],
  ["J", "tool.healing", null, null],
  ["S", "tool.clone", null, null],
  ["P", "tool.pen", "pen", "tools"],
  ["Shift+P", "tool.free_pen", "freePen", "tools"],
  ["G", "tool.fill", null, null],
  ["C", "tool.crop", null, null],
  ["I", "tool.dropper", null, null],
  ["X", "swapColours", null, null],
  // Edit.
  ["Mod+Z", "undo", "undo", "edit"],
  ["Mod+Shift+Z Mod+Y", "redo", "redo", "edit"],
  ["Mod+C", "copy", "copy", "edit"],
  ["Mod+X", "cut", "cut", "edit"],
  ["Mod+D", "duplicate", "duplicate", "edit"],
  ["Mod+A", "selectAll", "selectAll", "edit"],
  ["Mod+Shift+D", "deselect", "deselect", "edit"],
  ["Delete Backspace", "delete", "delete", "edit"],
  ["Escape", "escape", "escape", "edit"],
  ["Enter", "enter", null, null],
  ["Mod+Enter", "penDone", null, null],
  ["Mod+G", "group", "group", "edit"],
  ["Mod+Shift+G", "ungroup", "ungroup", "edit"],
  ["Mod+Alt+G", "frameSelection", "frameSelection", "edit"],
  ["Mod+Alt+Shift+G", "releaseClippingMask", null, null],
  ["]", "bringForward", "bringForward", "edit"],
  ["[", "sendBackward", "sendBackward", "edit"],
  ["Mod+]", "bringToFront", "bringToFront", "edit"],
  ["Mod+[", "sendToBack", "sendToBack", "edit"],
  ["Mod+Shift+L", "toggleLock", "toggleLock", "edit"],
  ["Shift+H", "flipHorizontal", "flipHorizontal", "edit"],
  ["Shift+V", "flipVertical", "flipVertical", "edit"],
  ["ArrowUp ArrowDown ArrowLeft ArrowRight Shift+ArrowUp Shift+ArrowDown Shift+ArrowLeft Shift+ArrowRight", "nudge", "nudge", "edit"],
  ["1 2 3 4 5 6 7 8 9 0", "opacityDigit", "opacityDigits", "edit"],
  ["Mod+N", "newDocument", null, null],
  ["Mod+J", "layerViaCopy", null, null],
  ["Mod+T", "freeTransform", null, null],
  ["Mod+Alt+C", "copyStyle", null, null],
  ["Mod+Alt+V", "pasteStyle", null, null],
  ["Mod+Shift+O", "convertToPath", "convertToPath", "edit"],
  ["Mod+Alt+Shift+O", "expandStroke", "expandStroke", "edit"],
  ["Mod+Alt+U", "booleanUnion", "booleanUnion", "edit"],
  ["Mod+Alt+S", "booleanSubtract", "booleanSubtract", "edit"],
  ["Mod+Alt+I", "booleanIntersect", "booleanIntersect", "edit"],
  ["Mod+Alt+X", "booleanExclude", "booleanExclude", "edit"],
  ["Mod+\\", "fillForeground", null, null],
  ["Alt+\\", "fillBackground", null, null],
  ["Alt+A Alt+D Alt+W Alt+S Alt+H Alt+V", "align", "align", "edit"],
  ["Mod+Shift+I", "invertSelection", null, null],
  ["Mod+Alt+K", "createComponent", null, null],
  ["Mod+Alt+B", "detachInstance", null, null],
  // View and canvas.
  ["Mod+= Mod+Shift+=", "zoomIn", "zoomIn", "view"],
  ["Mod+-", "zoomOut", "zoomOut", "view"],
  ["Shift+0 Mod+0", "zoomTo100", "zoomTo100", "view"],
  ["Shift+1", "zoomToFit", "zoomToFit", "view"],
  ["Shift+2", "zoomToSelection", "zoomToSelection", "view"],
  ["Shift+R", "toggleRulers", "toggleRulers", "view"],
  ["Mod+;", "toggleGuides", null, null],
  ["Mod+Alt+;", "clearGuides", null, null],
  ["Mod+'", "toggleGrid", "toggleGrid", "view"],
  ["Mod+Shift+; Mod+Shift+'", "toggleSnapping", "toggleSnapping", "view"],
  ["Mod+Alt+'", "toggleSnapToGrid", null, null],
  ["Mod+Alt+M", "toggleComments", null, null],
  ["Mod+Alt+Shift+M", "commentMode", null, null],
  ["Mod+Alt+A Mod+Shift+A Mod+Alt+\\ Mod+Alt+J", "toggleAgentPanel", "toggleAgentPanel", "view"],
  ["Shift+/", "shortcutReference", null, null],
  ["Mod+1 Mod+2 Mod+3 Mod+4 Mod+5 Mod+6 Mod+7", "toolSubMode", null, null],
];

/** Tool families whose members exist: a family key tapped follows the tool-key rules, held it opens the members round the pointer. */
export const TOOL_FAMILIES: Readonly<Record<string, { readonly keys: readonly string[]; readonly members: readonly string[] }>> = {
  shapes: { keys: ["R", "O"], members: ["rect", "ellipse", "line", "polygon", "star", "arrow"] },
};

/** The family a plain key press opens, if the chord is a family key. */
export function familyOfChord(chord: string): { readonly keys: readonly string[]; readonly members: readonly string[] } | null {
  return Object.values(TOOL_FAMILIES).find((family) => family.keys.includes(chord)) ?? null;
}

/** How long a family key may be held and still count as a tap (ms). */
export const FAMILY_TAP_MS = 250;

function rows(context: KeyContext, table: readonly Row[]): KeyBinding[] {
  return table.flatMap(([chords, command, label, group]) => chords.split(" ").map((chord) => ({ chord, context, command, label: label ? L + label : null, group })));
}

export const KEYMAP: readonly KeyBinding[] = Object.freeze([...rows("global", GLOBAL_ROWS), ...rows("canvas", CANVAS_ROWS)]);

const CODE_KEYS: Readonly<Record<string, string>> = {
  BracketLeft: "[",
  BracketRight: "]",
  Equal: "=",
  Minus: "-",
  Semicolon: ";",
  Quote: "'",
  Slash: "/",
  Backslash: "\\",
  NumpadAdd: "=",
  NumpadSubtract: "-",
};
// The unshifted key of a shifted character, for input without a physical code.
const SHIFTED: Readonly<Record<string, string>> = { "!": "1", "@": "2", "#": "3", $: "4", "%": "5", "^": "6", "&": "7", "*": "8", "(": "9", ")": "0", "?": "/", ":": ";", '"': "'", "{": "[", "}": "]", "+": "=", _: "-", "|": "\\" };

/** The key a chord names: the physical key for letters, digits and marks (so Shift+1 is not "!"), else the key's name. */
export function chordKey(input: KeyInput): string {
  const code = input.code ?? "";
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  if (/^Numpad[0-9]$/.test(code)) return code.slice(6);
  const mark = CODE_KEYS[code];
  if (mark) return mark;
  if (input.key.length === 1) return SHIFTED[input.key] ?? input.key.toUpperCase();
  return input.key;
}

export function chordOf(input: KeyInput): string {
  const parts: string[] = [];
  if (input.ctrlKey || input.metaKey) parts.push("Mod");
  if (input.altKey) parts.push("Alt");
  if (input.shiftKey) parts.push("Shift");
  parts.push(chordKey(input));
  return parts.join("+");
}

const byContext = new Map<KeyContext, Map<string, KeyBinding>>();
for (const binding of KEYMAP) {
  const table = byContext.get(binding.context) ?? new Map<string, KeyBinding>();
  table.set(binding.chord, binding);
  byContext.set(binding.context, table);
}

/** The binding a key press runs: a global key first, then the canvas's (skipped while typing). */
export function bindingFor(input: KeyInput, typing: boolean): KeyBinding | null {
  const chord = chordOf(input);
  return byContext.get("global")!.get(chord) ?? (typing ? null : (byContext.get("canvas")!.get(chord) ?? null));
}

/** The reference rows of a group: one row per command, its chords joined. */
export function referenceRows(group: ReferenceGroup): Array<{ label: string; chords: string[] }> {
  const out = new Map<string, string[]>();
  for (const binding of KEYMAP) {
    if (binding.group !== group || !binding.label) continue;
    out.set(binding.label, [...(out.get(binding.label) ?? []), binding.chord]);
  }
  return [...out].map(([label, chords]) => ({ label, chords }));
}
