import { describe, expect, it } from "vitest";
import { applyFirstRunWorkspace, type WorkspaceConfiguration } from "./workspace_storage";

function settingsWith(entries: Record<string, unknown>) {
  const values = new Map(Object.entries(entries));
  return { values, get: (key: string) => values.get(key) ?? null, set: (key: string, value: unknown) => void values.set(key, value) };
}

describe("first-run workspace", () => {
  it.each([
    ["desktop window", true, { type: "hostdir", path: "~/Documents/QEL/Projects", name: "QEL Projects" }],
    ["browser", false, { type: "web-idb", path: "Virtual Workspace", name: "Virtual Workspace" }],
  ] as const)("a %s with nothing configured stores its default and announces it", (_where, desktop, expected) => {
    const settings = settingsWith({});
    const announced: WorkspaceConfiguration[] = [];
    expect(applyFirstRunWorkspace(settings, desktop, 1234, (detail) => announced.push(detail))).toEqual(expected);
    expect(Object.fromEntries(settings.values)).toEqual({
      "qel.workspace.type": expected.type,
      "qel.workspace.path": expected.path,
      "qel.workspace.name": expected.name,
      "qel.workspace.lastScannedAt": 1234,
    });
    expect(announced).toEqual([expected]);
  });

  it.each([
    ["a configured virtual workspace in the desktop window", { "qel.workspace.type": "web-idb", "qel.workspace.path": "Virtual Workspace" }, true],
    ["a granted directory in a browser", { "qel.workspace.type": "web-fsa", "qel.workspace.path": "Designs" }, false],
  ])("%s is left as it is", (_case, stored, desktop) => {
    const settings = settingsWith(stored);
    const announced: unknown[] = [];
    expect(applyFirstRunWorkspace(settings, desktop, 1, (detail) => announced.push(detail))).toBeNull();
    expect(Object.fromEntries(settings.values)).toEqual(stored);
    expect(announced).toEqual([]);
  });

  it("an unknown stored type counts as none", () => {
    const settings = settingsWith({ "qel.workspace.type": "ftp" });
    expect(applyFirstRunWorkspace(settings, false, 1, () => undefined)?.type).toBe("web-idb");
    expect(settings.values.get("qel.workspace.type")).toBe("web-idb");
  });
});
