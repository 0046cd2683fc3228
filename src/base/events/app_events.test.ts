import { describe, expect, it, vi } from "vitest";
import { dispatchAppEvent, offAppEvent, onAppEvent } from "./app_events";

describe("application event bus", () => {
  it("delivers synchronously to every listener in registration order", () => {
    const calls: string[] = [];
    const offA = onAppEvent("qel:test-order", (d) => calls.push(`a:${String(d)}`));
    const offB = onAppEvent("qel:test-order", (d) => calls.push(`b:${String(d)}`));
    onAppEvent("qel:other", () => calls.push("other"));
    dispatchAppEvent("qel:test-order", 1);
    calls.push("after");
    expect(calls).toEqual(["a:1", "b:1", "after"]);
    offA();
    offB();
  });

  it("contains a throwing listener and keeps delivering", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const seen: unknown[] = [];
    const offA = onAppEvent("qel:test-throw", () => {
      throw new Error("boom");
    });
    const offB = onAppEvent("qel:test-throw", (d) => seen.push(d));
    dispatchAppEvent("qel:test-throw", { x: 1 });
    expect(seen).toEqual([{ x: 1 }]);
    expect(error).toHaveBeenCalledOnce();
    offA();
    offB();
    error.mockRestore();
  });

  it("stops delivering after unsubscribe, including removal during delivery", () => {
    const seen: string[] = [];
    const second = () => seen.push("second");
    const first = () => {
      seen.push("first");
      offAppEvent("qel:test-off", second);
    };
    onAppEvent("qel:test-off", first);
    onAppEvent("qel:test-off", second);
    dispatchAppEvent("qel:test-off");
    dispatchAppEvent("qel:test-off");
    expect(seen).toEqual(["first", "second", "first"]);
    offAppEvent("qel:test-off", first);
  });
});
