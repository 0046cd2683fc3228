import { afterEach, describe, expect, it } from "vitest";
import { onAppEvent } from "../../base/events/app_events";
import { HOST_OPEN_FILES_EVENT } from "../project_opener";
import { HOST_BEFORE_CLOSE_EVENT, relayHostEvents, type HostBeforeCloseDetail } from "./host_events";

const undo: Array<() => void> = [];
afterEach(() => undo.splice(0).forEach((off) => off()));

function listen(name: string): unknown[] {
  const seen: unknown[] = [];
  undo.push(onAppEvent(name, (detail) => seen.push(detail)));
  return seen;
}

describe("relayHostEvents", () => {
  it.each([
    [HOST_OPEN_FILES_EVENT, { files: ["/home/u/a.qel", "/home/u/b.qel"] }],
    [HOST_BEFORE_CLOSE_EVENT, { waitUntil: () => undefined }],
  ])("passes the host's %s with its detail to the application bus", (name, detail) => {
    const target = new EventTarget();
    const seen = listen(name);
    undo.push(relayHostEvents(target));
    target.dispatchEvent(new CustomEvent(name, { detail }));
    expect(seen).toEqual([detail]);
  });

  it("lets a listener hold the close through the detail the host made", async () => {
    const target = new EventTarget();
    undo.push(relayHostEvents(target));
    const order: string[] = [];
    undo.push(
      onAppEvent(HOST_BEFORE_CLOSE_EVENT, (detail) => {
        (detail as HostBeforeCloseDetail).waitUntil(Promise.resolve().then(() => order.push("flushed")));
      }),
    );
    const waits: Promise<unknown>[] = [];
    target.dispatchEvent(new CustomEvent(HOST_BEFORE_CLOSE_EVENT, { detail: { waitUntil: (work: Promise<unknown>) => waits.push(work) } }));
    expect(waits).toHaveLength(1);
    await Promise.all(waits);
    order.push("closed");
    expect(order).toEqual(["flushed", "closed"]);
  });

  it("relays nothing once undone, and nothing it was not made for", () => {
    const target = new EventTarget();
    const opened = listen(HOST_OPEN_FILES_EVENT);
    const other = listen("qel:file-save");
    const off = relayHostEvents(target);
    target.dispatchEvent(new CustomEvent("qel:file-save", { detail: {} }));
    off();
    target.dispatchEvent(new CustomEvent(HOST_OPEN_FILES_EVENT, { detail: { files: [] } }));
    expect(opened).toEqual([]);
    expect(other).toEqual([]);
  });
});
