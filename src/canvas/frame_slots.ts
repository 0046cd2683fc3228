import type { CanvasNode } from "./nodes";

// Component names recommended for a frame or group: a list of non-empty
// trimmed names, stored as null when there are none.

export function normalizeSlot(value: unknown): string[] | null {
  const list = typeof value === "string" ? [value] : Array.isArray(value) ? value : [];
  const names: string[] = [];
  for (const item of list) {
    if (typeof item !== "string") continue;
    const name = item.trim();
    if (name !== "" && !names.includes(name)) names.push(name);
  }
  return names.length === 0 ? null : names;
}

export function addSlotName(node: CanvasNode, name: string): CanvasNode {
  const names = normalizeSlot(node.slot) ?? [];
  const trimmed = name.trim();
  if (trimmed === "" || names.includes(trimmed)) return node;
  return { ...node, slot: [...names, trimmed] };
}

export function removeSlotName(node: CanvasNode, name: string): CanvasNode {
  const names = normalizeSlot(node.slot) ?? [];
  if (!names.includes(name.trim())) return node;
  return { ...node, slot: normalizeSlot(names.filter((n) => n !== name.trim())) };
}
