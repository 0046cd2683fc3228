import { describe, expect, it, vi } from "vitest";
import { createPendingFileLoop } from "./pending_files";

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe("pending file loop", () => {
  it("takes until the host's list is empty and opens each entry in order", async () => {
    const lists = [["/a.qel", "/b.qel"], ["/c.qel"], []];
    const opened: string[] = [];
    const loop = createPendingFileLoop({
      take: async () => lists.shift() ?? [],
      open: async (path) => (opened.push(path), true),
      onOpenFailed: () => {},
    });
    await loop.request();
    expect(opened).toEqual(["/a.qel", "/b.qel", "/c.qel"]);
    expect(lists).toEqual([]);
  });

  it("two requests during one loop cause exactly one extra take", async () => {
    const gate = deferred<boolean>();
    let takes = 0;
    const lists = [["/slow.qel"]];
    const loop = createPendingFileLoop({
      take: async () => (takes++, lists.shift() ?? []),
      open: () => gate.promise,
      onOpenFailed: () => {},
    });
    const first = loop.request();
    await Promise.resolve();
    const second = loop.request();
    const third = loop.request();
    gate.resolve(true);
    await Promise.all([first, second, third]);
    // One take with the file, one that finds the list empty, one more for the requests.
    expect(takes).toBe(3);
  });

  it("reports files that fail to open and carries on", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const failed: string[] = [];
    const lists = [["/bad.qel", "/throws.qel", "/good.qel"]];
    const opened: string[] = [];
    const loop = createPendingFileLoop({
      take: async () => lists.shift() ?? [],
      open: async (path) => {
        if (path === "/throws.qel") throw new Error("corrupt");
        opened.push(path);
        return path === "/good.qel";
      },
      onOpenFailed: (path) => failed.push(path),
    });
    await loop.request();
    expect(failed).toEqual(["/bad.qel", "/throws.qel"]);
    expect(opened).toEqual(["/bad.qel", "/good.qel"]);
    expect(error.mock.calls.every(([prefix]) => prefix === "Failed to open QEL document from the desktop")).toBe(true);
    error.mockRestore();
  });

  it("logs a failure to take the list and stops after stop()", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const loop = createPendingFileLoop({
      take: async () => {
        throw "lock is poisoned";
      },
      open: async () => true,
      onOpenFailed: () => {},
    });
    await loop.request();
    expect(error).toHaveBeenCalledWith("Failed to receive QEL documents from the desktop", "lock is poisoned");
    loop.stop();
    const take = vi.fn(async () => ["/x.qel"]);
    const stopped = createPendingFileLoop({ take, open: async () => true, onOpenFailed: () => {} });
    stopped.stop();
    await stopped.request();
    expect(take).not.toHaveBeenCalled();
    error.mockRestore();
  });
});
