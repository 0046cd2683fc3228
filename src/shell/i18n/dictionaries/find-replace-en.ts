// Find and replace over the page's text layers.
import type { Dictionary } from "../i18n";

const findReplaceEn: Dictionary = {
  "editor.find.title": "Find and replace",
  "editor.find.query": "Find",
  "editor.find.replacement": "Replace with",
  "editor.find.matchCase": "Match case",
  "editor.find.wholeWord": "Whole word",
  "editor.find.previous": "Previous match",
  "editor.find.next": "Next match",
  "editor.find.replace": "Replace",
  "editor.find.replaceAll": "Replace all",
  "editor.find.counter": "{current} / {total}",
  "editor.find.none": "No results",
  "editor.find.close": "Close",
};

export default findReplaceEn;
