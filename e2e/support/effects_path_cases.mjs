// Path fixtures painted inside the application page (Chromium or the host's
// web view) by the page's own painter: arrowheads, a tapering width profile,
// a one-point dot, soft and hard brush strokes and pen paths by their fill
// rule and stroke alignment. The checks beside each engine read the pixels.
import { waitForApp } from "./page_scripts.mjs";

export const pathCasesScript = `
  ${waitForApp}
  const kit = await window.qelAutomation.effectsKit();
  // A brush-form path over the whole 200 × 200 page, its points in page units.
  const brush = (id, points, extra = {}) => ({
    id, kind: "path", name: id, x: 0, y: 0, width: 200, height: 200, baseWidth: 200, baseHeight: 200, rotation: 0,
    points, stroke: "#ff0000", strokeWidth: 4, hardness: 1, opacity: 1, visible: true, locked: false, ...extra,
  });
  const pen = (id, points, extra = {}) => brush(id, points, { pen: true, fill: "#0000ff", ...extra });
  const page = (nodes) => ({ id: "p", name: "Page", width: 200, height: 200, backgroundColor: "transparent", nodes });
  const paint = (nodes) => {
    const canvas = document.createElement("canvas");
    canvas.width = 200;
    canvas.height = 200;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    kit.paintPage({ context, cssWidth: 200, cssHeight: 200, devicePixelRatio: 1 }, page(nodes), {
      camera: { zoom: 1, panX: 0, panY: 0 }, boardColor: null, pageBackground: false,
    });
    const data = context.getImageData(0, 0, 200, 200).data;
    return (x, y) => Array.from(data.slice((y * 200 + x) * 4, (y * 200 + x) * 4 + 4));
  };
  const out = {};

  // A line from (20, 40) to (180, 40): a triangle head 30 long, and the default barbs (size 10 at stroke width 4).
  const line = [[20, 40], [180, 40]];
  out.triangle = paint([brush("a", line, { arrow: true, arrowSize: 30, arrowCap: "triangle" })])(160, 48);
  out.noArrow = paint([brush("a", line, { arrowCap: "triangle", arrowSize: 30 })])(160, 48);
  out.barb = paint([brush("a", line, { arrow: true })])(175, 43);
  out.startBarb = paint([brush("a", line, { arrow: true, arrowStart: true, arrowEnd: false })]);
  out.startBarb = { start: out.startBarb(24, 43), end: out.startBarb(175, 43) };
  // A pen line whose end handle points down: its circle head hangs below the tip.
  out.penCircle = paint([pen("c", [{ x: 20, y: 100 }, { x: 180, y: 100, in: [0, 40] }], { fill: "transparent", arrow: true, arrowSize: 30, arrowCap: "circle" })])(180, 110);

  // A 16-wide line tapering in from nothing at its start to the full width at its end.
  const taper = paint([brush("t", [[20, 120], [180, 120]], { strokeWidth: 16, strokeWidthProfile: "taperIn" })]);
  const even = paint([brush("t", [[20, 120], [180, 120]], { strokeWidth: 16 })]);
  out.taper = { start: taper(24, 126), end: taper(176, 126), evenStart: even(24, 126) };

  // One point: a dot of radius 10 at (100, 170).
  const dot = paint([brush("d", [[100, 170]], { strokeWidth: 20 })]);
  out.dot = { centre: dot(100, 170), inside: dot(100, 178), outside: dot(100, 182) };

  // Brush lines 20 wide: hard, soft (hardness 0.2), and hard with one point pressed harder (stamped).
  const hard = paint([brush("h", [[20, 170], [60, 170]], { strokeWidth: 20 })]);
  const soft = paint([brush("s", [[20, 170], [60, 170]], { strokeWidth: 20, hardness: 0.2 })]);
  const pressed = paint([brush("s", [[20, 170, 0.5], [40, 170, 1], [60, 170, 0.5]], { strokeWidth: 20 })]);
  out.brush = {
    hardCentre: hard(40, 170), hardEdge: hard(40, 177),
    softCentre: soft(40, 170), softEdge: soft(40, 177),
    pressedWide: pressed(40, 180), hardWide: hard(40, 180),
  };

  // Two nested squares wound the same way: even-odd by default leaves the hole, "nonzero" fills it.
  const squares = [
    { x: 20, y: 20 }, { x: 180, y: 20 }, { x: 180, y: 180 }, { x: 20, y: 180, close: true },
    { x: 60, y: 60, moveTo: true }, { x: 140, y: 60 }, { x: 140, y: 140 }, { x: 60, y: 140, close: true },
  ];
  const byDefault = paint([pen("q", squares, { strokeWidth: 0 })]);
  const nonzero = paint([pen("q", squares, { strokeWidth: 0, fillRule: "nonzero" })]);
  out.pen = { ring: byDefault(40, 100), holeDefault: byDefault(100, 100), holeNonzero: nonzero(100, 100) };
  // The closed square stroked 6 wide outside its edge at x = 20, and on its centre line.
  const outside = paint([pen("o", squares.slice(0, 4), { strokeWidth: 6, strokeAlign: "outside" })]);
  const centre = paint([pen("o", squares.slice(0, 4), { strokeWidth: 6 })]);
  out.penStroke = { outside: [16, 18, 21].map((x) => outside(x, 100)), centre: [16, 18, 21].map((x) => centre(x, 100)) };
  // The same square's red line with a blue-to-green extra stroke over it (across the path's 200-wide box),
  // and a hard brush line with a half-transparent blue one.
  const penExtra = paint([pen("o", squares.slice(0, 4), { strokeWidth: 6, strokes: ["linear-gradient(90deg, #0000ff 0%, #00ff00 100%)"] })]);
  const brushExtra = paint([brush("h", [[20, 170], [60, 170]], { strokeWidth: 20, strokes: [{ stroke: "#0000ff", opacity: 0.5 }] })]);
  out.pathExtra = { penLeft: penExtra(20, 100), penRight: penExtra(180, 100), brush: brushExtra(40, 170) };
  return out;
`;

