// The agent panel while a reply streams, in Chromium: the built UI is asked a
// question whose answer arrives at about 2,000 text chunks per second from a
// model service on loopback; each frame's own work and its interval are taken with
// requestAnimationFrame during the stream and, as the peer, for the same length of time on the same
// page at rest. Prints p50/p95 of both (goal: frame work under 16 ms p95).
//
//   node bench/agent/stream_chromium_bench.mjs   (needs dist/: scripts/build.sh --ui)
//
import { launchChromium } from "../../e2e/support/chromium.mjs";
import { startUiServer } from "../../e2e/support/ui_server.mjs";
import { startFakeModelServer } from "../../e2e/support/fake_model_server.mjs";

const CHUNKS = 8_000;
const PER_TICK = 20; // events written every 10 ms: 2,000 per second
const TICK_MS = 10;

const server = await startUiServer();
const browser = await launchChromium();
const model = await startFakeModelServer();
try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.goto(server.url);
  await page.getByTestId("new-document").click();
  await page.getByTestId("page-stage").waitFor();
  await page.getByTestId("agent-button").click();
  await page.getByTestId("agent-settings-open").click();
  await page.getByTestId("agent-setting-model").fill("bench-model");
  await page.getByTestId("agent-setting-api-key").fill("bench-key");
  await page.getByTestId("agent-setting-base-url").fill(model.baseUrl);
  await page.getByTestId("agent-settings-save").click();

  // Each text piece of the scripted reply is 7 characters: one event each.
  const text = Array.from({ length: CHUNKS }, (_, i) => `w${String(i % 100000).padStart(5, "0")} `).join("");
  model.script([{ text, batch: PER_TICK, delayMs: TICK_MS }]);

  // Each frame's interval and its own work: from the frame's start (animation callbacks) through its
  // style, layout and paint up to the first task queued from it. An interval never falls below the
  // display's 16.7 ms, so the goal is read on the work; the intervals are printed beside it.
  const recordFrames = (ms) =>
    page.evaluate(
      (duration) =>
        new Promise((resolve) => {
          const intervals = [];
          const work = [];
          let last = performance.now();
          const end = last + duration;
          const tick = (now) => {
            intervals.push(now - last);
            last = now;
            const channel = new MessageChannel();
            channel.port1.onmessage = () => {
              channel.port1.close();
              work.push(performance.now() - now);
              if (now < end) requestAnimationFrame(tick);
              else resolve({ intervals, work });
            };
            channel.port2.postMessage(null);
          };
          requestAnimationFrame(tick);
        }),
      ms,
    );

  const streamMs = (CHUNKS / PER_TICK) * TICK_MS;
  await page.getByTestId("agent-input").fill("Tell me a long story");
  const started = Date.now();
  await page.keyboard.press("Enter");
  await page.getByTestId("agent-busy").waitFor();
  const streaming = await recordFrames(Math.min(streamMs * 0.8, 3000));
  await page.getByTestId("agent-message-assistant").waitFor({ timeout: 60000 });
  const elapsed = Date.now() - started;
  const resting = await recordFrames(Math.min(streamMs * 0.8, 3000));

  const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))];
  const line = (name, { intervals, work }) =>
    `  ${name.padEnd(26)} frame work p50 ${quantile(work, 0.5).toFixed(1)} ms, p95 ${quantile(work, 0.95).toFixed(1)} ms; ` +
    `interval p50 ${quantile(intervals, 0.5).toFixed(1)} ms, p95 ${quantile(intervals, 0.95).toFixed(1)} ms (${intervals.length} frames)`;
  console.log(`agent panel streaming ${CHUNKS} text chunks at ~${(1000 * PER_TICK) / TICK_MS} per second (whole reply in ${elapsed} ms)`);
  console.log(line("while text streams", streaming));
  console.log(line("same page at rest (peer)", resting));
  const workP95 = quantile(streaming.work, 0.95);
  console.log(
    `  interval p95 ratio (streaming / rest): ${(quantile(streaming.intervals, 0.95) / quantile(resting.intervals, 0.95)).toFixed(2)}×; ` +
      `goal frame work under 16 ms p95: ${workP95 < 16 ? "met" : "missed"} (${workP95.toFixed(1)} ms)`,
  );
} finally {
  await browser.close();
  await server.stop();
  await model.stop();
}
