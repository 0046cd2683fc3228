// Saving under kill -9 in the real host under Xvfb: a few trials of the
// reliability run (bench/storage/kill_trials.mjs runs 100), the host's
// process group killed early, midway and late in a save of a design with a
// big picture, to a path and into the browser workspace. After a relaunch the
// file decodes and holds the old bytes or the new ones, and no temporary
// file of the dead process survives the next save.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { startXvfb } from "../support/xvfb.mjs";
import { runKillTrial } from "../support/kill_trial.mjs";

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
});

describe("saving under kill -9", () => {
  for (const [target, fraction] of [
    ["path", 0.1],
    ["path", 0.6],
    ["workspace", 0.3],
    ["workspace", 0.9],
  ]) {
    test(`a save ${target === "path" ? "to a path" : "into the workspace"} killed at ${fraction * 100}% leaves the old or the new file whole`, async () => {
      const outcome = await runKillTrial({ display: xvfb.display, target, fraction, pictureMb: 20 });
      assert.ok(outcome.verdict === "old" || outcome.verdict === "new", outcome.verdict);
      assert.deepEqual(outcome.leftovers, [], "no temporary file after the next save");
    });
  }
});
