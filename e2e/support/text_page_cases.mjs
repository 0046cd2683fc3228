// The text table, run inside the application page (Chromium or the host's
// web view) with the bundled fonts, through the page's own text layout,
// font loader and text painter. The tests beside each engine check what it
// answers; engines differ in glyph advances, so widths are compared with a
// tolerance there.
import { waitForApp } from "./page_scripts.mjs";

export const FOX = "The quick brown fox jumps over the lazy dog";
export const CHINESE_PHRASE = "设计一张海报，写上醒目的中文标题";

export const textCasesScript = `
  ${waitForApp}
  const kit = await window.qelAutomation.textKit();
  const canvas = document.createElement("canvas");
  canvas.width = 600;
  canvas.height = 200;
  const ctx = canvas.getContext("2d");
  const inter = "'Inter', system-ui, sans-serif";
  const noto = "'Noto Sans SC', sans-serif";
  const out = {};

  out.interLoaded = await kit.ensureFontLoaded(inter, { text: ${JSON.stringify(FOX)} });
  out.fox13 = kit.textLayout(ctx, { text: ${JSON.stringify(FOX)}, fontSize: 13, fontFamily: inter }).widths[0];
  // The generic family the stack falls back to, to show Inter is what measured.
  out.fox13Fallback = kit.textLayout(ctx, { text: ${JSON.stringify(FOX)}, fontSize: 13, fontFamily: "sans-serif" }).widths[0];

  const tall = { text: "one\\ntwo\\nthree", fontSize: 20, lineHeight: 40, fontFamily: inter };
  out.tallOffsets = kit.textLayout(ctx, tall).lineOffsets;
  out.reloadedOffsets = kit.textLayout(ctx, { ...tall, ...kit.normalizeTextStyle(tall) }).lineOffsets;

  // Loading without text first used to load only the subset of a space.
  await kit.ensureFontLoaded(noto);
  out.notoLoaded = await kit.ensureFontLoaded(noto, { text: ${JSON.stringify(CHINESE_PHRASE)} });
  const phrase = { text: ${JSON.stringify(CHINESE_PHRASE)}, fontSize: 20, fontFamily: noto };
  out.phraseAtOnce = kit.textLayout(ctx, phrase).widths[0];
  out.phraseFacesAtOnce = document.fonts.check('20px "Noto Sans SC"', phrase.text);
  await document.fonts.ready;
  await new Promise((r) => setTimeout(r, 300));
  out.phraseSettled = kit.textLayout(ctx, phrase).widths[0];

  // Chinese in the default stack (system families only) draws in the bundled CJK face, a full em per character.
  await kit.ensureFontLoaded(noto, { text: "海报设计" });
  out.defaultStackCjk = kit.textLayout(ctx, { text: "海报设计", fontSize: 20, fontFamily: kit.DEFAULT_FONT_FAMILY }).widths[0];

  // Boxes about one and a half characters wide: punctuation must not start or end a line.
  out.cjkLines = kit.textLayout(ctx, { text: "你好，世界。我们「一起」去公园吧！", fontSize: 20, fontFamily: noto, boxWidth: 30 }).lines;
  out.cjkLinesWide = kit.textLayout(ctx, { text: "他说：「我们（今天）去公园，好吗？」", fontSize: 20, fontFamily: noto, boxWidth: 70 }).lines;
  out.latinLines = kit.textLayout(ctx, { text: ${JSON.stringify(FOX)}, fontSize: 20, fontFamily: inter, boxWidth: 150 });

  const vertical = { text: "竖排\\n文字三", fontSize: 20, fontFamily: noto, direction: "vertical", stroke: "#000000", strokeWidth: 4, letterSpacing: 2 };
  out.vertical = { box: kit.measureTextBox(ctx, vertical), lineHeight: kit.textLayout(ctx, vertical).lineHeight };
  const stroked = { text: "Stroke", fontSize: 30, fontFamily: inter, stroke: "#ff0000", strokeWidth: 6 };
  const strokedLayout = kit.textLayout(ctx, stroked);
  out.stroked = { box: kit.measureTextBox(ctx, stroked), width: strokedLayout.widths[0], lineHeight: strokedLayout.lineHeight };

  // A family measured before its faces arrive is measured again after.
  const caveat = { text: "Handwritten words", fontSize: 40, fontFamily: "'Caveat', cursive" };
  const before = kit.textLayout(ctx, caveat);
  const version = kit.getFontResourceVersion();
  out.caveatLoaded = await kit.ensureFontLoaded(caveat.fontFamily, { text: caveat.text });
  const after = kit.textLayout(ctx, caveat);
  out.caveat = { before: before.widths[0], after: after.widths[0], same: before === after, versionUp: kit.getFontResourceVersion() > version };

  // What is drawn is what was measured: the ink of a drawn line ends at its measured width.
  const drawn = { text: "Measured ink", fontSize: 40, fontFamily: inter, width: 0, height: 60 };
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  ctx.save();
  ctx.translate(10, 10);
  kit.drawTextNode(ctx, drawn, "#000000");
  ctx.restore();
  const pixels = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
  let inkLeft = canvas.width;
  let inkRight = -1;
  for (let y = 0; y < canvas.height; y++) {
    for (let x = 0; x < canvas.width; x++) {
      if (pixels[(y * canvas.width + x) * 4 + 3] > 0) {
        inkLeft = Math.min(inkLeft, x);
        inkRight = Math.max(inkRight, x);
      }
    }
  }
  out.ink = { left: inkLeft, right: inkRight, measured: kit.textLayout(ctx, drawn).widths[0] };

  // Text on a path running down the canvas: the characters stand turned along it.
  const inkBox = () => {
    const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    const box = { left: canvas.width, right: -1, top: canvas.height, bottom: -1 };
    for (let y = 0; y < canvas.height; y++) {
      for (let x = 0; x < canvas.width; x++) {
        if (data[(y * canvas.width + x) * 4 + 3] > 0) {
          box.left = Math.min(box.left, x);
          box.right = Math.max(box.right, x);
          box.top = Math.min(box.top, y);
          box.bottom = Math.max(box.bottom, y);
        }
      }
    }
    return box;
  };
  const onPath = { text: "PATHWAY", fontSize: 24, fontFamily: inter, width: 100, height: 200, textPath: { anchors: [{ x: 300, y: 10 }, { x: 300, y: 190 }], coordinateSpace: "local" } };
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  kit.drawTextNode(ctx, onPath, "#000000");
  out.onPath = { ink: inkBox(), advance: kit.textOnPath(onPath, { x: 0, y: 0 }, (c) => { ctx.font = kit.textFontString(onPath); return ctx.measureText(c).width; }).glyphs.reduce((s, g) => s + g.advance, 0) };

  // The painter's placement rules, read back from the pixels it draws.
  const paint = (node, fill = "#000000", scale = 1) => {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.save();
    ctx.scale(scale, scale);
    kit.drawTextNode(ctx, node, fill);
    ctx.restore();
    return inkBox();
  };
  const colourAt = (x, y) => [...ctx.getImageData(x, y, 1, 1).data];
  const base = { text: "Hi", fontSize: 30, fontFamily: inter, width: 300, height: 40 };
  out.painter = {
    left: paint({ ...base, align: "left" }),
    center: paint({ ...base, align: "center" }),
    right: paint({ ...base, align: "right" }),
    plain: paint(base),
    underlined: paint({ ...base, underline: true }),
    baseline: kit.textLayout(ctx, base).baseline,
    width: kit.textLayout(ctx, base).widths[0],
  };
  paint({ ...base, highlight: "#00ff00" }, "#000000");
  out.painter.highlightPixel = colourAt(Math.round(out.painter.width) + 1 - 3, 2);
  out.painter.vertical = paint({ text: "AB\\nCD", fontSize: 30, fontFamily: inter, direction: "vertical", width: 80, height: 80 });
  out.painter.verticalLineHeight = kit.textLayout(ctx, { text: "AB\\nCD", fontSize: 30, fontFamily: inter }).lineHeight;
  // Columns run right to left: a second line of only a space leaves the first line's ink in the right-hand column.
  out.painter.firstColumnOnly = paint({ text: "A\\n ", fontSize: 30, fontFamily: inter, direction: "vertical", width: 80, height: 80 });
  // A gradient fill runs across the text's box: red at the start of the line, blue at its end.
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  const bar = { id: "g", kind: "text", x: 0, y: 0, width: 0, height: 0, text: "████████", fontSize: 40, fontFamily: inter, fill: "linear-gradient(90deg, #ff0000 0%, #0000ff 100%)" };
  kit.paintPage({ context: ctx, cssWidth: canvas.width, cssHeight: canvas.height, devicePixelRatio: 1 },
    { version: 1, width: canvas.width, height: canvas.height, backgroundColor: "transparent", nodes: [bar] },
    { camera: { zoom: 1, panX: 0, panY: 0 }, boardColor: null, pageBackground: false });
  const barInk = inkBox();
  const middleRow = Math.round((barInk.top + barInk.bottom) / 2);
  out.painter.gradient = { start: colourAt(barInk.left + 2, middleRow), end: colourAt(barInk.right - 2, middleRow) };

  // A text shadow keeps its size on the page: twice the scale, twice the device offset.
  const shadowed = { ...base, shadow: { enabled: true, color: "#000000", blur: 0, offsetX: 12, offsetY: 0 } };
  out.painter.shadow = [1, 2].map((scale) => ({ scale, plain: paint(base, "#000000", scale).right, shadowed: paint(shadowed, "#000000", scale).right }));
  return out;
`;

