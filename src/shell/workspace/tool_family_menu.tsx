import { useSyncExternalStore } from "react";
import { toolRecord } from "../../canvas/editor/tools/tool_table";
import { useTranslation } from "../i18n/use_translation";

// The pie menu of a tool family: a family key held past a tap opens the
// family's members round the pointer; releasing the key over a member picks
// it, releasing it anywhere else changes nothing.

export interface FamilyMenuState {
  readonly x: number;
  readonly y: number;
  readonly members: readonly string[];
}

const RADIUS = 72;
let state: FamilyMenuState | null = null;
const listeners = new Set<() => void>();
const emit = () => listeners.forEach((listener) => listener());

export function openFamilyMenu(next: FamilyMenuState): void {
  state = next;
  emit();
}

/** Closes the menu and answers the member under the client point, if any. */
export function closeFamilyMenu(clientX: number, clientY: number): string | null {
  if (!state) return null;
  const element = typeof document === "undefined" ? null : document.elementFromPoint(clientX, clientY);
  const picked = element?.closest?.("[data-family-member]")?.getAttribute("data-family-member") ?? null;
  state = null;
  emit();
  return picked;
}

export const isFamilyMenuOpen = () => state !== null;

/** Where each member sits: round the pointer, the first straight above it. */
export function memberPositions(count: number, x: number, y: number): Array<{ x: number; y: number }> {
  return Array.from({ length: count }, (_, i) => {
    const angle = -Math.PI / 2 + (2 * Math.PI * i) / count;
    return { x: x + RADIUS * Math.cos(angle), y: y + RADIUS * Math.sin(angle) };
  });
}

export function ToolFamilyMenu() {
  const { t } = useTranslation();
  const shown = useSyncExternalStore(
    (listener) => (listeners.add(listener), () => listeners.delete(listener)),
    () => state,
  );
  if (!shown) return null;
  const places = memberPositions(shown.members.length, shown.x, shown.y);
  return (
    <div className="tool-family-menu" role="menu" data-testid="tool-family-menu" aria-label={t("editor.tool.bar")}>
      {shown.members.map((id, i) => (
        <div key={id} role="menuitem" className="tool-family-member" data-family-member={id} data-testid={`family-member-${id}`} style={{ left: places[i]!.x, top: places[i]!.y }}>
          {t(toolRecord(id)?.label ?? id)}
        </div>
      ))}
    </div>
  );
}
