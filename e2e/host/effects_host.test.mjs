// Layer and backdrop blurs in the real host's web view under Xvfb, whose
// Canvas 2D has no blur filter of its own: the same fixtures as in Chromium.
import { after, before, describe, test } from "node:test";
import { startXvfb } from "../support/xvfb.mjs";
import { makeUserDirs, runHost } from "../support/host.mjs";
import { effectsCasesScript } from "../support/effects_page_cases.mjs";
import { checkBlurCases, checkPathCases, checkSurfaceCases } from "../support/effects_checks.mjs";
import { pathCasesScript, surfaceCasesScript } from "../support/effects_path_cases.mjs";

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

  test("paths as in Chromium: arrowheads, tapers, dots, soft brush lines, pen fill rules and stroke alignment", async () => {
    const { value } = await runHost({ display: xvfb.display, script: pathCasesScript, userDirs: makeUserDirs(), timeoutMs: 90000 });
    checkPathCases(value, { engine: "host web view" });
  });

  test("glass, bevel, texture and noise as in Chromium", async () => {
    const { value } = await runHost({ display: xvfb.display, script: surfaceCasesScript, userDirs: makeUserDirs(), timeoutMs: 90000 });
    checkSurfaceCases(value, { engine: "host web view" });
  });
});
