import { describe, expect, it } from "vitest";
import { encodeQelBinary, parseQelFile, readQelContainer } from "./qel_container";
import { INVALID_SNAPSHOT, readSnapshotPackage, writeSnapshotPackage } from "./snapshot_package";

// Seeded mutations of sound files: whatever the bytes, the readers end in a
// result or one of their named errors, never another exception or a hang.

const NAMED = /^(qel-binary-magic-missing|qel-binary-header-invalid|qel-asset-out-of-range:.*|Invalid \.qel file format)$/;

function rng(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const golden = encodeQelBinary({
  format: "qel-editor",
  version: 2,
  kind: "design",
  document: { version: 2, width: 64, height: 64, nodes: [{ id: "a", kind: "image", imageId: "img-1", x: 0, y: 0, width: 8, height: 8 }] },
  assets: { "img-1": Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3, 4]), "img-2": Uint8Array.from([0xff, 0xd8, 0xff, 9]) },
  preview: `data:image/png;base64,${Buffer.from([0x89, 0x50, 0x4e, 0x47]).toString("base64")}`,
});

function mutate(bytes: Uint8Array, random: () => number): Uint8Array {
  const out = Uint8Array.from(bytes);
  const kind = Math.floor(random() * 4);
  const at = Math.floor(random() * out.length);
  if (kind === 0) out[at] = Math.floor(random() * 256);
  if (kind === 1) return out.subarray(0, at);
  if (kind === 2) new DataView(out.buffer).setUint32(8, Math.floor(random() * 2 ** 32), true);
  if (kind === 3) {
    // A digit of the header changed, so offsets and lengths point elsewhere.
    const digits = [...out.subarray(12, 200).keys()].filter((i) => out[12 + i]! >= 0x30 && out[12 + i]! <= 0x39);
    if (digits.length > 0) out[12 + digits[Math.floor(random() * digits.length)]!] = 0x30 + Math.floor(random() * 10);
  }
  return out;
}

describe("the container reader on damaged files", () => {
  it.each([1, 2, 3, 4])("ends every one of 2,000 mutations (seed %i) in a record or a named error", (seed) => {
    const random = rng(seed);
    const outcomes = { read: 0, refused: 0 };
    for (let i = 0; i < 2000; i += 1) {
      const bytes = mutate(golden, random);
      try {
        parseQelFile(bytes);
        readQelContainer(bytes);
        outcomes.read += 1;
      } catch (error) {
        expect((error as Error).message).toMatch(NAMED);
        outcomes.refused += 1;
      }
    }
    expect(outcomes.refused).toBeGreaterThan(0);
  });
});

describe("the snapshot reader on damaged packages", () => {
  const snapshot = writeSnapshotPackage(golden, { format: "qel-snapshot", version: 1, name: "Fuzz", createdAt: "2026-01-01T00:00:00.000Z" }, Uint8Array.from([0x89, 0x50, 0x4e, 0x47]));

  it.each([11, 12])("ends every one of 2,000 mutations (seed %i) in a package or its one error", (seed) => {
    const random = rng(seed);
    let refused = 0;
    for (let i = 0; i < 2000; i += 1) {
      const bytes = Uint8Array.from(snapshot);
      const at = Math.floor(random() * bytes.length);
      if (random() < 0.2) {
        try {
          readSnapshotPackage(bytes.subarray(0, at));
        } catch (error) {
          expect((error as Error).message).toBe(INVALID_SNAPSHOT);
          refused += 1;
        }
        continue;
      }
      bytes[at] = Math.floor(random() * 256);
      try {
        readSnapshotPackage(bytes, { maxInflated: 1024 * 1024 });
      } catch (error) {
        expect((error as Error).message).toBe(INVALID_SNAPSHOT);
        refused += 1;
      }
    }
    expect(refused).toBeGreaterThan(0);
  });
});
