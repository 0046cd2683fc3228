// The page draws its own title bar because the host window has no system
// decorations; these wrappers are the only way it moves, sizes or closes that
// window. In browser mode the browser owns its window, so they do nothing.

import { invoke, isDesktopHost } from "../../base/host/host_bridge";

export const WINDOW_COMMANDS = {
  minimize: "plugin:window|minimize",
  toggleMaximize: "plugin:window|toggle_maximize",
  isMaximized: "plugin:window|is_maximized",
  close: "plugin:window|close",
  startDragging: "plugin:window|start_dragging",
} as const;

async function invokeInHost(command: string): Promise<unknown> {
  if (!isDesktopHost()) return undefined;
  return invoke(command);
}

export async function minimizeWindow(): Promise<void> {
  await invokeInHost(WINDOW_COMMANDS.minimize);
}

export async function toggleMaximizeWindow(): Promise<void> {
  await invokeInHost(WINDOW_COMMANDS.toggleMaximize);
}

/** Whether the host window fills the work area; always false in browser mode. */
export async function isWindowMaximized(): Promise<boolean> {
  return (await invokeInHost(WINDOW_COMMANDS.isMaximized)) === true;
}

export async function closeWindow(): Promise<void> {
  await invokeInHost(WINDOW_COMMANDS.close);
}

/** Hands the pointer to the window manager; only valid while the primary button is down. */
export async function startWindowDragging(): Promise<void> {
  await invokeInHost(WINDOW_COMMANDS.startDragging);
}

export interface DragRegionPress {
  /** `MouseEvent.button`: 0 is the primary button. */
  button: number;
  /** `MouseEvent.detail`: the click count of this press. */
  detail: number;
  /** The press landed on a button or other control inside the region. */
  onControl: boolean;
}

export type DragRegionAction = "start-dragging" | "toggle-maximize" | "none";

/**
 * Decides what a mousedown on the drag region does. The second press of a
 * double-click toggles maximise here rather than on `dblclick`, because once the
 * first press has started a window-manager drag the page may never see the
 * release that a `dblclick` needs.
 */
export function dragRegionAction(press: DragRegionPress): DragRegionAction {
  if (press.button !== 0 || press.onControl) return "none";
  if (press.detail === 2) return "toggle-maximize";
  if (press.detail <= 1) return "start-dragging";
  return "none";
}
