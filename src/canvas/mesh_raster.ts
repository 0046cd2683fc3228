import { LruCache } from "./lru_cache";
import type { MeshPoint } from "./mesh_gradient";
import { clamp } from "./records";

// Mesh gradients are drawn from a small square raster scaled to the box; the
// rasters are cached because re-painting every glow each frame is costly.

export const MESH_RASTER_SIZE = 256;
export const MESH_RASTER_CACHE_SIZE = 32;

/** The drawing surface a raster is painted on (an OffscreenCanvas or canvas element in the UI). */
export interface MeshSurface {
  getContext(kind: "2d"): MeshContext | null;
}
export interface MeshGradientLike {
  addColorStop(offset: number, color: string): void;
}
export interface MeshContext {
  fillStyle: unknown;
  globalAlpha: number;
  fillRect(x: number, y: number, width: number, height: number): void;
  createRadialGradient(x0: number, y0: number, r0: number, x1: number, y1: number, r1: number): MeshGradientLike | null;
}

const cache = new LruCache<string, MeshSurface>(MESH_RASTER_CACHE_SIZE);

function rgba(hex: string, alpha: number): string {
  const m = /^#?([0-9a-fA-F]{6})/.exec(hex.trim());
  const value = m ? Number.parseInt(m[1]!, 16) : 0;
  return `rgba(${(value >> 16) & 255}, ${(value >> 8) & 255}, ${value & 255}, ${alpha})`;
}

/**
 * The 256 × 256 raster of a mesh gradient: the first point's colour, then one
 * radial glow per point at its opacity; the paint opacity is applied last.
 */
export function meshRaster(points: readonly MeshPoint[], blur: number, opacity: number, makeSurface: (width: number, height: number) => MeshSurface): MeshSurface {
  if (!Array.isArray(points) || points.length < 2) throw new Error("Invalid mesh gradient points");
  const alpha = clamp(Number.isFinite(opacity) ? opacity : 1, 0, 1);
  const key = `${JSON.stringify(points)}|${blur}|${alpha}`;
  const cached = cache.get(key);
  if (cached) return cached;
  const size = MESH_RASTER_SIZE;
  const surface = makeSurface(size, size);
  const ctx = surface.getContext("2d");
  if (!ctx) throw new Error("Mesh gradient pattern could not be created");
  const radius = (Math.round(blur * 1.5) * size) / 100;
  ctx.globalAlpha = alpha;
  ctx.fillStyle = rgba(points[0]!.color, 1);
  ctx.fillRect(0, 0, size, size);
  for (const p of points) {
    const cx = (p.x / 100) * size;
    const cy = (p.y / 100) * size;
    const gradient = ctx.createRadialGradient(cx, cy, 0, cx, cy, radius);
    if (!gradient) throw new Error("Mesh gradient pattern could not be created");
    const a = clamp(p.opacity / 100, 0, 1);
    gradient.addColorStop(0, rgba(p.color, a));
    gradient.addColorStop(1, rgba(p.color, 0));
    ctx.fillStyle = gradient;
    ctx.fillRect(0, 0, size, size);
  }
  cache.set(key, surface);
  return surface;
}

export function clearMeshRasterCache(): void {
  cache.clear();
}
