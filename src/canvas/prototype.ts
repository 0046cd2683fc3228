import type { CanvasDocument, CanvasNode } from "./nodes";
import { isFrameNode } from "./queries";
import { clamp, isFiniteNumber, isPlainRecord, newId, type UnknownRecord } from "./records";

// Prototype records: a start frame and clickable interactions.

export const MAX_INTERACTIONS = 200;
const TRIGGERS = ["click", "whilePress"];
const ACTIONS = ["navigate", "back", "overlay", "closeOverlay", "openLink"];
const TRANSITIONS = ["instant", "dissolve", "move-left", "move-right", "move-up", "move-down"];
const EASINGS = ["ease-out", "ease-in-out", "linear"];

export interface Interaction {
  id: string;
  sourceId: string;
  trigger: string;
  action: string;
  targetId?: string;
  url?: string;
  transition: string;
  easing: string;
  duration: number;
}
export interface Prototype {
  startFrameId?: string;
  interactions: Interaction[];
}

/** A frame for prototypes: `isFrame`, kind "frame" or a frame container. */
export function isPrototypeFrame(node: CanvasNode | undefined): boolean {
  return !!node && (node.isFrame === true || (node.kind as string) === "frame" || node.containerType === "frame" || isFrameNode(node));
}

const pick = (values: string[], value: unknown, fallback: string) => (values.includes(value as string) ? (value as string) : fallback);

export function normalizeInteraction(raw: unknown, doc: Pick<CanvasDocument, "nodes"> | null = null): Interaction | null {
  if (!isPlainRecord(raw) || typeof raw.sourceId !== "string") return null;
  const ids = doc ? new Set(doc.nodes.map((n) => n.id)) : null;
  if (ids && !ids.has(raw.sourceId)) return null;
  const action = pick(ACTIONS, raw.action, "navigate");
  const out: Interaction = {
    id: typeof raw.id === "string" && raw.id !== "" ? raw.id : newId(),
    sourceId: raw.sourceId,
    trigger: pick(TRIGGERS, raw.trigger, "click"),
    action,
    transition: pick(TRANSITIONS, raw.transition, "instant"),
    easing: pick(EASINGS, raw.easing, "ease-out"),
    duration: isFiniteNumber(raw.duration) ? clamp(Math.round(raw.duration), 0, 2000) : 300,
  };
  if (typeof raw.targetId === "string" && raw.targetId !== "") {
    if (ids && !ids.has(raw.targetId)) return null;
    out.targetId = raw.targetId;
  }
  if ((action === "navigate" || action === "overlay") && out.targetId === undefined) return null;
  if (action === "openLink") out.url = typeof raw.url === "string" ? raw.url.trim().slice(0, 2048) : "";
  return out;
}

export function normalizePrototype(raw: unknown, doc: Pick<CanvasDocument, "nodes"> | null = null): Prototype {
  const r: UnknownRecord = isPlainRecord(raw) ? raw : {};
  const interactions: Interaction[] = [];
  for (const entry of Array.isArray(r.interactions) ? r.interactions : []) {
    if (interactions.length >= MAX_INTERACTIONS) break;
    const interaction = normalizeInteraction(entry, doc);
    if (interaction) interactions.push(interaction);
  }
  const out: Prototype = { interactions };
  if (typeof r.startFrameId === "string") {
    const frame = doc ? doc.nodes.find((n) => n.id === r.startFrameId) : undefined;
    if (!doc || isPrototypeFrame(frame)) out.startFrameId = r.startFrameId;
  }
  return out;
}
