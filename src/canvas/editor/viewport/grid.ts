import type { Point } from "./camera";

// The layout grid of a page: rectangular, or an isometric lattice of points.
// The shell keeps snap to grid and the grid size in the user's settings and
// hands the grid to each page editor.

export type GridType = "rectangular" | "isometric";

export interface Grid {
  /** Boxes snap to the grid. */
  enabled: boolean;
  size: number;
  type: GridType;
  /** The grid is drawn. */
  visible: boolean;
}

export const GRID_TYPES: readonly GridType[] = ["rectangular", "isometric"];
export const DEFAULT_GRID_SIZE = 32;
export const DEFAULT_GRID: Readonly<Grid> = Object.freeze({ enabled: false, size: DEFAULT_GRID_SIZE, type: "rectangular", visible: false });

const isPositiveSize = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value) && value > 0;

/** A grid record from anything: missing or invalid fields take their defaults. */
export function normalizeGrid(value: unknown): Grid {
  const source = typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
  return {
    enabled: source.enabled === true,
    size: isPositiveSize(source.size) ? source.size : DEFAULT_GRID_SIZE,
    type: GRID_TYPES.find((type) => type === source.type) ?? "rectangular",
    visible: source.visible === true,
  };
}

/** Shows or hides the grid, keeping its size. */
export function toggleGridVisible(grid: Grid): Grid {
  const current = normalizeGrid(grid);
  return { ...current, visible: !current.visible };
}

/** The nearest multiple of `size`. */
export function nearestGridLine(value: number, size: number): number {
  return Math.round(value / size) * size;
}

/** Horizontal distance between points of one row of the isometric lattice. */
export function isometricColumnSpacing(size: number): number {
  return size * Math.sqrt(3);
}

/** Vertical distance between rows of the isometric lattice; every other row is offset by half a column. */
export function isometricRowSpacing(size: number): number {
  return size / 2;
}

/** The nearest point of the isometric lattice of `size`. */
export function nearestIsometricPoint(x: number, y: number, size: number): Point {
  const column = isometricColumnSpacing(size);
  const row = isometricRowSpacing(size);
  const middle = Math.round(y / row);
  let best: Point = { x, y };
  let bestDistance = Infinity;
  for (let r = middle - 1; r <= middle + 1; r++) {
    const offset = Math.abs(r) % 2 === 1 ? column / 2 : 0;
    const point = { x: Math.round((x - offset) / column) * column + offset, y: r * row };
    const distance = Math.hypot(point.x - x, point.y - y);
    if (distance < bestDistance) {
      best = point;
      bestDistance = distance;
    }
  }
  return best;
}
