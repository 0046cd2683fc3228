import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

import cases from "../../../engine/scene/testdata/scene_cases.json";
import { loadEngine } from "../../base/wasm/engine_loader";
import { runSceneCase, type SceneFixture } from "./scene_fixture";
import { PARTIAL_RECORD_MESSAGE, SceneEngine, createSceneEngine } from "./scene_engine";
import { OP_FLOATS, SceneOpWriter } from "./scene_records";

// The modules scripts/build-wasm.sh writes; the page loads the same files.
const MODULE_DIR = fileURLToPath(new URL("../../../public/engine/", import.meta.url));
const fetchBytes = async (url: string): Promise<ArrayBuffer> => new Uint8Array(await readFile(MODULE_DIR + basename(url))).buffer;

const fixture = cases as SceneFixture;
const builds = [
  { name: "SIMD", forceScalar: false },
  { name: "scalar", forceScalar: true },
] as const;

describe.each(builds)("the $name scene engine", ({ forceScalar }) => {
  const abi = async () => (await loadEngine({ forceScalar, fetchBytes })).scene;

  it.each(fixture.cases.map((c) => [c.name, c] as const))("answers the edge-case table: %s", async (_name, c) => {
    const scene = await abi();
    const result = runSceneCase(() => new SceneEngine(scene), c);
    expect(result.failures).toEqual([]);
    expect(result.steps).toBe(c.steps.length);
  });

  it("keeps answers it handed out when the module's memory grows", async () => {
    const engine = await createSceneEngine({ forceScalar, fetchBytes });
    const writer = new SceneOpWriter();
    writer.set(0, 0, 0, 10, 10, 0);
    engine.apply(writer.records());
    const before = engine.query(0, 0, 1, 1);
    const memory = (await abi()).memory();
    // A slot far out makes every slot array grow by megabytes.
    writer.clear();
    writer.set(3_000_000, 0, 0, 1, 1, 1);
    engine.apply(writer.records());
    expect((await abi()).memory().byteLength).toBeGreaterThan(memory.byteLength);
    expect(Array.from(before)).toEqual([0]);
    expect(Array.from(engine.query(0, 0, 1, 1))).toEqual([0, 3_000_000]);
    engine.free();
  });

  it("keeps scenes apart and refuses calls after free", async () => {
    const a = await createSceneEngine({ forceScalar, fetchBytes });
    const b = await createSceneEngine({ forceScalar, fetchBytes });
    a.apply(Float32Array.of(1, 0, 0, 0, 10, 10, 0));
    expect(Array.from(b.query(-1e9, -1e9, 1e9, 1e9))).toEqual([]);
    a.free();
    expect(a.freed).toBe(true);
    expect(() => a.query(0, 0, 1, 1)).toThrow(/already freed/);
    expect(() => a.free()).toThrow(/already freed/);
    expect(b.hitTest(5, 5)).toBe(-1);
    b.free();
  });

  it.each([1, 6, 8, 13, 15])("refuses %i floats before touching the scene", async (length) => {
    const engine = await createSceneEngine({ forceScalar, fetchBytes });
    const ops = new Float32Array(length);
    for (let i = 0; i + OP_FLOATS <= length; i += OP_FLOATS) ops.set([1, i / OP_FLOATS, 0, 0, 1, 1, 0], i);
    expect(() => engine.apply(ops)).toThrow(PARTIAL_RECORD_MESSAGE);
    expect(Array.from(engine.query(-1, -1, 2, 2))).toEqual([]);
    engine.free();
  });
});
