import { clampedNumber, isFiniteNumber, isPlainRecord, type UnknownRecord } from "./records";

// Settings of video clips and 3D model views, normalised on creation and load.

export interface VideoMedia {
  inPoint: number;
  outPoint: number | null;
  speed: number;
  volume: number;
  muted: boolean;
  loop: boolean;
}

export function normalizeVideoMedia(raw: unknown): VideoMedia & UnknownRecord {
  const r = isPlainRecord(raw) ? raw : {};
  return {
    ...r,
    inPoint: isFiniteNumber(r.inPoint) ? Math.max(0, r.inPoint) : 0,
    outPoint: isFiniteNumber(r.outPoint) ? Math.max(0, r.outPoint) : null,
    speed: clampedNumber(r.speed, 1, 1 / 16, 16),
    volume: clampedNumber(r.volume, 1, 0, 1),
    muted: r.muted === true,
    loop: r.loop !== false,
  };
}

export interface ModelSettings extends UnknownRecord {
  format: string;
  rotation: { x: number; y: number; z: number };
  scale: number;
  camera: { azimuth: number; elevation: number; distance: number; fov: number };
  color: string;
  metalness: number;
  roughness: number;
  exposure: number;
  environment: "studio" | "neutral";
  wireframe: boolean;
}

const finiteOr = (value: unknown, fallback: number) => (isFiniteNumber(value) ? value : fallback);
const nonBlank = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";

export function normalizeModel3d(raw: unknown): ModelSettings {
  const r = isPlainRecord(raw) ? raw : {};
  const rot = isPlainRecord(r.rotation) ? r.rotation : {};
  const cam = isPlainRecord(r.camera) ? r.camera : {};
  const model: ModelSettings = {
    format: nonBlank(r.format) ? r.format : "glb",
    rotation: { x: finiteOr(rot.x, 14), y: finiteOr(rot.y, -28), z: finiteOr(rot.z, 0) },
    scale: clampedNumber(r.scale, 1, 0.01, 100),
    camera: {
      azimuth: finiteOr(cam.azimuth, 32),
      elevation: clampedNumber(cam.elevation, 18, -89, 89),
      distance: clampedNumber(cam.distance, 3.3, 0.2, 100),
      fov: clampedNumber(cam.fov, 40, 10, 150),
    },
    color: typeof r.color === "string" && /^#[0-9a-fA-F]{6}$/.test(r.color) ? r.color : "#d4d4d8",
    metalness: clampedNumber(r.metalness, 0.12, 0, 1),
    roughness: clampedNumber(r.roughness, 0.68, 0, 1),
    exposure: clampedNumber(r.exposure, 1, 0, 10),
    environment: r.environment === "neutral" ? "neutral" : "studio",
    wireframe: r.wireframe === true,
  };
  if (Array.isArray(r.vertices)) model.vertices = r.vertices.filter(isFiniteNumber);
  if (Array.isArray(r.faces)) model.faces = r.faces.filter(isFiniteNumber).map((f) => Math.round(f));
  for (const key of ["mode", "modelSlot"] as const) if (typeof r[key] === "string") model[key] = r[key];
  for (const key of ["generator", "formaScript"] as const) if (nonBlank(r[key])) model[key] = r[key];
  return model;
}

/** Box of a video clip: default 320 × 180, at least 1 × 1. */
export function videoBox(width: unknown, height: unknown): { width: number; height: number } {
  return { width: Math.max(1, finiteOr(width, 320)), height: Math.max(1, finiteOr(height, 180)) };
}

/** Box of a 3D model view: default 360 × 360, at least 32 × 32. */
export function model3dBox(width: unknown, height: unknown): { width: number; height: number } {
  return { width: Math.max(32, finiteOr(width, 360)), height: Math.max(32, finiteOr(height, 360)) };
}
