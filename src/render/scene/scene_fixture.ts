// The scene engine's edge-case table (engine/scene/testdata/scene_cases.json),
// run step by step through the page's SceneEngine. The native test
// (engine/scene/scene_cases_test.cpp) runs the same table through the C ABI;
// Vitest runs it in Node and the end-to-end tests in Chromium and the host.

import { OP_FLOATS, SceneOpWriter } from "./scene_records";
import type { SceneEngine } from "./scene_engine";

type FixtureNumber = number | "NaN" | "Infinity" | "-Infinity" | "-0";

export interface SceneFixtureStep {
  apply?: FixtureNumber[][];
  applyFloats?: FixtureNumber[];
  error?: string | null;
  translate?: [number, number, number];
  opcode?: number;
  query?: FixtureNumber[];
  hit?: number[];
  drawList?: FixtureNumber[];
  expect?: unknown;
  bucket?: number;
  takeTiles?: number[];
  takeDirty?: FixtureNumber[];
}

export interface SceneFixtureCase {
  name: string;
  steps: SceneFixtureStep[];
}

export interface SceneFixture {
  cases: SceneFixtureCase[];
}

export interface SceneCaseResult {
  name: string;
  /** Steps run; every step checks what it expects. */
  steps: number;
  failures: string[];
}

function num(value: FixtureNumber): number {
  return typeof value === "number" ? value : Number(value);
}

function nums(values: readonly FixtureNumber[]): number[] {
  return values.map(num);
}

// Floats compare as numbers, NaN equal to NaN.
function sameNumbers(got: ArrayLike<number>, want: readonly number[]): boolean {
  if (got.length !== want.length) return false;
  for (let i = 0; i < want.length; i++) {
    const a = got[i]!;
    const b = want[i]!;
    if (!(a === b || (Number.isNaN(a) && Number.isNaN(b)))) return false;
  }
  return true;
}

const show = (value: unknown): string => JSON.stringify(value, (_k, v: unknown) => (ArrayBuffer.isView(v) ? Array.from(v as unknown as ArrayLike<number>) : v));

function runStep(engine: SceneEngine, step: SceneFixtureStep): string | null {
  if (step.apply) {
    const ops = new Float32Array(step.apply.length * OP_FLOATS);
    step.apply.forEach((record, i) => ops.set(nums(record), i * OP_FLOATS));
    engine.apply(ops);
    return null;
  }
  if (step.applyFloats) {
    let message: string | null = null;
    try {
      engine.apply(Float32Array.from(nums(step.applyFloats)));
    } catch (error) {
      message = error instanceof Error ? error.message : String(error);
    }
    return message === (step.error ?? null) ? null : `apply raised ${show(message)}, expected ${show(step.error)}`;
  }
  if (step.translate) {
    const [slot, dx, dy] = step.translate;
    const writer = new SceneOpWriter();
    const opcode = writer.translate(slot, dx, dy);
    engine.apply(writer.records());
    return opcode === step.opcode ? null : `translate wrote opcode ${opcode}, expected ${step.opcode}`;
  }
  if (step.query) {
    const [a, b, c, d] = nums(step.query) as [number, number, number, number];
    const got = engine.query(a, b, c, d);
    return sameNumbers(got, step.expect as number[]) ? null : `query answered ${show(got)}, expected ${show(step.expect)}`;
  }
  if (step.hit) {
    const got = engine.hitTest(step.hit[0]!, step.hit[1]!);
    return got === step.expect ? null : `hit test answered ${got}, expected ${show(step.expect)}`;
  }
  if (step.drawList) {
    const [a, b, c, d] = nums(step.drawList) as [number, number, number, number];
    const got = engine.drawList(a, b, c, d);
    const want = step.expect as { ids: number[]; transforms: FixtureNumber[][] };
    const ok = sameNumbers(got.ids, want.ids) && sameNumbers(got.transforms, want.transforms.flatMap(nums));
    return ok ? null : `draw list answered ${show(got)}, expected ${show(want)}`;
  }
  if (step.bucket !== undefined) {
    engine.setTileBucket(step.bucket);
    return null;
  }
  if (step.takeTiles) {
    const got = engine.takeTiles();
    return sameNumbers(got, step.takeTiles) ? null : `take-tiles answered ${show(got)}, expected ${show(step.takeTiles)}`;
  }
  if (step.takeDirty) {
    const got = engine.takeDirty();
    return sameNumbers(got, nums(step.takeDirty)) ? null : `take-dirty answered ${show(got)}, expected ${show(step.takeDirty)}`;
  }
  return `unknown step ${show(step)}`;
}

/** Runs one case on a fresh scene made by `create`, which is freed afterwards. */
export function runSceneCase(create: () => SceneEngine, c: SceneFixtureCase): SceneCaseResult {
  const engine = create();
  const failures: string[] = [];
  try {
    c.steps.forEach((step, i) => {
      try {
        const failure = runStep(engine, step);
        if (failure) failures.push(`step ${i + 1}: ${failure}`);
      } catch (error) {
        failures.push(`step ${i + 1}: threw ${error instanceof Error ? error.message : String(error)}`);
      }
    });
  } finally {
    engine.free();
  }
  return { name: c.name, steps: c.steps.length, failures };
}
