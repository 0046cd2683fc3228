// Reliability of saving under kill -9, in the real host under Xvfb: 100
// trials (e2e/support/kill_trial.mjs), half saving a design with a 60 MB
// picture to a path and half into the browser workspace, each killed at a
// seeded moment inside the measured save. After a relaunch the file must
// decode and hold the old bytes or the new ones, and no temporary file may
// survive the next save.
//
//   node bench/storage/kill_trials.mjs [trials=100] [seed=1]
//
// Needs build/qel-dozaze (scripts/build.sh --app) and Xvfb. Prints each
// trial's outcome and the tally; exits non-zero when any trial lost data.

import { startXvfb } from "../../e2e/support/xvfb.mjs";
import { runKillTrial } from "../../e2e/support/kill_trial.mjs";

const trials = Number(process.argv[2] ?? 100);
const seed = Number(process.argv[3] ?? 1);

function rng(start) {
  let state = start >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const xvfb = await startXvfb();
const random = rng(seed);
const tally = { old: 0, new: 0, lost: 0, leftovers: 0, failed: 0 };
try {
  for (let trial = 0; trial < trials; trial += 1) {
    const target = trial % 2 === 0 ? "path" : "workspace";
    const fraction = random() * 1.2;
    const outcome = await runKillTrial({ display: xvfb.display, target, fraction });
    if (outcome.verdict === "old" || outcome.verdict === "new") tally[outcome.verdict] += 1;
    else if (outcome.verdict.startsWith("trial failed")) tally.failed += 1;
    else tally.lost += 1;
    if (outcome.leftovers.length > 0) tally.leftovers += 1;
    console.log(`trial ${trial + 1}/${trials} (${target}, kill at ${(fraction * 100).toFixed(0)}% of a save): ${outcome.verdict}${outcome.leftovers.length ? `, temporary files left: ${outcome.leftovers.join(", ")}` : ""}`);
  }
} finally {
  await xvfb.stop();
}
console.log(`kill -9 trials: ${tally.old} old bytes, ${tally.new} new bytes, ${tally.lost} lost, ${tally.leftovers} with temporary files after the next save, ${tally.failed} could not run`);
process.exit(tally.lost > 0 || tally.leftovers > 0 || tally.failed > 0 ? 1 : 0);
