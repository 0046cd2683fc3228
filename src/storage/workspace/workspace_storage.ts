// The application's workspace: the folder on disk in the desktop window,
// whose host has workspace commands, else the virtual workspace in the web
// view's database. The workspace settings, their first-run defaults and the
// event raised when they change.

import { isDesktopHost } from "../../base/host/host_bridge";
import { DesktopWorkspace } from "./desktop_workspace";
import { virtualWorkspace, type VirtualWorkspace } from "./virtual_workspace";

/** The workspace operations every driver offers. */
export type WorkspaceStorage = Pick<
  VirtualWorkspace,
  | "subscribe"
  | "scanFiles"
  | "readFileBytes"
  | "writeFileBytes"
  | "renameFile"
  | "moveToFolder"
  | "moveToTrash"
  | "restoreFromTrash"
  | "deletePermanently"
  | "emptyTrash"
  | "toggleStar"
  | "listFolders"
  | "dozazeFolder"
  | "deleteFolder"
> & { getConfig(): { type: string; path: string; isDefault: boolean; isConfigured: boolean } };

let chosen: WorkspaceStorage | null = null;

/** The workspace driver of this window, chosen once. */
export function workspaceStorage(): WorkspaceStorage {
  chosen ??= isDesktopHost() ? new DesktopWorkspace() : virtualWorkspace;
  return chosen;
}

/** Raised on the application's event bus whenever the workspace's configuration changes. */
export const WORKSPACE_CHANGED_EVENT = "qel:workspace-changed";

export const WORKSPACE_SETTING_KEYS = {
  type: "qel.workspace.type",
  path: "qel.workspace.path",
  name: "qel.workspace.name",
  lastScannedAt: "qel.workspace.lastScannedAt",
} as const;

export interface WorkspaceConfiguration {
  type: "hostdir" | "web-fsa" | "web-idb";
  path: string;
  name: string;
}

export interface WorkspaceSettings {
  get(key: string): unknown;
  set(key: string, value: unknown): void;
}

/** What a first run stores: the workspace folder with the host's workspace commands, else the virtual workspace. */
export function firstRunWorkspace(desktop: boolean): WorkspaceConfiguration {
  return desktop ? { type: "hostdir", path: "~/Documents/QEL/Projects", name: "QEL Projects" } : { type: "web-idb", path: "Virtual Workspace", name: "Virtual Workspace" };
}

/**
 * Stores the first-run workspace when none is configured (a stored type that
 * is not one of the three counts as none) and reports the configuration
 * through `announce`; a configured workspace is left alone and nothing is
 * announced. Answers the configuration stored, or null.
 */
export function applyFirstRunWorkspace(settings: WorkspaceSettings, desktop: boolean, now: number, announce: (detail: WorkspaceConfiguration) => void): WorkspaceConfiguration | null {
  const stored = settings.get(WORKSPACE_SETTING_KEYS.type);
  if (stored === "hostdir" || stored === "web-fsa" || stored === "web-idb") return null;
  const defaults = firstRunWorkspace(desktop);
  settings.set(WORKSPACE_SETTING_KEYS.path, defaults.path);
  settings.set(WORKSPACE_SETTING_KEYS.type, defaults.type);
  settings.set(WORKSPACE_SETTING_KEYS.name, defaults.name);
  settings.set(WORKSPACE_SETTING_KEYS.lastScannedAt, now);
  announce(defaults);
  return defaults;
}
