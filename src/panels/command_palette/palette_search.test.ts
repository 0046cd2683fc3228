import { describe, expect, it } from "vitest";
import { editorCommands } from "../../canvas/editor/command_table/command_table";
import en from "../../shell/i18n/dictionaries/en";
import { fillPlaceholders } from "../../shell/i18n/i18n";
import { actionEntries, commandEntries } from "./palette_entries";
import { indexEntries, paletteSections, readRecent, searchPalette, sortedByLabel, withRecent, type PaletteEntry } from "./palette_search";

const translate = (key: string, values?: Readonly<Record<string, unknown>>) => fillPlaceholders(en[key] ?? key, values);
const run = () => {};

/** The entries the palette shows in English: every command of the table and a set of page actions. */
function realEntries(): PaletteEntry[] {
  const commands = commandEntries(editorCommands(), translate, () => null);
  const actions = actionEntries(
    [
      { id: "tool-rect", labelKey: "editor.tool.rect", keywords: ["tool", "rect"], run },
      { id: "tool-text", labelKey: "editor.tool.text", keywords: ["tool", "text"], run },
      { id: "flip-horizontal", labelKey: "editor.palette.action.flipHorizontal", run },
      { id: "zoom-fit", labelKey: "editor.palette.action.zoomFit", run },
      { id: "language-zh", labelKey: "editor.palette.action.languageZh", keywords: ["language", "locale"], run },
      { id: "find-replace", labelKey: "editor.palette.action.findReplace", run },
    ],
    translate,
    () => null,
  );
  return [...sortedByLabel(commands), ...sortedByLabel(actions)];
}

// The scoring written out plainly, one rule after another, to hold the palette's faster form to it.
function plainField(fieldText: string, q: string, weight: number): number {
  const field = fieldText.toLowerCase();
  if (field === q) return 100 * weight;
  if (field.startsWith(q)) return 80 * weight - Math.min(20, field.length - q.length);
  if (field.includes(q)) return 60 * weight - Math.min(20, field.indexOf(q)) - 0.2 * Math.min(10, field.length - q.length);
  const positions: number[] = [];
  let from = 0;
  for (const ch of q) {
    let found = -1;
    for (let i = from; i < field.length; i++) {
      if (field[i] === ch) {
        found = i;
        break;
      }
    }
    if (found === -1) return 0;
    positions.push(found);
    from = found + 1;
  }
  let score = 0;
  let run = 1;
  positions.forEach((p, k) => {
    if (k > 0 && p === positions[k - 1]! + 1) {
      run += 1;
      score += 4 + run;
    } else {
      run = 1;
      score += 1;
    }
    if (p === 0 || " -_./".includes(field[p - 1]!)) score += 6;
  });
  score -= positions[0]! / 2 + 0.05 * (field.length - q.length);
  return Math.max(1, score) * weight;
}

function plainSearch(entries: readonly PaletteEntry[], query: string): string[] {
  const q = query.trim().toLowerCase();
  const scored = entries
    .map((e) => ({ e, s: Math.max(plainField(e.label, q, 3), plainField(e.id, q, 2), e.description ? plainField(e.description, q, 1) : 0, ...e.keywords.map((k) => plainField(k, q, 2.5))) }))
    .filter((x) => x.s > 0);
  scored.sort((a, b) => {
    // Scores the rules make equal can differ in their last bits of floating point: they tie.
    if (Math.abs(a.s - b.s) > 1e-9) return b.s - a.s;
    if (a.e.label.length !== b.e.label.length) return a.e.label.length - b.e.label.length;
    if (a.e.label !== b.e.label) return a.e.label < b.e.label ? -1 : 1;
    return a.e.id < b.e.id ? -1 : a.e.id > b.e.id ? 1 : 0;
  });
  return scored.map((x) => x.e.id);
}

