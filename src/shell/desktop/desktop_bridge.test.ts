import { afterEach, describe, expect, it, vi } from "vitest";
import { createDesktopBridge, detectPlatform, installDesktopBridges, pollUpdateStatus } from "./desktop_bridge";

type HostCall = { command: string; args: Record<string, unknown> };

function fakeHost(answers: Record<string, unknown>) {
  const calls: HostCall[] = [];
  const host = {
    invoke: async (command: string, args: Record<string, unknown> = {}) => {
      calls.push({ command, args });
      if (!(command in answers)) throw `unknown command \`${command}\``;
      return answers[command];
    },
    readFileBytes: async () => new Uint8Array(),
    writeFileBytes: async () => null,
  };
  return { host, calls };
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("detectPlatform", () => {
  it.each([
    ["MacIntel", "Mozilla/5.0 (Macintosh)", "darwin"],
    ["Win32", "Mozilla/5.0 (Windows NT 10.0)", "win32"],
    ["Linux x86_64", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "linux"],
    ["", "", "linux"],
  ])("%s / %s → %s", (platform, agent, expected) => {
    expect(detectPlatform(platform, agent)).toBe(expected);
  });
});

describe("desktop bridge", () => {
  it("maps its members to host commands", async () => {
    const { host, calls } = fakeHost({
      take_pending_qel_files: ["/a.qel"],
      desktop_version: "1.1.0-beta.1",
      desktop_update_status: "idle",
      "plugin:window|is_maximized": true,
      "plugin:window|minimize": null,
    });
    vi.stubGlobal("window", { __QEL_HOST__: host });
    const bridge = createDesktopBridge("linux");
    expect(await bridge.takePendingQelFiles()).toEqual(["/a.qel"]);
    expect(await bridge.version()).toBe("1.1.0-beta.1");
    expect(await bridge.updates.status()).toEqual({ state: "idle" });
    expect(await bridge.windowControls.isMaximized()).toBe(true);
    await bridge.windowControls.minimize();
    expect(calls.map((c) => c.command)).toEqual([
      "take_pending_qel_files",
      "desktop_version",
      "desktop_update_status",
      "plugin:window|is_maximized",
      "plugin:window|minimize",
    ]);
    expect(bridge.windowControls.supported).toBe(true);
    expect(createDesktopBridge("darwin").windowControls.supported).toBe(false);
    await expect(bridge.updates.quitAndInstall()).rejects.toBe("unknown command `install_desktop_update`");
  });

  it("is installed only inside the host, and never replaces an existing one", () => {
    vi.stubGlobal("window", { navigator: { platform: "Linux", userAgent: "" } });
    installDesktopBridges(window);
    expect(window.qelDesktop).toBeUndefined();

    const { host } = fakeHost({});
    const existing = { marker: true } as unknown as Window["qelDesktop"];
    vi.stubGlobal("window", { __QEL_HOST__: host, navigator: { platform: "Linux", userAgent: "" }, qelDesktop: existing });
    installDesktopBridges(window);
    expect(window.qelDesktop).toBe(existing);

    vi.stubGlobal("window", { __QEL_HOST__: host, navigator: { platform: "Linux x86_64", userAgent: "X11" } });
    installDesktopBridges(window);
    expect(window.qelDesktop?.platform).toBe("linux");
  });
});

describe("local engine and CLI members", () => {
  it("map to the host's engine and detection commands", async () => {
    const status = { serving: false, mode: "stopped", endpoint: "http://127.0.0.1:1234", models: [] };
    const { host, calls } = fakeHost({
      local_engine_status: status,
      local_engine_ensure_running: { ...status, serving: true, mode: "reused" },
      local_engine_stop: status,
      pick_directory: "/data/models",
    });
    vi.stubGlobal("window", { __QEL_HOST__: host });
    const engine = createDesktopBridge("linux").localEngine;
    expect(await engine.status()).toEqual(status);
    expect((await engine.ensureRunning()).mode).toBe("reused");
    expect((await engine.start()).mode).toBe("reused");
    expect(await engine.stop()).toEqual(status);
    expect(await engine.chooseStorageDir()).toEqual({ ok: true, path: "/data/models", canceled: false });
    expect(calls.at(-1)).toEqual({ command: "pick_directory", args: { options: { prompt: "Choose QEL models directory" } } });

    const cancelled = fakeHost({ pick_directory: null });
    vi.stubGlobal("window", { __QEL_HOST__: cancelled.host });
    expect(await createDesktopBridge("linux").localEngine.chooseStorageDir()).toEqual({ ok: false, canceled: true });
  });

  it("normalises CLI records and asks for missing tools by their executable names", async () => {
    const calls: HostCall[] = [];
    const host = {
      invoke: async (command: string, args: Record<string, unknown> = {}) => {
        calls.push({ command, args });
        if (command === "cli_check_all") {
          return { ok: true, results: { codex: { installed: true, authenticated: false, path: "/bin/codex" }, claude: { available: true, version: "" } } };
        }
        if (args.cliId === "agy") return { id: "agy", installed: true, binPath: "/bin/agy", version: "agy 1" };
        if (args.cliId === "dsh") throw "no such tool";
        return { installed: false };
      },
      readFileBytes: async () => new Uint8Array(),
      writeFileBytes: async () => null,
    };
    vi.stubGlobal("window", { __QEL_HOST__: host });
    const all = await createDesktopBridge("linux").localCli.checkAll();
    expect(all.codex).toEqual({ id: "codex", installed: true, ready: false, status: "unauthenticated", authenticated: false, binPath: "/bin/codex", version: null });
    expect(all.claude).toEqual({ id: "claude", installed: true, ready: true, status: "ready", authenticated: true, binPath: null, version: null });
    expect(all.antigravity).toMatchObject({ id: "antigravity", installed: true, binPath: "/bin/agy", version: "agy 1" });
    expect(all["deepseek-harness"]).toMatchObject({ id: "deepseek-harness", installed: false, status: "not_installed" });
    expect(calls.map((c) => c.args.cliId ?? c.command)).toEqual(["cli_check_all", "antigravity", "agy", "dsh"]);
  });
});

describe("update status polling", () => {
  it("skips a tick while the previous read is running and ignores errors", async () => {
    vi.useFakeTimers();
    let reads = 0;
    let release: () => void = () => {};
    const read = vi.fn(() => {
      reads++;
      if (reads === 1) return new Promise<{ state: "idle" }>((resolve) => (release = () => resolve({ state: "idle" })));
      if (reads === 2) return Promise.reject(new Error("offline"));
      return Promise.resolve({ state: "downloaded" as const });
    });
    const seen: string[] = [];
    const stop = pollUpdateStatus(read, (s) => seen.push(s.state), 3000);
    await vi.advanceTimersByTimeAsync(3000);
    await vi.advanceTimersByTimeAsync(3000); // first read still running: skipped
    expect(read).toHaveBeenCalledTimes(1);
    release();
    await vi.advanceTimersByTimeAsync(3000); // rejects: ignored
    await vi.advanceTimersByTimeAsync(3000);
    expect(seen).toEqual(["idle", "downloaded"]);
    stop();
    await vi.advanceTimersByTimeAsync(9000);
    expect(read).toHaveBeenCalledTimes(3);
  });
});
