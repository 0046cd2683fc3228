// Gaussian blur of a 1440 × 900 picture at sigma 4, 16 and 64 in headless
// Chromium (Debian's /usr/bin/chromium through playwright-core): the page's
// blur path (read the pixels, the engine's WebAssembly kernel, put the result
// from the engine's memory; and, for comparison, copied out first) beside Chromium's own Canvas 2D `filter = "blur()"` drawing the same
// picture and reading it back. Prints medians of several rounds and the
// ratios; the goal is within 2x of the filter. Needs the built UI (dist/).
//
//   node bench/raster/blur_bench.mjs

import { launchChromium } from "../../e2e/support/chromium.mjs";
import { startUiServer } from "../../e2e/support/ui_server.mjs";

const WIDTH = 1440;
const HEIGHT = 900;
const SIGMAS = [4, 16, 64];
const ROUNDS = 7;

const server = await startUiServer();
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.addInitScript(() => (window.__QEL_AUTOMATION__ = true));
  await page.goto(server.url);
  await page.waitForFunction(() => Boolean(window.qelAutomation));
  const results = await page.evaluate(
    async ({ width, height, sigmas, rounds }) => {
      const engine = await window.qelAutomation.loadEngine();
      const canvas = (w, h) => {
        const c = document.createElement("canvas");
        c.width = w;
        c.height = h;
        return c;
      };
      // A picture of overlapping translucent shapes, so both paths blur colour and alpha.
      const source = canvas(width, height);
      const sctx = source.getContext("2d", { willReadFrequently: true });
      let seed = 1;
      const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
      for (let i = 0; i < 300; i++) {
        sctx.fillStyle = `rgba(${(random() * 255) | 0}, ${(random() * 255) | 0}, ${(random() * 255) | 0}, ${random().toFixed(2)})`;
        sctx.beginPath();
        sctx.ellipse(random() * width, random() * height, 10 + random() * 120, 10 + random() * 120, 0, 0, Math.PI * 2);
        sctx.fill();
      }
      const target = canvas(width, height);
      const tctx = target.getContext("2d", { willReadFrequently: true });
      const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
      const out = [];
      for (const sigma of sigmas) {
        const kernel = [];
        const copied = [];
        const filter = [];
        for (let round = 0; round < rounds; round++) {
          // The painter's path: the result is put on the canvas straight from the engine's memory.
          let t = performance.now();
          const read = sctx.getImageData(0, 0, width, height);
          engine.withGaussianBlurRgba8(read.data, width, height, sigma, "transparent", (blurred) =>
            tctx.putImageData(new ImageData(blurred, width, height), 0, 0),
          );
          tctx.getImageData(0, 0, 1, 1);
          kernel.push(performance.now() - t);

          // The same blur copied out into a new array and back into the read ImageData first.
          t = performance.now();
          const image = sctx.getImageData(0, 0, width, height);
          image.data.set(engine.gaussianBlurRgba8(image.data, width, height, sigma, "transparent"));
          tctx.putImageData(image, 0, 0);
          tctx.getImageData(0, 0, 1, 1);
          copied.push(performance.now() - t);

          t = performance.now();
          tctx.clearRect(0, 0, width, height);
          tctx.filter = `blur(${sigma}px)`;
          tctx.drawImage(source, 0, 0);
          tctx.filter = "none";
          // Reading the whole result back makes the filter finish, as the kernel path's read does.
          tctx.getImageData(0, 0, width, height);
          filter.push(performance.now() - t);
        }
        out.push({ sigma, kernel: median(kernel), copied: median(copied), filter: median(filter) });
      }
      return { simd: engine.simd, out };
    },
    { width: WIDTH, height: HEIGHT, sigmas: SIGMAS, rounds: ROUNDS },
  );
  console.log(`Gaussian blur of ${WIDTH} × ${HEIGHT} in headless Chromium (${results.simd ? "SIMD" : "scalar"} module), median of ${ROUNDS} rounds:`);
  for (const r of results.out) {
    const ratio = r.kernel / r.filter;
    console.log(`  sigma ${String(r.sigma).padStart(2)}: engine kernel ${r.kernel.toFixed(1)} ms, ctx.filter ${r.filter.toFixed(1)} ms, ratio ${ratio.toFixed(2)}x (goal: within 2x: ${ratio <= 2 ? "met" : "missed"}); copied out ${r.copied.toFixed(1)} ms, ${(r.copied / r.filter).toFixed(2)}x`);
  }
} finally {
  await browser.close();
  await server.stop();
}