/**
 * Loads every built-in family with a sample of its own script and answers,
 * per family, the loader's answer, whether the page's font set holds a
 * loaded face of it, and whether text draws differently from the engine's last
 * resort; then asks for a family that is not built in.
 */
export const allFamiliesScript = `
  ${waitForApp}
  const kit = await window.qelAutomation.textKit();
  const canvas = document.createElement("canvas");
  canvas.width = 480;
  canvas.height = 60;
  const ctx = canvas.getContext("2d");
  const ink = (font, text) => {
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.font = font;
    ctx.fillText(text, 0, 45);
    return ctx.getImageData(0, 0, canvas.width, canvas.height).data.join(",");
  };
  const families = [];
  for (const font of kit.BUNDLED_FONTS) {
    const cjk = /SC|Zheng|ZCOOL/.test(font.family);
    const sample = cjk ? "设计海报中文标题" : "Hamburgefonstiv 0123";
    const answer = await kit.ensureFontLoaded(font.stack, { text: sample });
    const loadedFace = [...document.fonts].some((face) => face.family.replace(/"/g, "") === font.family && face.status === "loaded");
    // The family alone draws other pixels than a family no face answers to (the engine's last resort).
    const own = ink(\`40px "\${font.family}"\`, sample);
    const none = ink('40px "No Such Family"', sample);
    families.push({ family: font.family, answer, loadedFace, differs: own !== none });
  }
  const started = performance.getEntriesByType("resource").length;
  const unknown = await kit.ensureFontLoaded("'Comic Neue', cursive", { text: "abc" });
  const requestsForUnknown = performance.getEntriesByType("resource").length - started;
  return { families, unknown, requestsForUnknown };
`;
