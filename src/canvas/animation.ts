import type { CanvasDocument } from "./nodes";
import { clamp, isFiniteNumber, isPlainRecord } from "./records";

// Keyframe tracks of nodes and the document timeline.

export const ANIMATABLE_PROPERTIES = ["x", "y", "width", "height", "rotation", "opacity"] as const;
export type AnimatableProperty = (typeof ANIMATABLE_PROPERTIES)[number];
const NAMED_EASINGS = ["linear", "hold", "ease-in", "ease-out", "ease-in-out"];

export interface Keyframe {
  time: number;
  value: number;
  easing: string;
}
export interface AnimationTrack {
  property: AnimatableProperty;
  keyframes: Keyframe[];
}
export interface Timeline {
  duration: number;
  fps: number;
  loop?: true;
}

const BEZIER = /^cubic-bezier\(\s*([^,]+),\s*([^,]+),\s*([^,]+),\s*([^,)]+)\)$/;

function bezierArgs(easing: string): [number, number, number, number] | null {
  const m = BEZIER.exec(easing.trim());
  if (!m) return null;
  const [x1, y1, x2, y2] = m.slice(1, 5).map(Number) as [number, number, number, number];
  if (![x1, y1, x2, y2].every(Number.isFinite)) return null;
  if (x1 < 0 || x1 > 1 || x2 < 0 || x2 > 1 || Math.abs(y1) > 2 || Math.abs(y2) > 2) return null;
  return [x1, y1, x2, y2];
}

export function normalizeEasing(easing: unknown): string {
  if (typeof easing !== "string") return "linear";
  if (NAMED_EASINGS.includes(easing)) return easing;
  return bezierArgs(easing) ? easing.trim() : "linear";
}

function clampValue(property: AnimatableProperty, value: number): number {
  if (property === "opacity") return clamp(value, 0, 1);
  if (property === "width" || property === "height") return Math.max(1, value);
  return value;
}

/** Tracks of the six properties, merged per property, one keyframe per time (the later wins), sorted. */
export function normalizeAnimations(tracks: unknown): AnimationTrack[] {
  if (!Array.isArray(tracks)) return [];
  const byProperty = new Map<AnimatableProperty, Map<number, Keyframe>>();
  for (const track of tracks) {
    if (!isPlainRecord(track) || !(ANIMATABLE_PROPERTIES as readonly unknown[]).includes(track.property)) continue;
    const property = track.property as AnimatableProperty;
    if (!Array.isArray(track.keyframes)) continue;
    const frames = byProperty.get(property) ?? new Map<number, Keyframe>();
    for (const k of track.keyframes) {
      if (!isPlainRecord(k) || !isFiniteNumber(k.time) || k.time < 0 || !isFiniteNumber(k.value)) continue;
      frames.set(k.time, { time: k.time, value: clampValue(property, k.value), easing: normalizeEasing(k.easing) });
    }
    byProperty.set(property, frames);
  }
  const out: AnimationTrack[] = [];
  for (const [property, frames] of byProperty) {
    if (frames.size === 0) continue;
    out.push({ property, keyframes: [...frames.values()].sort((a, b) => a.time - b.time) });
  }
  return out;
}

export function latestKeyframeTime(nodes: readonly Readonly<Record<string, unknown>>[]): number {
  let latest = 0;
  for (const node of nodes) {
    if (!Array.isArray(node.animations)) continue;
    for (const track of node.animations as AnimationTrack[]) {
      for (const k of track.keyframes ?? []) if (isFiniteNumber(k.time) && k.time > latest) latest = k.time;
    }
  }
  return latest;
}

export function normalizeTimeline(raw: unknown, nodes: readonly Readonly<Record<string, unknown>>[]): Timeline {
  const r = isPlainRecord(raw) ? raw : {};
  const duration = isFiniteNumber(r.duration) && r.duration > 0 ? r.duration : 5;
  const fps = isFiniteNumber(r.fps) && r.fps > 0 ? r.fps : 30;
  return { duration: Math.max(duration, latestKeyframeTime(nodes)), fps, ...(r.loop === true ? { loop: true as const } : {}) };
}

export function timelineOf(doc: CanvasDocument): Timeline {
  return normalizeTimeline(doc.timeline, doc.nodes);
}

export function easeProgress(t: number, easing: unknown): number {
  const p = clamp(isFiniteNumber(t) ? t : 0, 0, 1);
  const e = normalizeEasing(easing);
  switch (e) {
    case "hold": return 0;
    case "ease-in": return p * p;
    case "ease-out": return 1 - (1 - p) * (1 - p);
    case "ease-in-out": return p < 0.5 ? 2 * p * p : 1 - (-2 * p + 2) ** 2 / 2;
    case "linear": return p;
  }
  const [x1, y1, x2, y2] = bezierArgs(e)!;
  const bez = (a: number, b: number, s: number) => 3 * (1 - s) * (1 - s) * s * a + 3 * (1 - s) * s * s * b + s * s * s;
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 24; i++) {
    const mid = (lo + hi) / 2;
    if (bez(x1, x2, mid) < p) lo = mid;
    else hi = mid;
  }
  return bez(y1, y2, (lo + hi) / 2);
}

export function sampleTrack(track: AnimationTrack, time: number): number | null {
  const frames = track.keyframes;
  if (frames.length === 0) return null;
  const first = frames[0]!;
  if (time <= first.time) return first.value;
  for (let i = 1; i < frames.length; i++) {
    const b = frames[i]!;
    if (time > b.time) continue;
    if (time === b.time) return b.value;
    const a = frames[i - 1]!;
    const value = a.value + (b.value - a.value) * easeProgress((time - a.time) / (b.time - a.time), a.easing);
    return clampValue(track.property, value);
  }
  return frames[frames.length - 1]!.value;
}
