import type { CanvasNode } from "./nodes";
import { isFiniteNumber, isPlainRecord, type UnknownRecord } from "./records";

// Warp, perspective and pin controls of image nodes are stored as fractions
// of the node box. Files of the legacy version stored page coordinates.

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

const inUnit = (p: UnknownRecord) => [p.x, p.y].every((v) => isFiniteNumber(v) && v >= 0 && v <= 1);

function converter(node: Box, legacyPage: boolean) {
  const w = node.width === 0 ? 1 : node.width;
  const h = node.height === 0 ? 1 : node.height;
  return {
    x: (v: number) => (legacyPage ? (v - node.x) / w : v),
    y: (v: number) => (legacyPage ? (v - node.y) / h : v),
  };
}

const validPoint = (p: unknown): p is UnknownRecord => isPlainRecord(p) && isFiniteNumber(p.x) && isFiniteNumber(p.y);

/** The image warp fields in relative form; legacy page coordinates are converted. */
export function normalizeWarpControls(node: CanvasNode, legacy: boolean): CanvasNode {
  const out: UnknownRecord = { ...node };
  if (isPlainRecord(node.warpMesh)) {
    const mesh = node.warpMesh;
    const points = Array.isArray(mesh.points) ? mesh.points.filter(validPoint) : [];
    const c = converter(node, legacy && !points.every(inUnit));
    out.warpMesh = {
      ...mesh,
      cols: isFiniteNumber(mesh.cols) ? mesh.cols : 3,
      rows: isFiniteNumber(mesh.rows) ? mesh.rows : 3,
      points: points.map((p) => ({
        ...p,
        x: c.x(p.x as number),
        y: c.y(p.y as number),
        origU: isFiniteNumber(p.origU) ? c.x(p.origU) : c.x(p.x as number),
        origV: isFiniteNumber(p.origV) ? c.y(p.origV) : c.y(p.y as number),
      })),
    };
  }
  if (Array.isArray(node.perspectiveCorners) && node.perspectiveCorners.length === 4 && node.perspectiveCorners.every(validPoint)) {
    const corners = node.perspectiveCorners as UnknownRecord[];
    const c = converter(node, legacy && !corners.every(inUnit));
    out.perspectiveCorners = corners.map((p) => ({ ...p, x: c.x(p.x as number), y: c.y(p.y as number) }));
  }
  if (Array.isArray(node.puppetPins)) {
    out.puppetPins = node.puppetPins
      .filter((p): p is UnknownRecord => isPlainRecord(p) && typeof p.id === "string")
      .map((p) => {
        const x = isFiniteNumber(p.x) ? p.x : isFiniteNumber(p.restX) ? p.restX : 0;
        const y = isFiniteNumber(p.y) ? p.y : isFiniteNumber(p.restY) ? p.restY : 0;
        return { id: p.id, x, y, restX: isFiniteNumber(p.restX) ? p.restX : x, restY: isFiniteNumber(p.restY) ? p.restY : y };
      });
  }
  return out as CanvasNode;
}
