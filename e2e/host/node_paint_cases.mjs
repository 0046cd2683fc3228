// A page with text, a shadow and per-pixel blend modes painted inside the
// application page (Chromium or the host's web view) by the page's own
// painter with the engine's kernel loaded. The tests beside each engine check
// the pixels it answers, look at the picture, and compare dissolve's dots
// between the engines.
import { waitForApp } from "../support/page_scripts.mjs";

export const nodePaintCasesScript = `
  ${waitForApp}
  const kit = await window.qelAutomation.effectsKit();
  const rect = (id, x, y, width, height, fill, extra = {}) =>
    ({ id, kind: "rect", name: id, x, y, width, height, rotation: 0, fill, opacity: 1, visible: true, locked: false, ...extra });
  const doc = { id: "p", name: "Page", width: 240, height: 160, backgroundColor: "transparent", nodes: [
    // Linear burn of (0.8, 0.2, 0.2) over nothing: the source as it is.
    rect("burn", 10, 10, 40, 40, "#cc3333", { blendMode: "linear-burn" }),
    // Subtract over half-transparent white: mid grey.
    rect("half-white", 60, 10, 40, 40, "#ffffff", { opacity: 0.5 }),
    rect("subtract", 60, 10, 40, 40, "#cc3333", { blendMode: "subtract" }),
    // Dissolve at half opacity over blue.
    rect("blue", 110, 10, 60, 60, "#0000ff"),
    rect("dissolve", 110, 10, 60, 60, "#cc3333", { opacity: 0.5, blendMode: "dissolve" }),
    // Text, and a square with a shadow.
    { id: "label", kind: "text", name: "label", x: 10, y: 100, width: 0, height: 0, text: "Blend", fill: "#111111", fontSize: 28, fontFamily: "Inter", opacity: 1, visible: true, locked: false, rotation: 0 },
    rect("card", 150, 90, 50, 40, "#ffffff", { effects: { shadow: { enabled: true, color: "#000000", blur: 6, offsetX: 6, offsetY: 6, spread: 0, opacity: 80 } } }),
  ] };
  const canvas = document.createElement("canvas");
  canvas.width = 240;
  canvas.height = 160;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  kit.paintPage({ context, cssWidth: 240, cssHeight: 160, devicePixelRatio: 1 }, doc, {
    camera: { zoom: 1, panX: 0, panY: 0 }, boardColor: null, pageBackground: false,
  });
  const data = context.getImageData(0, 0, 240, 160).data;
  const pixel = (x, y) => Array.from(data.slice((y * 240 + x) * 4, (y * 240 + x) * 4 + 4));
  const dissolveTaken = [];
  for (let y = 10; y < 70; y++) for (let x = 110; x < 170; x++) dissolveTaken.push(pixel(x, y)[2] === 255 ? 0 : 1);
  let ink = 0;
  for (let y = 100; y < 140; y++) for (let x = 10; x < 120; x++) if (pixel(x, y)[3] > 128) ink++;
  // A small white page behind the picture to look at, so transparency shows as white.
  const shown = document.createElement("canvas");
  shown.width = 240;
  shown.height = 160;
  const shownContext = shown.getContext("2d");
  shownContext.fillStyle = "#ffffff";
  shownContext.fillRect(0, 0, 240, 160);
  shownContext.drawImage(canvas, 0, 0);
  return {
    kernelLoaded: kit.kernelLoaded,
    burn: pixel(30, 30),
    subtract: pixel(80, 30),
    outside: pixel(5, 5),
    dissolveTaken: dissolveTaken.join(""),
    ink,
    shadowBelowRight: pixel(203, 133),
    png: shown.toDataURL("image/png"),
  };
`;

/** Checks what the script answered, with the engine named in messages. */
export function checkNodePaintCases(out, near, engine) {
  if (!out.kernelLoaded) throw new Error(`${engine}: the engine's kernel did not load`);
  near(out.burn, [204, 51, 51, 255], 2, `${engine}: linear burn over transparency`);
  near(out.subtract, [128, 128, 128, 255], 2, `${engine}: subtract over half-transparent white`);
  near(out.outside, [0, 0, 0, 0], 0, `${engine}: nothing outside the nodes`);
  const taken = [...out.dissolveTaken].filter((c) => c === "1").length;
  if (taken < 1500 || taken > 2100) throw new Error(`${engine}: dissolve took ${taken} of 3600 pixels`);
  if (out.ink < 150) throw new Error(`${engine}: the text drew ${out.ink} dark pixels`);
  if (!(out.shadowBelowRight[3] > 40)) throw new Error(`${engine}: no shadow below right of the card (${out.shadowBelowRight})`);
}
