// Text layout and the bundled fonts in the real host's web view under Xvfb:
// the same text table as in Chromium, every built-in family served from the
// host's embedded files, and no request leaving the application's origin
// (other than to its companion services on loopback).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { startXvfb } from "../support/xvfb.mjs";
import { makeUserDirs, runHost } from "../support/host.mjs";
import { allFamiliesScript, textCasesScript } from "../support/text_page_cases.mjs";
import { checkTextCases } from "../support/text_case_checks.mjs";

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
});

const script = `
  const cases = await (async () => { ${textCasesScript} })();
  const fonts = await (async () => { ${allFamiliesScript} })();
  // The page's own origin and the companion services on loopback are the only places it may reach.
  await document.fonts.ready;
  const label = document.querySelector('[data-testid="language-switch-zh"]');
  const ui = {
    family: label ? getComputedStyle(label).fontFamily : "",
    loaded: [...document.fonts].some((f) => f.family.replace(/"/g, "") === "QEL Interface CJK" && f.status === "loaded"),
    check: label ? document.fonts.check('12px "QEL Interface CJK"', label.textContent) : false,
  };
  const outside = performance.getEntriesByType("resource").map((entry) => entry.name)
    .filter((url) => !url.startsWith(location.origin) && !url.startsWith("http://127.0.0.1:"));
  return { cases, fonts, ui, outside };
`;

describe("text and fonts in the desktop host", () => {
  test("the text table, all 17 families from the embedded files, the interface's CJK face, nothing fetched from outside", async () => {
    const { value } = await runHost({ display: xvfb.display, script, userDirs: makeUserDirs(), timeoutMs: 90000 });
    checkTextCases(value.cases, { engine: "host web view" });
    assert.equal(value.fonts.families.length, 17);
    for (const family of value.fonts.families) assert.deepEqual(family, { family: family.family, answer: true, loadedFace: true, differs: true });
    assert.equal(value.fonts.unknown, false);
    assert.equal(value.fonts.requestsForUnknown, 0);
    assert.match(value.ui.family, /^"QEL Interface CJK"/);
    assert.equal(value.ui.loaded, true, "the interface's CJK face loaded for the language switch");
    assert.equal(value.ui.check, true);
    assert.deepEqual(value.outside, []);
  });
});
