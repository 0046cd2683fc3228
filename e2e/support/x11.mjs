import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { pollUntil } from "./poll.mjs";

const run = promisify(execFile);

/** Waits for a visible window whose title contains `title`; resolves with its id. */
export async function waitForWindow(display, title, timeoutMs = 20000) {
  const windowId = async () => {
    try {
      const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", title], { env: { ...process.env, DISPLAY: display } });
      return stdout.trim().split("\n").filter(Boolean).pop() ?? null;
    } catch {
      // xdotool exits 1 while nothing matches
      return null;
    }
  };
  return pollUntil(windowId, (id) => id !== null, { what: `a window titled "${title}"`, timeoutMs, intervalMs: 100 });
}

/** Focuses the window and presses a key there, as a person at the keyboard would. */
export async function pressKey(display, windowId, key) {
  const env = { ...process.env, DISPLAY: display };
  const focused = async () => (await run("xdotool", ["getwindowfocus"], { env })).stdout.trim();
  await run("xdotool", ["windowfocus", "--sync", windowId], { env });
  await pollUntil(focused, (id) => id === windowId, { what: `window ${windowId} to have the keyboard focus` });
  await run("xdotool", ["key", "--clearmodifiers", key], { env });
}
