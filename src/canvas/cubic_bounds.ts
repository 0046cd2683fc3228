// Exact bounding boxes of cubic Bézier segments, extremes included: a box
// from the control points alone would be too large and shift pen paths.

export interface Point {
  x: number;
  y: number;
}
export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

function extremaParameters(p0: number, p1: number, p2: number, p3: number): number[] {
  // Roots of the derivative, a quadratic a t² + b t + c.
  const a = -p0 + 3 * p1 - 3 * p2 + p3;
  const b = 2 * (p0 - 2 * p1 + p2);
  const c = p1 - p0;
  const roots: number[] = [];
  if (Math.abs(a) < 1e-12) {
    if (Math.abs(b) > 1e-12) roots.push(-c / b);
  } else {
    const disc = b * b - 4 * a * c;
    if (disc >= 0) {
      const s = Math.sqrt(disc);
      roots.push((-b + s) / (2 * a), (-b - s) / (2 * a));
    }
  }
  return roots.filter((t) => t > 0 && t < 1);
}

const at = (p0: number, p1: number, p2: number, p3: number, t: number) => {
  const u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
};

export class BoundsAccumulator {
  minX = Infinity;
  minY = Infinity;
  maxX = -Infinity;
  maxY = -Infinity;

  add(x: number, y: number): void {
    if (x < this.minX) this.minX = x;
    if (y < this.minY) this.minY = y;
    if (x > this.maxX) this.maxX = x;
    if (y > this.maxY) this.maxY = y;
  }

  addCubic(p0: Point, c1: Point, c2: Point, p3: Point): void {
    this.add(p0.x, p0.y);
    this.add(p3.x, p3.y);
    for (const t of extremaParameters(p0.x, c1.x, c2.x, p3.x)) this.add(at(p0.x, c1.x, c2.x, p3.x, t), at(p0.y, c1.y, c2.y, p3.y, t));
    for (const t of extremaParameters(p0.y, c1.y, c2.y, p3.y)) this.add(at(p0.x, c1.x, c2.x, p3.x, t), at(p0.y, c1.y, c2.y, p3.y, t));
  }

  get empty(): boolean {
    return this.minX > this.maxX;
  }

  rect(): Rect {
    return this.empty ? { x: 0, y: 0, width: 0, height: 0 } : { x: this.minX, y: this.minY, width: this.maxX - this.minX, height: this.maxY - this.minY };
  }
}
