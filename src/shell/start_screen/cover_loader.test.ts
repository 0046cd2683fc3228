import { describe, expect, it } from "vitest";
import { COVER_JOBS_AT_ONCE, loadCover } from "./cover_loader";

describe("cover loading", () => {
  it("reads at most two covers at a time, in order, and remembers each", async () => {
    let running = 0;
    let most = 0;
    const order: string[] = [];
    const release: (() => void)[] = [];
    const read = (key: string) =>
      new Promise<string | null>((resolve) => {
        running += 1;
        most = Math.max(most, running);
        order.push(key);
        release.push(() => {
          running -= 1;
          resolve(`data:image/png;base64,${key}`);
        });
      });
    const keys = ["/a.qel", "/b.qel", "/c.qel", "/d.qel", "/e.qel"];
    const loads = keys.map((key) => loadCover(key, 1, read));
    while (release.length > 0 || order.length < keys.length) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      release.shift()?.();
    }
    expect(await Promise.all(loads)).toEqual(keys.map((key) => `data:image/png;base64,${key}`));
    expect(most).toBe(COVER_JOBS_AT_ONCE);
    expect(order).toEqual(keys);
    // Remembered: no second read for the same version; a new version reads again.
    const reads: string[] = [];
    const counting = async (key: string) => (reads.push(key), null);
    expect(await loadCover("/a.qel", 1, counting)).toBe("data:image/png;base64,/a.qel");
    expect(await loadCover("/a.qel", 2, counting)).toBeNull();
    expect(reads).toEqual(["/a.qel"]);
  });
});