// Glass, bevel and grain on shapes, painted by the page's painter with the kernels loaded.
export const surfaceCasesScript = `
  ${waitForApp}
  const kit = await window.qelAutomation.effectsKit();
  const shape = (kind, id, x, y, width, height, fill, effects, extra = {}) =>
    ({ id, kind, name: id, x, y, width, height, rotation: 0, fill, opacity: 1, visible: true, locked: false, effects, ...extra });
  const paint = (nodes) => {
    const canvas = document.createElement("canvas");
    canvas.width = 200;
    canvas.height = 200;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    kit.paintPage({ context, cssWidth: 200, cssHeight: 200, devicePixelRatio: 1 },
      { id: "p", name: "Page", width: 200, height: 200, backgroundColor: "transparent", nodes },
      { camera: { zoom: 1, panX: 0, panY: 0 }, boardColor: null, pageBackground: false });
    const data = context.getImageData(0, 0, 200, 200).data;
    return (x, y) => Array.from(data.slice((y * 200 + x) * 4, (y * 200 + x) * 4 + 4));
  };
  const out = { kernelLoaded: kit.kernelLoaded };
  // A grey square at (50, 50) 100 wide with a bevel of size 8 at 90° (its light falls on the right edge).
  const bevelled = paint([shape("rect", "b", 50, 50, 100, 100, "#808080", { bevel: { enabled: true, size: 8, depth: 100, angle: 90, softness: 0 } })]);
  out.bevel = { left: bevelled(52, 100), right: bevelled(147, 100), middle: bevelled(100, 100), outside: bevelled(45, 100) };
  // A black ellipse under glass with no blur: tinted white at 50 %, with its highlight strongest at the start of its line.
  const glass = (highlight) => paint([shape("ellipse", "g", 50, 50, 100, 100, "#000000", { glass: { enabled: true, blur: 0, tint: "#ffffff", opacity: 50, highlight, angle: 0 } })]);
  const plain = glass(0);
  const lit = glass(100);
  out.glass = { plainMiddle: plain(100, 100), litStart: lit(56, 100), plainStart: plain(56, 100), litMiddle: lit(100, 100), corner: lit(55, 55) };
  // A white ellipse with a dark multiplied texture: grain inside, none in the box's corner outside the ellipse.
  const textured = paint([shape("ellipse", "t", 50, 50, 100, 100, "#ffffff", { texture: { enabled: true, color: "#000000", opacity: 1, density: 0.5, size: 1, seed: 3, blendMode: "multiply" } })]);
  const middle = [];
  for (let x = 80; x < 120; x++) middle.push(textured(x, 100)[0]);
  out.texture = { middle, corner: textured(53, 53) };
  // Noise at normal blending on a white square stays on the square.
  const noisy = paint([shape("rect", "n", 50, 50, 100, 100, "#ffffff", undefined, { noise: { opacity: 0.5, color: "#000000", seed: 9 } })]);
  const noiseRow = [];
  for (let x = 60; x < 100; x++) noiseRow.push(noisy(x, 100)[0]);
  out.noise = { row: noiseRow, outside: noisy(45, 100) };
  // A half-transparent red square with a white inner glow and a hard black shadow 20 to the right: painted in its
  // own unit, the glow covers the red rather than piling on it, and the shadow reaches past the square's box.
  const unit = paint([shape("rect", "u", 50, 50, 100, 100, "#ff0000", {
    innerGlow: { enabled: true, color: "#ffffff", size: 8, blur: 0, opacity: 100 },
    shadow: { enabled: true, color: "#000000", blur: 0, offsetX: 20, offsetY: 0, spread: 0, opacity: 100 },
  }, { opacity: 0.5 })]);
  out.unit = { glow: unit(52, 100), middle: unit(100, 100), shadow: unit(160, 100) };
  // A square painted red, then blue multiplied over it: black where both lie, as each paint blends with its own mode.
  const layered = paint([shape("rect", "l", 50, 50, 100, 100, "#ffffff", undefined, {
    fills: [{ fill: "#ff0000", opacity: 1, visible: true, blendMode: "source-over" }, { fill: "#0000ff", opacity: 1, visible: true, blendMode: "multiply" }],
  })]);
  out.paintList = layered(100, 100);
  // A white square stroked red 8 wide inside its edge, then a half-transparent blue extra stroke over it.
  const twice = paint([shape("rect", "w", 50, 50, 100, 100, "#ffffff", undefined, { stroke: "#ff0000", strokeWidth: 8, strokes: [{ stroke: "#0000ff", opacity: 0.5 }, { stroke: "#00ff00", visible: false }] })]);
  out.extraStroke = { band: twice(53, 100), inside: twice(60, 100) };
  // The same square with a gradient extra stroke, blue at its left edge to green at its right.
  const graded = paint([shape("rect", "w", 50, 50, 100, 100, "#ffffff", undefined, { stroke: "#ff0000", strokeWidth: 8, strokes: [{ stroke: "linear-gradient(90deg, #0000ff 0%, #00ff00 100%)" }] })]);
  out.gradientStroke = { left: graded(53, 100), right: graded(146, 100), inside: graded(60, 100) };
  // A white square with a 4-wide red effect stroke on each side of its edge at x = 50: row 100 at x = 45 … 55.
  out.effectStroke = {};
  for (const position of ["inside", "center", "outside"]) {
    const stroked = paint([shape("rect", "e", 50, 50, 100, 100, "#ffffff", { stroke: { enabled: true, color: "#ff0000", width: 4, position, opacity: 100 } })]);
    out.effectStroke[position] = Array.from({ length: 10 }, (_, i) => stroked(45 + i, 100)).map((p) => (p[3] === 0 ? "none" : p[1] < 40 ? "red" : p[1] > 215 ? "white" : "edge"));
  }
  return out;
`;
