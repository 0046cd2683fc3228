import { afterEach, describe, expect, it } from "vitest";
import { buildDiagnosticsReport } from "./diagnostics_report";
import { MAX_ERROR_RECORDS, clearErrorLog, errorRecords, recordError, subscribeToErrors } from "./error_log";
import { installGlobalErrorCapture } from "./error_capture";

afterEach(() => clearErrorLog());

describe("error log", () => {
  it("builds a sanitised record with name, source, code and stack", () => {
    const error = Object.assign(new TypeError("bad /home/ann/x?token=abc"), { code: "E_BAD" });
    const record = recordError(error, undefined, "unit");
    expect(record).toMatchObject({
      name: "TypeError",
      message: "bad /home/~user/x?token=[REDACTED]",
      source: "unit",
      code: "E_BAD",
    });
    expect(record?.stack).not.toContain("/home/ann");
    expect(Date.parse(record!.time)).not.toBeNaN();
  });

  it.each([
    ["plain object", { message: "m" }, "Error"],
    ["custom class", new (class DrawError extends Error {})("x"), "Error"],
    ["named class", Object.assign(new (class LoadFailure extends Error {})("x"), { name: "LoadFailure" }), "LoadFailure"],
    ["string", "just text", "Error"],
  ])("names a %s", (_kind, error, name) => {
    expect(recordError(error)?.name).toBe(name);
  });

  it("defaults the source to unknown and keeps quota details of quota errors only", () => {
    const quota = Object.assign(new Error("over"), { code: "insufficient_quota", quota: { limit: 10 } });
    expect(recordError(quota)).toMatchObject({ source: "unknown", quota: { limit: 10 } });
    expect(recordError(Object.assign(new Error("x"), { quota: { limit: 1 } }))?.quota).toBeUndefined();
  });

  it("keeps the newest 50: a 51st record drops the oldest", () => {
    for (let i = 0; i <= MAX_ERROR_RECORDS; i++) recordError(undefined, `error ${i}`);
    const records = errorRecords();
    expect(records).toHaveLength(50);
    expect(records[0]?.message).toBe("error 1");
    expect(records.at(-1)?.message).toBe("error 50");
    const report = JSON.parse(buildDiagnosticsReport({ app: { name: "QEL Dozaze" } }));
    expect(report.errors).toHaveLength(50);
  });

  it("never throws, even when a subscriber does", () => {
    const off = subscribeToErrors(() => {
      throw new Error("subscriber");
    });
    expect(() => recordError(new Error("x"))).not.toThrow();
    off();
  });
});

describe("diagnostics report", () => {
  it("lists its fields in order, records the given error first and sanitises caller records", () => {
    recordError(undefined, "earlier");
    const text = buildDiagnosticsReport({
      app: { name: "QEL Dozaze", endpoint: "http://127.0.0.1:1234/?token=zzz" },
      error: new Error("now"),
      source: "render-boundary",
    });
    expect(text).toContain('\n  "timestamp"');
    const report = JSON.parse(text);
    expect(Object.keys(report)).toEqual(["timestamp", "app", "capabilities", "errors", "breadcrumbs"]);
    expect(report.app).toEqual({ name: "QEL Dozaze", endpoint: "http://127.0.0.1:1234/?token=[REDACTED]" });
    expect(report.capabilities).toEqual({});
    expect(report.errors.map((e: { message: string; source: string }) => [e.message, e.source])).toEqual([
      ["earlier", "unknown"],
      ["now", "render-boundary"],
    ]);
  });

  it("answers {} when the report cannot be built", () => {
    const withFunction = { name: "x", callback: () => 1 };
    expect(buildDiagnosticsReport({ app: withFunction })).toBe("{}");
  });
});

describe("global error capture", () => {
  function fakeWindow() {
    const handlers = new Map<string, Array<(event: unknown) => void>>();
    return {
      addEventListener: (name: string, handler: (event: unknown) => void) =>
        handlers.set(name, [...(handlers.get(name) ?? []), handler]),
      fire: (name: string, event: unknown) => handlers.get(name)?.forEach((h) => h(event)),
      count: (name: string) => handlers.get(name)?.length ?? 0,
    };
  }

  it("records uncaught errors and rejections once, however often it is installed", () => {
    const target = fakeWindow();
    installGlobalErrorCapture(target as unknown as Window);
    installGlobalErrorCapture(target as unknown as Window);
    expect(target.count("error")).toBe(1);
    target.fire("error", { error: new Error("thrown"), message: "Uncaught Error: thrown" });
    target.fire("error", { message: "" });
    target.fire("unhandledrejection", { reason: "plain reason" });
    target.fire("unhandledrejection", { reason: undefined });
    expect(errorRecords().map((r) => [r.source, r.message])).toEqual([
      ["window.error", "thrown"],
      ["window.error", "window.error"],
      ["unhandledrejection", "plain reason"],
      ["unhandledrejection", "unhandledrejection"],
    ]);
  });
});
