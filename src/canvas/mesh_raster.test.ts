import { beforeEach, describe, expect, it } from "vitest";

import { MESH_PRESETS } from "./mesh_gradient";
import { clearMeshRasterCache, meshRaster, MESH_RASTER_CACHE_SIZE, type MeshContext, type MeshSurface } from "./mesh_raster";

// A surface that records what is painted on it.
function recordingSurface(log: unknown[], failGradient = false): MeshSurface {
  const ctx: MeshContext = {
    fillStyle: null,
    globalAlpha: 1,
    fillRect: (...args) => log.push(["fillRect", ctx.fillStyle, ctx.globalAlpha, ...args]),
    createRadialGradient: (...args) => {
      if (failGradient) return null;
      const stops: unknown[] = [];
      log.push(["radial", ...args, stops]);
      return { addColorStop: (offset, color) => stops.push([offset, color]) };
    },
  };
  return { getContext: () => ctx };
}

describe("mesh rasters", () => {
  beforeEach(() => clearMeshRasterCache());

  it("fills with the first colour, then paints one glow per point at its opacity under the paint opacity", () => {
    const log: unknown[] = [];
    const points = MESH_PRESETS.aurora.map((p) => ({ ...p }));
    meshRaster(points, 40, 0.5, () => recordingSurface(log));
    expect(log[0]).toEqual(["fillRect", "rgba(0, 242, 254, 1)", 0.5, 0, 0, 256, 256]);
    // Radius round(40 × 1.5) = 60 % of the 256-pixel raster, centred on the point.
    expect(log[1]).toEqual(["radial", 38.4, 51.2, 0, 38.4, 51.2, 153.6, [[0, "rgba(0, 242, 254, 0.9)"], [1, "rgba(0, 242, 254, 0)"]]]);
    expect(log.filter((entry) => (entry as unknown[])[0] === "radial")).toHaveLength(4);
  });

  it("reuses a raster for the same points, blur and opacity and keeps at most 32", () => {
    const points = MESH_PRESETS.neon.map((p) => ({ ...p }));
    let made = 0;
    const make = () => {
      made++;
      return recordingSurface([]);
    };
    const first = meshRaster(points, 45, 1, make);
    expect(meshRaster(points, 45, 1, make)).toBe(first);
    for (let i = 0; i < MESH_RASTER_CACHE_SIZE; i++) meshRaster(points, 10 + i, 1, make);
    expect(meshRaster(points, 45, 1, make)).not.toBe(first);
    expect(made).toBe(MESH_RASTER_CACHE_SIZE + 2);
  });

  it.each([
    ["fewer than two points", [MESH_PRESETS.ocean[0]!], () => recordingSurface([]), "Invalid mesh gradient points"],
    ["no drawing context", MESH_PRESETS.ocean, () => ({ getContext: () => null }), "Mesh gradient pattern could not be created"],
    ["no gradient", MESH_PRESETS.ocean, () => recordingSurface([], true), "Mesh gradient pattern could not be created"],
  ])("fails for %s", (_label, points, make, message) => {
    expect(() => meshRaster(points, 45, 1, make)).toThrow(message);
  });
});
