// Rules of the root screen's layout: when the agent panel is present or
// visible, when a narrow window splits, and how its split moves.

export const AGENT_PANEL_WIDTH = 376;
export const NARROW_MAX_WIDTH = 768;
export const SPLIT_DEFAULT = 64;
export const SPLIT_MIN = 25;
export const SPLIT_MAX = 75;
/** Pointer travel beyond which a press on the split handle is a drag, not a tap. */
export const DRAG_THRESHOLD = 6;

export interface AgentPanelInputs {
  open: boolean;
  generating: boolean;
  intentPending: boolean;
  welcomeOpen: boolean;
  browserDrawerOpen: boolean;
  aiEnabled: boolean;
}

/** Present (mounted, so a run goes on) and visible (shown) are separate: a run continues while the panel is closed. */
export function agentPanelState(inputs: AgentPanelInputs): { present: boolean; visible: boolean } {
  const allowed = inputs.aiEnabled && !inputs.welcomeOpen && !inputs.browserDrawerOpen;
  const present = allowed && (inputs.open || inputs.generating || inputs.intentPending);
  return { present, visible: present && inputs.open };
}

export function isNarrow(width: number): boolean {
  return width <= NARROW_MAX_WIDTH;
}

export function splitsVertically(inputs: { narrow: boolean; aiEnabled: boolean; welcomeOpen: boolean; browserDrawerOpen: boolean }): boolean {
  return inputs.narrow && inputs.aiEnabled && !inputs.welcomeOpen && !inputs.browserDrawerOpen;
}

export function clampSplit(percent: number): number {
  if (!Number.isFinite(percent)) return SPLIT_DEFAULT;
  return Math.min(SPLIT_MAX, Math.max(SPLIT_MIN, percent));
}

/** Where a tap on the handle (no drag) moves the split. */
export function snapSplit(percent: number): number {
  if (percent >= 56 && percent <= 69) return 42;
  if (percent < 56) return 76;
  return SPLIT_DEFAULT;
}

export function isDrag(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) > DRAG_THRESHOLD;
}
