import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { zipSync } from "fflate";
import { encodeQelBinary, parseQelFile } from "./qel_container";
import { INVALID_SNAPSHOT, readSnapshotPackage, writeSnapshotPackage } from "./snapshot_package";

// Archives are made and checked by Debian's Python zipfile, an independent implementation.

const project = encodeQelBinary({ format: "qel-editor", version: 2, kind: "design", document: { version: 2, width: 10, height: 10, nodes: [] }, assets: { "img-1": Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 7]) } });
const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

/** Runs Python with the entries ([name, hex bytes, "stored" | "deflated"]) and answers the archive's bytes. */
function pythonZip(entries: [string, Uint8Array | string, "stored" | "deflated"][], { descriptors = false } = {}): Uint8Array {
  const dir = mkdtempSync(join(tmpdir(), "qel-zip-"));
  const entriesFile = join(dir, "entries.json");
  const out = join(dir, "out.zip");
  writeFileSync(entriesFile, JSON.stringify(entries.map(([name, data, method]) => [name, Buffer.from(typeof data === "string" ? new TextEncoder().encode(data) : data).toString("hex"), method])));
  const script = `
import json, sys, zipfile, io
entries = json.load(open(sys.argv[1]))
class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
with open(sys.argv[2], "wb") as raw:
    target = Unseekable(raw) if sys.argv[3] == "1" else raw
    with zipfile.ZipFile(target, "w") as z:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_DEFLATED if method == "deflated" else zipfile.ZIP_STORED
            z.writestr(info, bytes.fromhex(data))
`;
  execFileSync("python3", ["-c", script, entriesFile, out, descriptors ? "1" : "0"]);
  return new Uint8Array(readFileSync(out));
}

function pythonTestzip(bytes: Uint8Array): { bad: string | null; names: string[] } {
  const dir = mkdtempSync(join(tmpdir(), "qel-zip-"));
  const file = join(dir, "in.zip");
  writeFileSync(file, bytes);
  const script = "import json, sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nprint(json.dumps({'bad': z.testzip(), 'names': z.namelist()}))";
  return JSON.parse(execFileSync("python3", ["-c", script, file]).toString());
}

const xor = (bytes: Uint8Array, at: number, mask: number) => (bytes[at] = (bytes[at] ?? 0) ^ mask);
const manifest = (name: unknown) => JSON.stringify({ format: "qel-snapshot", version: 1, name, createdAt: "2026-01-01T00:00:00.000Z" });

describe("reading snapshot packages made by another ZIP writer", () => {
  it.each<[string, [string, Uint8Array | string, "stored" | "deflated"][], boolean, string]>([
    ["stored entries", [["document.qel", project, "stored"], ["manifest.json", manifest("Poster"), "stored"], ["preview.png", PNG, "stored"]], false, "Poster.qel"],
    ["deflated entries", [["document.qel", project, "deflated"], ["manifest.json", manifest("Poster"), "deflated"], ["preview.png", PNG, "deflated"]], false, "Poster.qel"],
    ["data descriptors", [["document.qel", project, "deflated"], ["manifest.json", manifest("Poster"), "deflated"]], true, "Poster.qel"],
    ["old/project.qel without a manifest name", [["old/", "", "stored"], ["old/project.qel", project, "deflated"], ["manifest.json", manifest(""), "stored"]], false, "project.qel"],
    ["a broken manifest", [["document.qel", project, "stored"], ["manifest.json", "{not json", "stored"]], false, "document.qel"],
    ["a traversal name", [["../../etc/evil.qel", project, "stored"]], false, "evil.qel"],
    ["a manifest name with separators", [["document.qel", project, "stored"], ["manifest.json", manifest("../a/b"), "stored"]], false, "ab.qel"],
  ])("reads %s", (_name, entries, descriptors, name) => {
    const contents = readSnapshotPackage(pythonZip(entries, { descriptors }));
    expect(contents.name).toBe(name);
    expect(contents.project).toEqual(project);
    expect(Object.keys(parseQelFile(contents.project).assets!)).toEqual(["img-1"]);
  });

  it.each<[string, () => Uint8Array]>([
    ["no project entry", () => pythonZip([["manifest.json", manifest("x"), "stored"]])],
    ["a damaged entry (CRC-32)", () => { const b = pythonZip([["document.qel", project, "stored"]]); xor(b, 30 + "document.qel".length + 20, 0xff); return b; }],
    ["a cut archive", () => pythonZip([["document.qel", project, "deflated"]]).subarray(0, 60)],
    ["an encrypted entry", () => { const b = pythonZip([["document.qel", project, "stored"]]); xor(b, 6, 1); const cd = Buffer.from(b).lastIndexOf(Buffer.from([0x50, 0x4b, 0x01, 0x02])); xor(b, cd + 8, 1); return b; }],
    ["a multi-disk archive", () => { const b = pythonZip([["document.qel", project, "stored"]]); b[b.length - 22 + 4] = 1; return b; }],
  ])("refuses %s", (_name, make) => {
    expect(() => readSnapshotPackage(make())).toThrow(INVALID_SNAPSHOT);
  });

  it("stops inflating a bomb once it passes the budget, whatever its entry declares", () => {
    const bomb = zipSync({ "document.qel": [new Uint8Array(8 * 1024 * 1024), { level: 9 }] });
    expect(bomb.length).toBeLessThan(64 * 1024);
    expect(() => readSnapshotPackage(bomb, { maxInflated: 1024 * 1024 })).toThrow(INVALID_SNAPSHOT);
    expect(readSnapshotPackage(bomb, { maxInflated: 8 * 1024 * 1024 }).project.length).toBe(8 * 1024 * 1024);
  });

  it("refuses an entry whose declared size understates what it inflates to", () => {
    const zip = zipSync({ "document.qel": [new Uint8Array(100_000), { level: 9 }] });
    const view = new DataView(zip.buffer);
    const cd = Buffer.from(zip).lastIndexOf(Buffer.from([0x50, 0x4b, 0x01, 0x02]));
    view.setUint32(cd + 24, 10, true);
    expect(() => readSnapshotPackage(zip)).toThrow(INVALID_SNAPSHOT);
  });
});

describe("writing snapshot packages", () => {
  it("makes an archive Python's testzip accepts, with the three entries, read back the same", () => {
    const bytes = writeSnapshotPackage(project, { format: "qel-snapshot", version: 1, name: "Poster", createdAt: "2026-01-01T00:00:00.000Z" }, PNG);
    expect(pythonTestzip(bytes)).toEqual({ bad: null, names: ["document.qel", "manifest.json", "preview.png"] });
    const back = readSnapshotPackage(bytes);
    expect(back).toMatchObject({ name: "Poster.qel", project, preview: PNG });
    expect(back.manifest).toEqual({ format: "qel-snapshot", version: 1, name: "Poster", createdAt: "2026-01-01T00:00:00.000Z" });
  });
});
