// `window.qelDesktop`: the object the rest of the page probes for desktop
// features. It exists only inside the desktop host, so every caller takes its
// browser fallback when a member is missing.
import { LocalEngineClient } from "../../agent/local_engine/engine_client";
import { checkAllClis, checkCliStatus, type CliRecord } from "./cli_records";
import { invoke, isDesktopHost } from "../../base/host/host_bridge";
import type { EngineStatusRecord } from "../../base/host/local_engine_status";
import { closeWindow, isWindowMaximized, minimizeWindow, toggleMaximizeWindow } from "./window_controls";

export type DesktopPlatform = "darwin" | "win32" | "linux";
export type UpdateState = "idle" | "available" | "downloaded" | "installing";

export type StorageDirChoice = { ok: true; path: string; canceled: false } | { ok: false; canceled: true };

export interface QelDesktop {
  platform: DesktopPlatform;
  isOrvan: true;
  takePendingQelFiles(): Promise<string[]>;
  version(): Promise<string>;
  getHardwareInfo(): Promise<unknown>;
  updates: {
    status(): Promise<{ state: UpdateState }>;
    quitAndInstall(): Promise<unknown>;
    onStatus(callback: (status: { state: UpdateState }) => void): () => void;
  };
  windowControls: {
    supported: boolean;
    minimize(): Promise<void>;
    toggleMaximize(): Promise<void>;
    isMaximized(): Promise<boolean>;
    close(): Promise<void>;
    onMaximizedChange(callback: (maximized: boolean) => void): () => void;
  };
  localEngine: {
    status(): Promise<EngineStatusRecord>;
    ensureRunning(): Promise<EngineStatusRecord>;
    start(): Promise<EngineStatusRecord>;
    stop(): Promise<EngineStatusRecord>;
    chooseStorageDir(): Promise<StorageDirChoice>;
    setStorageDir(folder: string): Promise<unknown>;
  };
  localCli: {
    checkAll(): Promise<Record<string, CliRecord>>;
    checkStatus(id: string): Promise<CliRecord>;
  };
}

declare global {
  interface Window {
    qelDesktop?: QelDesktop;
    hostdirAPI?: unknown;
  }
}

export const UPDATE_POLL_MS = 3000;

/** The platform from the browser's platform and user-agent strings. */
export function detectPlatform(platform: string, userAgent: string): DesktopPlatform {
  const text = `${platform} ${userAgent}`;
  if (/mac/i.test(text)) return "darwin";
  if (text.includes("Win")) return "win32";
  return "linux";
}

/**
 * Calls `callback` with the update state every `intervalMs`, skipping a tick
 * while the previous call is still running; errors are ignored. Returns the
 * function that stops it.
 */
export function pollUpdateStatus(
  read: () => Promise<{ state: UpdateState }>,
  callback: (status: { state: UpdateState }) => void,
  intervalMs = UPDATE_POLL_MS,
): () => void {
  let busy = false;
  let stopped = false;
  const tick = async () => {
    if (busy || stopped) return;
    busy = true;
    try {
      const status = await read();
      if (!stopped) callback(status);
    } catch {
      // The next tick tries again.
    } finally {
      busy = false;
    }
  };
  const timer = setInterval(() => void tick(), intervalMs);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}

export const DESKTOP_CLIENT_ID = "orvan-desktop";

/**
 * The engine as the desktop bridge reaches it: its own handshake (after
 * making sure the engine runs), a token renewed once on a 401, and a failed
 * handshake reported with the engine's reason.
 */
export function desktopEngineClient(endpoint?: string): LocalEngineClient {
  return new LocalEngineClient({
    endpoint,
    clientId: DESKTOP_CLIENT_ID,
    beforeHandshake: () => invoke("local_engine_ensure_running"),
    handshakeFailure: "local_engine_handshake_failed",
  });
}

export function createDesktopBridge(platform: DesktopPlatform): QelDesktop {
  const status = async () => ({ state: await invoke<UpdateState>("desktop_update_status") });
  const ensureRunning = () => invoke<EngineStatusRecord>("local_engine_ensure_running");
  const engine = desktopEngineClient();
  return {
    platform,
    isOrvan: true,
    takePendingQelFiles: () => invoke<string[]>("take_pending_qel_files"),
    version: () => invoke<string>("desktop_version"),
    getHardwareInfo: () => invoke("get_hardware_info"),
    updates: {
      status,
      quitAndInstall: () => invoke("install_desktop_update"),
      onStatus: (callback) => pollUpdateStatus(status, callback),
    },
    windowControls: {
      supported: platform === "linux",
      minimize: minimizeWindow,
      toggleMaximize: toggleMaximizeWindow,
      isMaximized: isWindowMaximized,
      close: closeWindow,
      // The window reports no maximise changes to the page.
      onMaximizedChange: () => () => {},
    },
    localEngine: {
      status: () => invoke<EngineStatusRecord>("local_engine_status"),
      ensureRunning,
      start: ensureRunning,
      stop: () => invoke<EngineStatusRecord>("local_engine_stop"),
      chooseStorageDir: async () => {
        const path = await invoke<string | null>("pick_directory", { options: { prompt: "Choose QEL models directory" } });
        return path ? { ok: true, path, canceled: false } : { ok: false, canceled: true };
      },
      // Changing where models live is authorised like every other engine change.
      setStorageDir: (folder) => engine.setModelsFolder(folder),
    },
    localCli: {
      checkAll: checkAllClis,
      checkStatus: checkCliStatus,
    },
  };
}

/** Start-up step 1: install `qelDesktop` when the page runs inside the desktop host. */
export function installDesktopBridges(target: Window = window): void {
  if (!isDesktopHost()) return;
  if (target.qelDesktop && target.hostdirAPI) return;
  if (!target.qelDesktop) {
    target.qelDesktop = createDesktopBridge(detectPlatform(target.navigator.platform, target.navigator.userAgent));
  }
}
