// The page text_layout_bench.mjs loads into Chromium: 2,000 wrapped
// paragraphs laid out by the text layout (cold, from an empty cache, then warm)
// and by the browser's own DOM layout of the same texts, font and widths.
// PARAGRAPHS and ROUNDS are defined by the bundler.

import { clearTextLayoutCache, textLayout } from "../../src/canvas/text/text_layout";

declare const PARAGRAPHS: number;
declare const ROUNDS: number;

const WORDS = "design poster layout colour shape text image frame grid baseline kerning margin column gutter headline caption title body quote paragraph".split(" ");
const FAMILY = "'Inter', sans-serif";

// A small linear congruential generator: the same paragraphs every run.
function paragraphs(): { text: string; fontSize: number; boxWidth: number }[] {
  let seed = 12345;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const out = [];
  for (let i = 0; i < PARAGRAPHS; i++) {
    const words = 20 + Math.floor(next() * 40);
    const text = Array.from({ length: words }, () => WORDS[Math.floor(next() * WORDS.length)]).join(" ");
    out.push({ text, fontSize: 12 + Math.floor(next() * 12), boxWidth: 160 + Math.floor(next() * 240) });
  }
  return out;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? 0;

async function run(): Promise<{ cold: number; warm: number; dom: number; lines: number; domLines: number }> {
  await document.fonts.load(`16px ${FAMILY}`, WORDS.join(" "));
  const items = paragraphs().map((p) => ({ ...p, fontFamily: FAMILY, lineHeight: 1.25 }));
  const ctx = document.createElement("canvas").getContext("2d")!;
  const cold: number[] = [];
  const warm: number[] = [];
  const dom: number[] = [];
  let lines = 0;
  let domLines = 0;
  for (let round = 0; round < ROUNDS; round++) {
    clearTextLayoutCache();
    let started = performance.now();
    lines = 0;
    for (const item of items) lines += textLayout(ctx, item).lines.length;
    cold.push(performance.now() - started);

    started = performance.now();
    for (const item of items) textLayout(ctx, item);
    warm.push(performance.now() - started);

    started = performance.now();
    const host = document.createElement("div");
    host.style.cssText = "position:absolute;left:0;top:0;visibility:hidden";
    const elements = items.map((item) => {
      const element = document.createElement("div");
      element.style.cssText = `font:${item.fontSize}px ${FAMILY};line-height:${item.fontSize * 1.25}px;width:${item.boxWidth}px;overflow-wrap:break-word;white-space:normal`;
      element.textContent = item.text;
      host.appendChild(element);
      return element;
    });
    document.body.appendChild(host);
    domLines = 0;
    for (let i = 0; i < elements.length; i++) domLines += Math.round(elements[i]!.offsetHeight / (items[i]!.fontSize * 1.25));
    dom.push(performance.now() - started);
    host.remove();
  }
  return { cold: median(cold), warm: median(warm), dom: median(dom), lines, domLines };
}

(window as unknown as { runTextBench: typeof run }).runTextBench = run;
