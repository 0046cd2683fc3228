// Hooks for end-to-end tests. The desktop host's test switch (and the
// browser tests) mark the page with `window.__QEL_AUTOMATION__` before it
// loads; only then does the page expose these, so normal runs carry nothing.
import type { GeometryGolden } from "../canvas/geometry_kernel/geometry_fixture";
import type { LoadEngineOptions, QelEngine } from "../base/wasm/engine_loader";
import type { SceneCaseResult, SceneFixture } from "../render/scene/scene_fixture";
import { dispatchAppEvent } from "../base/events/app_events";
import { pathsHandedToOpener, registerProjectOpener } from "./project_opener";
import { TEST_RENDER_CRASH_EVENT } from "./startup/app_root";
import { focusedStageSnapshot, type StageSnapshot } from "./workspace/focused_stage";
import { focusedPenSnapshot, type PenSnapshot } from "./workspace/stage_pen";

export interface AutomationHooks {
  loadEngine(options?: LoadEngineOptions): Promise<QelEngine>;
  makeBlurFixtureInput(fixture: { width: number; height: number; input: { seed: number } }): Uint8Array;
  /** Runs the geometry identity fixture's cases and answers each case's digest. */
  runGeometryGolden(golden: GeometryGolden, options?: { forceScalar?: boolean }): Promise<{ name: string; digest: string; status: number }[]>;
  /** Runs the scene engine's edge-case table, each case on a fresh scene, and answers what failed. */
  runSceneCases(fixture: SceneFixture, options?: { forceScalar?: boolean }): Promise<{ simd: boolean; cases: SceneCaseResult[] }>;
  /** Makes rendering fail, to reach the error screen. */
  crashRender(): void;
  dispatchAppEvent(name: string, detail?: unknown): void;
  /** Registers a project opener that records the paths it is given (and succeeds). */
  recordProjectOpens(): string[];
  /** The current editor's page document, as plain data; null while no page is open. */
  currentDocument(): unknown;
  /** The current editor's history entries with the command that tagged each, as plain data; empty while no page is open. */
  historyEntries(): unknown[];
  /** Which spatial index serves the current editor: "ready" for the compiled scene engine. */
  wasmEngineStatus(): Promise<string | null>;
  /** The text layout, font catalogue and font loader, to measure and load in the page's own engine. */
  textKit(): Promise<Record<string, unknown>>;
  /** The page painter and its blur effects, with the blur kernel loaded, to paint fixtures in the page's own engine. */
  effectsKit(): Promise<Record<string, unknown>>;
  /** The focused stage's tool, selection, gesture, camera with its place on screen, and history, as copies. */
  stage(): StageSnapshot | null;
  /** The focused stage's render statistics (frames, whole-document paints, tiles drawn and reused, frame times); null while none is mounted. */
  renderStats(): StageSnapshot["render"] | null;
  /** The focused stage's pen: its draft, the edit state of the path being edited and the pen options, as copies. */
  pen(): PenSnapshot | null;
  /** When the first frame after start-up was shown, as epoch milliseconds. */
  firstFrameEpochMs?: number;
}

declare global {
  interface Window {
    __QEL_AUTOMATION__?: boolean;
    qelAutomation?: AutomationHooks;
  }
}

export async function installAutomationHooks(): Promise<void> {
  if (typeof window === "undefined" || !window.__QEL_AUTOMATION__) return;
  const [{ loadEngine }, { makeBlurFixtureInput }, { currentEditorEngine }] = await Promise.all([
    import("../base/wasm/engine_loader"),
    import("../base/wasm/box_blur_fixture"),
    import("../canvas/editor/engine_registry"),
  ]);
  const hooks: AutomationHooks = {
    loadEngine,
    makeBlurFixtureInput,
    runGeometryGolden: async (golden, options = {}) => {
      const [{ loadGeometryKernel }, { runGoldenCase, answerDigest }] = await Promise.all([
        import("../canvas/geometry_kernel/geometry_kernel"),
        import("../canvas/geometry_kernel/geometry_fixture"),
      ]);
      const kernel = await loadGeometryKernel(options);
      const out = [];
      for (const c of golden.cases) {
        const answer = runGoldenCase(kernel, c);
        out.push({ name: c.name, status: answer.status, digest: await answerDigest(answer) });
      }
      return out;
    },
    runSceneCases: async (fixture, options = {}) => {
      const [{ SceneEngine }, { runSceneCase }] = await Promise.all([
        import("../render/scene/scene_engine"),
        import("../render/scene/scene_fixture"),
      ]);
      const engine = await loadEngine(options);
      return { simd: engine.simd, cases: fixture.cases.map((c) => runSceneCase(() => new SceneEngine(engine.scene), c)) };
    },
    crashRender: () => dispatchAppEvent(TEST_RENDER_CRASH_EVENT),
    dispatchAppEvent,
    currentDocument: () => {
      const doc = currentEditorEngine()?.getDocument();
      return doc ? JSON.parse(JSON.stringify(doc)) : null;
    },
    historyEntries: () => JSON.parse(JSON.stringify(currentEditorEngine()?.getHistoryEntries() ?? [])) as unknown[],
    wasmEngineStatus: async () => {
      const engine = currentEditorEngine() as { getSpatialIndex(): unknown; getWasmEngineStatus(): string; spatialReady?(): Promise<void> } | null;
      if (!engine) return null;
      engine.getSpatialIndex();
      await engine.spatialReady?.();
      return engine.getWasmEngineStatus();
    },
    textKit: async () => {
      const [style, layout, path, catalogue, loader, painter, pagePainter] = await Promise.all([
        import("../canvas/text_style"),
        import("../canvas/text/text_layout"),
        import("../canvas/text/text_path"),
        import("../canvas/text/font_catalogue"),
        import("../render/fonts/font_loader"),
        import("../render/basic/text_painter"),
        import("../render/basic/basic_painter"),
      ]);
      return { ...style, ...layout, ...path, ...catalogue, ...loader, ...painter, ...pagePainter };
    },
    effectsKit: async () => {
      const [effects, pagePainter] = await Promise.all([import("../render/effects/blur_effects"), import("../render/basic/basic_painter")]);
      const kernelLoaded = await effects.loadBlurKernel();
      return { ...effects, ...pagePainter, kernelLoaded };
    },
    stage: focusedStageSnapshot,
    renderStats: () => focusedStageSnapshot()?.render ?? null,
    pen: focusedPenSnapshot,
    recordProjectOpens: () => {
      // Files the application's own opener took before the test listened count too.
      const opened: string[] = [...pathsHandedToOpener()];
      registerProjectOpener(async (path) => (opened.push(path), true));
      return opened;
    },
  };
  requestAnimationFrame(() => requestAnimationFrame(() => (hooks.firstFrameEpochMs = Date.now())));
  window.qelAutomation = hooks;
}