/** A seeded generator, so a failing query can be replayed. */
function seeded(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

describe("palette search", () => {
  it("orders entries as the plain scoring does, for random queries", () => {
    const entries = realEntries();
    const index = indexEntries(entries);
    const random = seeded(17);
    const letters = "abcdefghilmnoprstuvz _-";
    for (let n = 0; n < 2000; n++) {
      // Half the queries are pieces of real labels, so that prefix and contains cases occur, not only subsequences.
      const source = entries[Math.floor(random() * entries.length)]!.label.toLowerCase();
      const length = 1 + Math.floor(random() * 6);
      const start = Math.floor(random() * source.length);
      const query = random() < 0.5 ? source.slice(start, start + length) : Array.from({ length }, () => letters[Math.floor(random() * letters.length)]).join("");
      if (query.trim() === "") continue;
      expect(searchPalette(index, query).map((e) => e.id), `query ${JSON.stringify(query)}`).toEqual(plainSearch(entries, query));
    }
  });

  it("answers the same while a query is typed on, erased and typed again on one index as the plain scoring does", () => {
    const entries = realEntries();
    const index = indexEntries(entries);
    const typed = ["g", "gr", "gro", "grou", "group", "group ", "group s", "group", "grp", "g", "", "z", "zo", "zoom f", "zoom", "lang", "language z"];
    for (const query of typed) {
      const expected = query.trim() === "" ? entries.map((e) => e.id) : plainSearch(entries, query);
      expect(searchPalette(index, query).map((e) => e.id), `query ${JSON.stringify(query)}`).toEqual(expected);
    }
  });

  it.each<[string, string, string | null]>([
    ["grp", "Group", null],
    ["group", "Group", "Ungroup"],
    ["  GROUP ", "Group", "Ungroup"],
    ["dup", "Duplicate", null],
    ["locale", "Switch language to Chinese", null],
  ])("for %j lists %s first (above %s)", (query, first, below) => {
    const labels = searchPalette(indexEntries(realEntries()), query).map((e) => e.label);
    expect(labels[0]).toBe(first);
    if (below) expect(labels.indexOf(below)).toBeGreaterThan(0);
  });

  it("drops entries the query does not reach and answers no section for none", () => {
    const index = indexEntries(realEntries());
    expect(searchPalette(index, "qqqq")).toEqual([]);
    expect(paletteSections(index, "qqqq", [])).toEqual([]);
  });
});

describe("palette sections", () => {
  const index = indexEntries(realEntries());
  const names = (query: string, recent: string[]) => paletteSections(index, query, recent).map((s) => [s.name, s.entries.length]);

  it("shows recent entries first without repeating them below, and skips recent ids that no longer exist", () => {
    const sections = paletteSections(index, "", ["action:zoom-fit", "command:group_selection", "action:gone"]);
    expect(sections.map((s) => s.name)).toEqual(["recent", "commands", "actions"]);
    expect(sections[0]!.entries.map((e) => e.id)).toEqual(["action:zoom-fit", "command:group_selection"]);
    expect(sections.slice(1).flatMap((s) => s.entries).some((e) => e.id === "action:zoom-fit" || e.id === "command:group_selection")).toBe(false);
  });

  it("shows one results section for a query and leaves empty sections out", () => {
    expect(names("group", [])).toEqual([["results", 2]]);
    expect(names("", []).map(([name]) => name)).toEqual(["commands", "actions"]);
  });

  it("sorts each source list by label, then id", () => {
    const commands = paletteSections(index, "", [])[0]!.entries.map((e) => e.label);
    expect(commands).toEqual([...commands].sort());
  });
});

describe("the recent list", () => {
  it("puts the entry run first and the ninth distinct entry pushes the oldest out", () => {
    let recent: string[] = [];
    for (let i = 1; i <= 9; i++) recent = withRecent(recent, `command:c${i}`);
    expect(recent).toEqual(["command:c9", "command:c8", "command:c7", "command:c6", "command:c5", "command:c4", "command:c3", "command:c2"]);
    expect(withRecent(recent, "command:c5").slice(0, 3)).toEqual(["command:c5", "command:c9", "command:c8"]);
  });

  it.each<[string, unknown, string[]]>([
    ["a stored array", ["a", "b"], ["a", "b"]],
    ["JSON text", '["a","b"]', ["a", "b"]],
    ["broken JSON", "[a", []],
    ["an object", { a: 1 }, []],
    ["nothing", null, []],
    ["blanks, duplicates and non-strings", ["a", " ", "a", 3, "b"], ["a", "b"]],
    ["more than eight", ["1", "2", "3", "4", "5", "6", "7", "8", "9"], ["1", "2", "3", "4", "5", "6", "7", "8"]],
  ])("reads %s", (_name, stored, expected) => {
    expect(readRecent(stored)).toEqual(expected);
  });
});

describe("palette entries", () => {
  it("takes commands that need no argument, labelled from their keys, with the id's words and the summary as keywords", () => {
    const entries = commandEntries(editorCommands(), translate, (k) => (k === "group" ? "Ctrl+G" : null));
    expect(entries.some((e) => e.sourceId === "select_same")).toBe(false);
    expect(entries.find((e) => e.sourceId === "group_selection")).toMatchObject({ id: "command:group_selection", label: "Group", shortcut: "Ctrl+G", keywords: ["group selection", "Group the selected layers."] });
  });

  it("skips actions without a run function and repeated ids", () => {
    const entries = actionEntries([{ id: "a", label: "A", run }, { id: "a", label: "again", run }, { id: "b", label: "B" }], translate, () => null);
    expect(entries.map((e) => [e.id, e.label, e.keywords])).toEqual([["action:a", "A", ["a", "A"]]]);
  });
});
