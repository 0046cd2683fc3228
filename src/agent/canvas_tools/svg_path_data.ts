import type { PenAnchor } from "../../canvas/nodes";

// SVG path data read into pen anchors (handles are offsets from their
// anchor). Quadratic segments and arcs become cubic ones, so every anchor has
// at most one handle each way.

type Handle = [number, number];

interface Token {
  readonly command?: string;
  readonly number?: number;
}

const NUMBER = /[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?/y;
const FLAG = /[01]/y;
const ARGUMENT_COUNT: Readonly<Record<string, number>> = { M: 2, L: 2, H: 1, V: 1, C: 6, S: 4, Q: 4, A: 7, Z: 0 };

function fail(reason: string): never {
  throw new Error(`parseSvgPath: ${reason}`);
}

/** Splits path data into command letters and numbers; an arc's two flags may be written without separators. */
function tokenize(d: string): Token[] {
  const tokens: Token[] = [];
  let i = 0;
  let command = "";
  let argument = 0;
  while (i < d.length) {
    const c = d[i]!;
    if (/[\s,]/.test(c)) {
      i++;
      continue;
    }
    if (/[a-z]/i.test(c)) {
      if (c === "T" || c === "t") fail("T command is not supported");
      if (ARGUMENT_COUNT[c.toUpperCase()] === undefined) fail(`expected a number at token ${tokens.length}`);
      tokens.push({ command: c });
      command = c.toUpperCase();
      argument = 0;
      i++;
      continue;
    }
    const flag = command === "A" && (argument % 7 === 3 || argument % 7 === 4);
    const pattern = flag ? FLAG : NUMBER;
    pattern.lastIndex = i;
    const match = pattern.exec(d);
    if (!match) fail(`expected a number at token ${tokens.length}`);
    tokens.push({ number: Number(match[0]) });
    argument++;
    i += match[0].length;
  }
  return tokens;
}

/** The cubic segments of an SVG arc from (x1, y1) to (x2, y2), as [c1x, c1y, c2x, c2y, x, y] each. */
function arcToCubics(x1: number, y1: number, rxIn: number, ryIn: number, angle: number, large: boolean, sweep: boolean, x2: number, y2: number): number[][] {
  if (x1 === x2 && y1 === y2) return [];
  let rx = Math.abs(rxIn);
  let ry = Math.abs(ryIn);
  if (rx === 0 || ry === 0) return [[x1, y1, x2, y2, x2, y2]];
  const phi = (angle * Math.PI) / 180;
  const cos = Math.cos(phi);
  const sin = Math.sin(phi);
  const dx = (x1 - x2) / 2;
  const dy = (y1 - y2) / 2;
  const px = cos * dx + sin * dy;
  const py = -sin * dx + cos * dy;
  const scale = (px * px) / (rx * rx) + (py * py) / (ry * ry);
  if (scale > 1) {
    rx *= Math.sqrt(scale);
    ry *= Math.sqrt(scale);
  }
  const num = rx * rx * ry * ry - rx * rx * py * py - ry * ry * px * px;
  const den = rx * rx * py * py + ry * ry * px * px;
  const root = (large === sweep ? -1 : 1) * Math.sqrt(Math.max(0, num / den));
  const cxp = (root * rx * py) / ry;
  const cyp = (-root * ry * px) / rx;
  const cx = cos * cxp - sin * cyp + (x1 + x2) / 2;
  const cy = sin * cxp + cos * cyp + (y1 + y2) / 2;
  const angleOf = (ux: number, uy: number, vx: number, vy: number) => Math.atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  const start = angleOf(1, 0, (px - cxp) / rx, (py - cyp) / ry);
  let delta = angleOf((px - cxp) / rx, (py - cyp) / ry, (-px - cxp) / rx, (-py - cyp) / ry);
  if (!sweep && delta > 0) delta -= 2 * Math.PI;
  if (sweep && delta < 0) delta += 2 * Math.PI;
  const count = Math.max(1, Math.ceil(Math.abs(delta) / (Math.PI / 2) - 1e-9));
  const step = delta / count;
  const k = (4 / 3) * Math.tan(step / 4);
  const point = (t: number) => {
    const ex = rx * Math.cos(t);
    const ey = ry * Math.sin(t);
    return [cos * ex - sin * ey + cx, sin * ex + cos * ey + cy] as const;
  };
  const tangent = (t: number) => {
    const ex = -rx * Math.sin(t);
    const ey = ry * Math.cos(t);
    return [cos * ex - sin * ey, sin * ex + cos * ey] as const;
  };
  const out: number[][] = [];
  for (let i = 0; i < count; i++) {
    const a = start + i * step;
    const b = a + step;
    const [ax, ay] = point(a);
    const [bx, by] = i === count - 1 ? [x2, y2] : point(b);
    const [tax, tay] = tangent(a);
    const [tbx, tby] = tangent(b);
    out.push([ax + k * tax, ay + k * tay, bx - k * tbx, by - k * tby, bx, by]);
  }
  return out;
}

/** Reads SVG path data (M, L, H, V, C, S, Q, A, Z in either case) into pen anchors; malformed data raises "parseSvgPath: …". */
export function parseSvgPath(d: string): PenAnchor[] {
  const tokens = tokenize(d);
  const anchors: PenAnchor[] = [];
  let index = 0;
  let command = "";
  let x = 0;
  let y = 0;
  let subpathStart = -1;
  let closed = false;
  /** The last cubic's second control point, for S to reflect. */
  let lastControl: Handle | null = null;

  const read = (): number => {
    const token = tokens[index];
    if (token?.number === undefined) fail(`expected a number at token ${index}`);
    index++;
    return token.number;
  };
  const current = () => anchors.at(-1);
  const startSubpath = (px: number, py: number) => {
    anchors.push({ x: px, y: py, in: null, out: null, ...(anchors.length > 0 ? { moveTo: true } : {}) });
    subpathStart = anchors.length - 1;
    closed = false;
  };
  const ensureAnchor = (name: string) => {
    // Drawing on after Z starts a new subpath at the closed one's start.
    if (closed) startSubpath(x, y);
    const anchor = current();
    if (!anchor) fail(`${name} command has no anchor to attach to`);
    return anchor;
  };
  const cubicTo = (c1: Handle, c2: Handle, end: Handle, name: string) => {
    const from = ensureAnchor(name);
    from.out = [c1[0] - from.x, c1[1] - from.y];
    anchors.push({ x: end[0], y: end[1], in: [c2[0] - end[0], c2[1] - end[1]], out: null });
    [x, y] = end;
    lastControl = c2;
  };
  const lineTo = (px: number, py: number) => {
    ensureAnchor("L");
    anchors.push({ x: px, y: py, in: null, out: null });
    x = px;
    y = py;
    lastControl = null;
  };

  while (index < tokens.length) {
    const token = tokens[index]!;
    if (token.command !== undefined) {
      command = token.command;
      index++;
    } else if (command === "") {
      fail("unexpected number with no active command");
    }
    const upper = command.toUpperCase();
    const relative = command !== upper;
    const ox = relative ? x : 0;
    const oy = relative ? y : 0;
    switch (upper) {
      case "M": {
        const px = read() + ox;
        const py = read() + oy;
        startSubpath(px, py);
        x = px;
        y = py;
        lastControl = null;
        // Pairs after a move draw lines.
        command = relative ? "l" : "L";
        break;
      }
      case "L":
        lineTo(read() + ox, read() + oy);
        break;
      case "H":
        lineTo(read() + ox, y);
        break;
      case "V":
        lineTo(x, read() + oy);
        break;
      case "C": {
        const c1: Handle = [read() + ox, read() + oy];
        const c2: Handle = [read() + ox, read() + oy];
        cubicTo(c1, c2, [read() + ox, read() + oy], "C");
        break;
      }
      case "S": {
        if (!current() && !closed) fail("S command has no anchor to attach to");
        const c1: Handle = lastControl ? [2 * x - lastControl[0], 2 * y - lastControl[1]] : [x, y];
        const c2: Handle = [read() + ox, read() + oy];
        cubicTo(c1, c2, [read() + ox, read() + oy], "S");
        break;
      }
      case "Q": {
        if (!current() && !closed) fail("Q command has no anchor to attach to");
        const q: Handle = [read() + ox, read() + oy];
        const end: Handle = [read() + ox, read() + oy];
        const c1: Handle = [x + (2 / 3) * (q[0] - x), y + (2 / 3) * (q[1] - y)];
        const c2: Handle = [end[0] + (2 / 3) * (q[0] - end[0]), end[1] + (2 / 3) * (q[1] - end[1])];
        cubicTo(c1, c2, end, "Q");
        break;
      }
      case "A": {
        const rx = read();
        const ry = read();
        const rotation = read();
        const large = read() !== 0;
        const sweep = read() !== 0;
        const ex = read() + ox;
        const ey = read() + oy;
        ensureAnchor("A");
        for (const [c1x, c1y, c2x, c2y, px, py] of arcToCubics(x, y, rx, ry, rotation, large, sweep, ex, ey)) cubicTo([c1x!, c1y!], [c2x!, c2y!], [px!, py!], "A");
        lastControl = null;
        break;
      }
      case "Z": {
        const last = current();
        if (last && subpathStart >= 0 && !closed) {
          const start = anchors[subpathStart]!;
          // A subpath drawn back onto its start closes there rather than keeping two anchors on one spot.
          if (anchors.length - 1 > subpathStart && last.x === start.x && last.y === start.y) {
            start.in = last.in;
            anchors.pop();
          }
          anchors.at(-1)!.close = true;
          x = start.x;
          y = start.y;
          closed = true;
        }
        lastControl = null;
        // Z takes no numbers: one after it needs a command of its own.
        command = "";
        break;
      }
    }
  }
  return anchors;
}
