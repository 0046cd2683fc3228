import { afterAll, afterEach, describe, expect, it, vi } from "vitest";
import { APP_VERSION } from "../app_version";
import { setLocale } from "../i18n/i18n";
import {
  licenseDocumentsState,
  licenseDocumentsStatusText,
  loadLicenseDocuments,
  resolveAboutInfo,
  type FetchText,
} from "./about_info";

type HostAnswer = { value: unknown } | { error: string };

/** Installs a fake host bridge that records the commands asked of it. */
function installRecordingHost(answers: Record<string, HostAnswer>): string[] {
  const commands: string[] = [];
  vi.stubGlobal("window", {
    __QEL_HOST__: {
      invoke: async (command: string) => {
        commands.push(command);
        const answer = answers[command];
        if (!answer) throw new Error(`unknown command ${command}`);
        if ("error" in answer) throw new Error(answer.error);
        return answer.value;
      },
      readFileBytes: async () => new Uint8Array(),
      writeFileBytes: async () => null,
    },
  });
  return commands;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("resolveAboutInfo", () => {
  it("reports what the host says, not the page's own constants", async () => {
    const commands = installRecordingHost({
      desktop_version: { value: "9.8.7" },
      desktop_platform: { value: "linux" },
    });
    await expect(resolveAboutInfo()).resolves.toEqual({ version: "9.8.7", platform: "linux" });
    expect([...commands].sort()).toEqual(["desktop_platform", "desktop_version"]);
  });

  it.each<[string, Record<string, HostAnswer>, { version: string; platform: string }]>([
    [
      "a failing version command falls back to the page's version",
      { desktop_version: { error: "boom" }, desktop_platform: { value: "linux" } },
      { version: APP_VERSION, platform: "linux" },
    ],
    [
      "a failing platform command is reported as unknown, never as browser",
      { desktop_version: { value: "9.8.7" }, desktop_platform: { error: "boom" } },
      { version: "9.8.7", platform: "unknown" },
    ],
    [
      "answers that are not strings are not shown",
      { desktop_version: { value: 42 }, desktop_platform: { value: null } },
      { version: APP_VERSION, platform: "unknown" },
    ],
    [
      "blank answers are not shown",
      { desktop_version: { value: "  " }, desktop_platform: { value: "" } },
      { version: APP_VERSION, platform: "unknown" },
    ],
  ])("inside the host, %s", async (_case, answers, expected) => {
    installRecordingHost(answers);
    await expect(resolveAboutInfo()).resolves.toEqual(expected);
  });

  it.each([
    ["a page with no host bridge", {}],
    ["no window at all", undefined],
  ])("in browser mode (%s) reports the page's version and platform browser", async (_case, windowValue) => {
    vi.stubGlobal("window", windowValue);
    await expect(resolveAboutInfo()).resolves.toEqual({ version: APP_VERSION, platform: "browser" });
  });
});

interface FakeServer {
  fetchText: FetchText;
  requested: string[];
  signals: Array<AbortSignal | undefined>;
}

/**
 * Serves each path from a table; a missing path answers 404 (or, with `fallbackPage`,
 * the app's own HTML page as a development server does), an Error entry fails the request.
 */
function fakeServer(files: Record<string, string | Error>, fallbackPage = false): FakeServer {
  const requested: string[] = [];
  const signals: Array<AbortSignal | undefined> = [];
  const fetchText: FetchText = async (path, init) => {
    requested.push(path);
    signals.push(init.signal);
    const file = files[path];
    if (file instanceof Error) throw file;
    if (file === undefined) {
      return fallbackPage
        ? new Response("<!doctype html><div id=root></div>", { status: 200, headers: { "content-type": "text/html" } })
        : new Response("not found", { status: 404 });
    }
    return new Response(file, { status: 200, headers: { "content-type": "text/plain; charset=utf-8" } });
  };
  return { fetchText, requested, signals };
}

const ALL_DOCUMENTS = {
  "/LICENSE": "License text\nline two",
  "/EULA.md": "# End user license\n\nTerms.",
  "/THIRD_PARTY_NOTICES.json": '[{"name":"react","license":"MIT"}]',
};

function withoutPath(path: string): Record<string, string> {
  return Object.fromEntries(Object.entries(ALL_DOCUMENTS).filter(([served]) => served !== path));
}

describe("loadLicenseDocuments", () => {
  it("fetches the three documents in order and keeps their titles", async () => {
    const server = fakeServer(ALL_DOCUMENTS);
    const documents = await loadLicenseDocuments(server.fetchText);
    expect(server.requested).toEqual(["/LICENSE", "/EULA.md", "/THIRD_PARTY_NOTICES.json"]);
    expect(documents.map((document) => document.title)).toEqual(["LICENSE", "EULA.md", "THIRD_PARTY_NOTICES.json"]);
    expect(documents[0]?.text).toBe("License text\nline two");
    expect(documents[1]?.text).toBe("# End user license\n\nTerms.");
  });

  it("re-indents the JSON notices for reading", async () => {
    const documents = await loadLicenseDocuments(fakeServer(ALL_DOCUMENTS).fetchText);
    expect(documents[2]?.text).toBe('[\n  {\n    "name": "react",\n    "license": "MIT"\n  }\n]');
  });

  it("shows notices that are not valid JSON as served rather than failing", async () => {
    const server = fakeServer({ ...ALL_DOCUMENTS, "/THIRD_PARTY_NOTICES.json": "{not json" });
    const documents = await loadLicenseDocuments(server.fetchText);
    expect(documents[2]?.text).toBe("{not json");
  });

  it("hands the cancel signal to every request", async () => {
    const server = fakeServer(ALL_DOCUMENTS);
    const abort = new AbortController();
    await loadLicenseDocuments(server.fetchText, abort.signal);
    expect(server.signals).toEqual([abort.signal, abort.signal, abort.signal]);
  });

  it.each<[string, Record<string, string | Error>, boolean]>([
    ["LICENSE is missing", withoutPath("/LICENSE"), false],
    ["EULA.md is missing", withoutPath("/EULA.md"), false],
    ["the notices request fails", { ...ALL_DOCUMENTS, "/THIRD_PARTY_NOTICES.json": new Error("network down") }, false],
    ["a missing LICENSE is answered with the app's page", withoutPath("/LICENSE"), true],
  ])("rejects when %s", async (_case, files, fallbackPage) => {
    await expect(loadLicenseDocuments(fakeServer(files, fallbackPage).fetchText)).rejects.toThrow();
  });
});

describe("license documents state", () => {
  it("is loaded with every document when all three arrive", async () => {
    const state = await licenseDocumentsState(fakeServer(ALL_DOCUMENTS).fetchText);
    expect(state.status).toBe("loaded");
    expect(state.status === "loaded" && state.documents.length).toBe(3);
    expect(licenseDocumentsStatusText(state)).toBeNull();
  });

  it("fails as a whole when any one document is missing", async () => {
    const state = await licenseDocumentsState(fakeServer(withoutPath("/EULA.md")).fetchText);
    expect(state).toEqual({ status: "failed" });
  });

  describe("in each locale", () => {
    afterAll(() => setLocale("en"));

    it.each([
      ["en", "loading", { status: "loading" } as const, "Loading…"],
      ["en", "failed", { status: "failed" } as const, "Unable to load license documents."],
      ["zh", "loading", { status: "loading" } as const, "正在加载…"],
      ["zh", "failed", { status: "failed" } as const, "无法加载许可文件。"],
    ])("in %s, while %s, the status line reads %j", async (locale, _case, state, text) => {
      await setLocale(locale);
      expect(licenseDocumentsStatusText(state)).toBe(text);
    });
  });
});
