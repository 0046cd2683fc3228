// What the text table (text_page_cases.mjs) must answer in any engine.
import assert from "node:assert/strict";

// Inter at 13 px: 276.10 px in Chromium; the desktop web view rounds each
// advance to a whole pixel (280.37 px), so engines compare within 3 %.
const FOX_13_INTER = 276.1;

const CLOSING = "。，、；：？！）】〉》」』”’";
const OPENING = "（【〈《「『“‘";

/** @param {any} out the script's answer @param {{ engine: string }} where */
export function checkTextCases(out, where) {
  const at = (what) => `${what} (${where.engine})`;
  assert.equal(out.interLoaded, true, at("Inter loads"));
  assert.ok(Math.abs(out.fox13 - FOX_13_INTER) / FOX_13_INTER < 0.03, at(`the fox line at 13 px measures ${out.fox13}`));
  assert.ok(Math.abs(out.fox13 - out.fox13Fallback) > 1, at("Inter, not the fallback, measured the line"));

  assert.deepEqual(out.tallOffsets, [0, 40, 80], at("a line height of 40 at size 20 is 40 px lines"));
  assert.deepEqual(out.reloadedOffsets, out.tallOffsets, at("40 px lines survive the load normaliser"));

  assert.equal(out.notoLoaded, true, at("Noto Sans SC loads"));
  assert.equal(out.phraseFacesAtOnce, true, at("every face the Chinese phrase needs is loaded when ensureFontLoaded answers"));
  assert.equal(out.phraseAtOnce, out.phraseSettled, at("the Chinese phrase measures the same right after loading as once loads settle"));
  assert.ok(out.phraseAtOnce > 0);

  assert.equal(Math.round(out.defaultStackCjk), 80, at("Chinese in the default stack falls back to the bundled CJK face"));

  for (const lines of [out.cjkLines, out.cjkLinesWide]) {
    assert.ok(lines.length > 1, at("the CJK text wraps"));
    for (const line of lines.slice(1)) assert.ok(!CLOSING.includes(line[0]), at(`no line starts with closing punctuation: ${JSON.stringify(lines)}`));
  }
  // A box narrower than two characters must still put a lone opening bracket on a line; a wider one never ends a line with it.
  for (const line of out.cjkLinesWide.slice(0, -1)) assert.ok(!OPENING.includes(line.at(-1)), at(`no line ends with opening punctuation: ${JSON.stringify(out.cjkLinesWide)}`));
  assert.equal(out.cjkLines.join(""), "你好，世界。我们「一起」去公园吧！");
  assert.equal(out.latinLines.lines.join(" "), "The quick brown fox jumps over the lazy dog");
  for (const width of out.latinLines.widths) assert.ok(width <= 150, at(`a wrapped Latin line fits its box: ${width}`));

  // Vertical: lines × line height + stroke wide; longest line × (size + spacing) + stroke high.
  assert.deepEqual(out.vertical.box, { width: Math.ceil(2 * out.vertical.lineHeight + 4), height: Math.ceil(3 * 22 + 4) }, at("vertical size"));
  assert.deepEqual(out.stroked.box, { width: Math.ceil(out.stroked.width + 6), height: Math.ceil(out.stroked.lineHeight) }, at("stroked size"));

  assert.equal(out.caveatLoaded, true, at("Caveat loads"));
  assert.equal(out.caveat.versionUp, true, at("the font resource version went up"));
  assert.equal(out.caveat.same, false, at("the cached layout was dropped when the face arrived"));
  assert.notEqual(out.caveat.after, out.caveat.before, at("the text was measured again in the real face"));

  // Ink starts at the left side bearing and ends within a few pixels of the measured advance.
  assert.ok(out.ink.left >= 10 && out.ink.left <= 16, at(`ink starts at the line start: ${out.ink.left}`));
  assert.ok(Math.abs(out.ink.right + 1 - (10 + out.ink.measured)) <= 4, at(`ink ends at the measured width: ${JSON.stringify(out.ink)}`));

  // Down a vertical path the turned characters are about a font size wide and as tall as their advances.
  const { ink, advance } = out.onPath;
  assert.ok(ink.left >= 300 - 24 && ink.right <= 300 + 24, at(`text on a path stays on the path: ${JSON.stringify(ink)}`));
  assert.ok(Math.abs(ink.top - 10) <= 4 && Math.abs(ink.bottom - (10 + advance)) <= 6, at(`text on a path runs its advances along it: ${JSON.stringify(out.onPath)}`));

  const p = out.painter;
  const middle = (box) => (box.left + box.right + 1) / 2;
  assert.ok(Math.abs(middle(p.center) - 150) <= 3, at(`centred text sits in the middle of its box: ${JSON.stringify(p.center)}`));
  assert.ok(Math.abs(p.right.right + 1 - 300) <= 4, at(`right-aligned text ends at the box's right side: ${JSON.stringify(p.right)}`));
  assert.ok(p.left.left <= 4, at("left-aligned text starts at the box's left side"));
  // The underline: max(1, round(size × 0.07)) = 2 px high, 3 px below the baseline.
  assert.equal(p.underlined.bottom, Math.floor(p.baseline + 3 + 2 - 0.001), at(`underline below the baseline: ${JSON.stringify(p)}`));
  assert.deepEqual(p.highlightPixel, [0, 255, 0, 255], at("the highlight fills behind the line"));
  assert.ok(p.vertical.right - p.vertical.left + 1 > p.verticalLineHeight, at("vertical lines stand in two columns"));
  assert.ok(p.vertical.bottom - p.vertical.top + 1 > 45, at("a column holds its characters one under the other"));
  assert.ok(p.firstColumnOnly.left > p.verticalLineHeight - 4, at(`the first line is the right-hand column: ${JSON.stringify(p.firstColumnOnly)}`));
  for (const { scale, plain, shadowed } of p.shadow) {
    assert.equal(shadowed - plain, 12 * scale, at(`the text shadow offset grows with the scale ${scale}`));
  }
  const { start, end } = p.gradient;
  assert.ok(start[0] > 200 && start[2] < 60 && end[2] > 200 && end[0] < 60, at(`a gradient text fill runs from its first stop to its last across the line: ${JSON.stringify(p.gradient)}`));
}
