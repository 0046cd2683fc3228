// Blur fixtures painted inside the application page (Chromium or the host's
// web view) by the page's own painter, with the blur kernel loaded; the tests
// beside each engine check the pixels it answers.
import { waitForApp } from "./page_scripts.mjs";

export const effectsCasesScript = `
  ${waitForApp}
  const kit = await window.qelAutomation.effectsKit();
  const rect = (id, x, y, width, height, fill, extra = {}) =>
    ({ id, kind: "rect", name: id, x, y, width, height, rotation: 0, fill, opacity: 1, visible: true, locked: false, ...extra });
  const page = (nodes) => ({ id: "p", name: "Page", width: 200, height: 200, backgroundColor: "transparent", nodes });
  // Paints a page at a device pixel ratio and answers its pixels.
  const paint = (doc, dpr = 1) => {
    const canvas = document.createElement("canvas");
    canvas.width = 200 * dpr;
    canvas.height = 200 * dpr;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    kit.paintPage({ context, cssWidth: 200, cssHeight: 200, devicePixelRatio: dpr }, doc, {
      camera: { zoom: 1, panX: 0, panY: 0 }, boardColor: null, pageBackground: false,
    });
    return { width: canvas.width, data: Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data) };
  };
  const pixel = (image, x, y) => image.data.slice((y * image.width + x) * 4, (y * image.width + x) * 4 + 4);
  const row = (image, y, from, to) => { const out = []; for (let x = from; x < to; x++) out.push(pixel(image, x, y)); return out; };

  const out = { kernelLoaded: kit.kernelLoaded };
  // A red square 60 px wide at (70, 70) with a layer blur of 6 over transparency.
  const red = page([rect("red", 70, 70, 60, 60, "#ff0000", { layerBlur: 6 })]);
  const oneX = paint(red);
  out.redRow = row(oneX, 100, 40, 100);
  const twoX = paint(red, 2);
  out.redRow2x = row(twoX, 200, 80, 200);
  out.sharpRow = row(paint(page([rect("red", 70, 70, 60, 60, "#ff0000")])), 100, 40, 100);

  // Half black, half white, split at x = 100; a box over the split with a backdrop blur of 6.
  const halves = [rect("black", 0, 0, 100, 200, "#000000"), rect("white", 100, 0, 100, 200, "#ffffff")];
  const backdrop = paint(page([...halves, rect("glass", 60, 60, 80, 80, "transparent", { backgroundBlur: 6 })]));
  out.backdropInside = row(backdrop, 100, 90, 110);
  out.backdropOutside = row(backdrop, 30, 90, 110);

  // A blue square casting a shadow 10 px to the right (blur 4) and a grey bar with the default black-to-white overlay.
  const shadowed = page([rect("blue", 80, 80, 40, 40, "#0000ff", { effects: { shadow: { enabled: true, color: "#000000", blur: 4, offsetX: 10, offsetY: 0, spread: 0, opacity: 100 } } })]);
  out.shadowRow = row(paint(shadowed), 100, 100, 150);
  out.shadowRow2x = row(paint(shadowed, 2), 200, 200, 300);
  // A spread shadow thrown 30 px right: only the shadow shows, not the shape that casts it.
  const spread = page([rect("spread", 80, 80, 40, 40, "#ffffff", { effects: { shadow: { enabled: true, color: "#000000", blur: 0, offsetX: 30, offsetY: 0, spread: 4, opacity: 100 } } })]);
  out.spreadRow = row(paint(spread), 100, 70, 160).map((p) => (p[3] === 0 ? "none" : p[0] > 200 ? "white" : "dark"));
  const overlaid = page([rect("bar", 50, 90, 100, 20, "#808080", { effects: { gradientOverlay: { enabled: true, angle: 90, opacity: 100, stops: [{ color: "#000000", location: 0 }, { color: "#ffffff", location: 1 }] } } })]);
  const overlay = paint(overlaid);
  out.overlayRow = row(overlay, 100, 48, 152);

  // A white square with a 6 px red stroke on each alignment: row 100 from x = 70, the square's left edge at x = 80.
  out.strokeRows = {};
  for (const align of ["inside", "center", "outside"]) {
    const stroked = page([rect("s", 80, 80, 40, 40, "#ffffff", { stroke: "#ff0000", strokeWidth: 6, strokeAlign: align })]);
    out.strokeRows[align] = row(paint(stroked), 100, 70, 90).map((p) => (p[3] === 0 ? "none" : p[0] > 200 && p[1] < 60 ? "red" : p[1] > 200 ? "white" : "edge"));
  }

  // A white square with a black inner shadow 6 px to the right; a 40 000-unit square with an inner glow must not stop the page.
  out.innerRow = row(paint(page([rect("in", 80, 80, 40, 40, "#ffffff", { effects: { innerShadow: { enabled: true, color: "#000000", blur: 0, offsetX: 6, offsetY: 0, spread: 0, opacity: 100 } } })])), 100, 75, 95)
    .map((p) => (p[3] === 0 ? "none" : p[0] < 40 ? "dark" : p[0] > 215 ? "white" : "edge"));
  const huge = paint(page([rect("huge", -20000, -20000, 40000, 40000, "#00ff00", { effects: { innerGlow: { enabled: true, color: "#ff0000", size: 8, blur: 0, opacity: 100 } } })]));
  out.hugeCentre = pixel(huge, 100, 100);

  // Chromium's own filter on the same square, where the engine has one (the host's web view ignores it).
  const probe = document.createElement("canvas");
  probe.width = 200;
  probe.height = 200;
  const pctx = probe.getContext("2d", { willReadFrequently: true });
  pctx.filter = "blur(6px)";
  pctx.fillStyle = "#ff0000";
  pctx.fillRect(70, 70, 60, 60);
  out.filterRow = Array.from(pctx.getImageData(40, 100, 60, 1).data).reduce((rows, v, i) => (i % 4 === 0 ? rows.push([v]) : rows[rows.length - 1].push(v), rows), []);
  return out;
`;
