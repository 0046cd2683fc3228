// Layer and backdrop blurs in the real host's web view under Xvfb, whose
// Canvas 2D has no blur filter of its own: the same fixtures as in Chromium.
import { after, before, describe, test } from "node:test";
import { startXvfb } from "../support/xvfb.mjs";
import { makeUserDirs, runHost } from "../support/host.mjs";
import { effectsCasesScript } from "../support/effects_page_cases.mjs";
import { checkBlurCases } from "../support/effects_checks.mjs";

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
});

describe("blur effects in the desktop host", () => {
  test("a soft layer blur without a dark fringe, scaled with the surface, and a backdrop blur inside its box", async () => {
    const { value } = await runHost({ display: xvfb.display, script: effectsCasesScript, userDirs: makeUserDirs(), timeoutMs: 90000 });
    checkBlurCases(value, { engine: "host web view" });
  });
});
