// The scene benchmarks' workloads, the same in every runner: node arrays of
// 1 000, 10 000 and 100 000 rectangles laid out uniformly, in clusters, or
// uniformly with a few huge ones; a drag that moves up to 5 000 of them each
// frame; a viewport; and 10 000 hit-test points.

export const SIZES = [1000, 10000, 100000];
export const LAYOUTS = ["uniform", "clustered", "huge"];
export const DRAGGED = 5000;
export const FRAMES = 40;
export const HITS = 10000;
export const VIEWPORT = { width: 1920, height: 1080 };

/** xorshift32: the same sequence on every run. */
export function random(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 4294967296;
  };
}

let counter = 0;
const rect = (x, y, width, height) => ({
  id: `n${++counter}`,
  kind: "rect",
  x,
  y,
  width,
  height,
  fill: "#999999",
  stroke: "#ffffff",
  strokeWidth: 0,
  opacity: 1,
  visible: true,
  locked: false,
  rotation: 0,
  blendMode: "source-over",
  name: "Rectangle",
});

/** The nodes, the board's side and the parameters that the other steps use. */
export function makeWorkload(size, layout) {
  const next = random(size * 31 + layout.length);
  const side = Math.sqrt(size) * 120;
  const centres = Array.from({ length: 24 }, () => [next() * side, next() * side]);
  const nodes = [];
  for (let i = 0; i < size; i++) {
    const w = 20 + next() * 100;
    const h = 20 + next() * 100;
    if (layout === "clustered") {
      const [cx, cy] = centres[i % centres.length];
      const spread = side / 20;
      nodes.push(rect(cx + (next() + next() + next() - 1.5) * spread, cy + (next() + next() + next() - 1.5) * spread, w, h));
    } else if (layout === "huge" && i % Math.floor(size / 8) === 0) {
      nodes.push(rect(next() * side, next() * side, 60000 + next() * 200000, 300 + next() * 60000));
    } else {
      nodes.push(rect(next() * side, next() * side, w, h));
    }
  }
  // The viewport sits where the nodes are densest.
  const [vx, vy] = layout === "clustered" ? centres[0] : [side / 2, side / 2];
  const viewport = { minX: vx - VIEWPORT.width / 2, minY: vy - VIEWPORT.height / 2, maxX: vx + VIEWPORT.width / 2, maxY: vy + VIEWPORT.height / 2 };
  const dragged = Array.from({ length: Math.min(DRAGGED, size) }, (_, i) => Math.floor((i * size) / Math.min(DRAGGED, size)));
  const hits = new Float64Array(HITS * 2);
  for (let i = 0; i < HITS; i++) {
    const target = nodes[Math.floor(next() * size)];
    hits[i * 2] = target.x + next() * target.width;
    hits[i * 2 + 1] = target.y + next() * target.height;
  }
  return { size, layout, nodes, viewport, dragged, hits };
}

/** Frame f of the drag: the dragged nodes moved by a small, inexact step (a pointer at fractional zoom). */
export function dragDelta(frame) {
  return { dx: 0.7 + (frame % 3) * 0.1, dy: -0.35 };
}
