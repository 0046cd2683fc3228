import { describe, expect, it } from "vitest";

import type { Camera } from "../../pages";
import type { DesignStore } from "./design_store";
import { createTestWorkspace } from "./page_engine_double";
import type { FocusOptions } from "./page_focus";

const leftCamera: Camera = { panX: 10, panY: 20, zoom: 2 };
const rememberedB: Camera = { panX: -5, panY: -6, zoom: 0.25 };

/** Pages page-1, A and B; page-1 focused and shown with A; B has a remembered camera when asked. */
function pages(bRemembered: boolean) {
  const { store } = createTestWorkspace();
  const a = store.getState().addEditorPage({ label: "A" })!;
  const b = store.getState().addEditorPage({ label: "B" })!;
  store.setState({
    editingNodeId: "page-1",
    editingNodeIds: ["page-1", a],
    editorCamera: leftCamera,
    editorPageCameras: bRemembered ? { [b]: rememberedB } : {},
    pendingArtboardFitId: null,
  });
  return { store, a, b };
}

describe("focusEditorPage", () => {
  it.each<[string, boolean, FocusOptions, { remembered: Camera | undefined; camera: Camera; pending: "B" | null }]>([
    ["remembers the left camera and restores the page's own", true, {}, { remembered: leftCamera, camera: rememberedB, pending: null }],
    ["marks a page without a remembered camera for fitting", false, {}, { remembered: leftCamera, camera: leftCamera, pending: "B" }],
    ["forgets the left camera when asked", true, { rememberCamera: false }, { remembered: undefined, camera: rememberedB, pending: null }],
    ["keeps the current camera with preserveCamera", true, { preserveCamera: true }, { remembered: leftCamera, camera: leftCamera, pending: null }],
    ["keeps the current camera and fits nothing with preserveCamera", false, { preserveCamera: true }, { remembered: leftCamera, camera: leftCamera, pending: null }],
  ])("%s", (_case, bRemembered, options, expected) => {
    const { store, b } = pages(bRemembered);
    expect(store.getState().focusEditorPage(b, options)).toBe(true);
    const state = store.getState();
    expect(state.editingNodeId).toBe(b);
    expect(state.editorPageCameras["page-1"]).toEqual(expected.remembered);
    expect(state.editorCamera).toEqual(expected.camera);
    expect(state.pendingArtboardFitId).toBe(expected.pending === "B" ? b : null);
  });

  it.each<[string, FocusOptions, (ids: { a: string; b: string }) => string[], "a" | "b"]>([
    ["adds the page to the shown pages", {}, ({ a, b }) => ["page-1", a, b], "b"],
    ["keeps the order when the page is already shown", {}, ({ a }) => ["page-1", a], "a"],
    ["shows the page alone when exclusive", { exclusive: true }, ({ b }) => [b], "b"],
  ])("%s", (_case, options, shown, target) => {
    const { store, a, b } = pages(false);
    store.getState().focusEditorPage(target === "a" ? a : b, options);
    expect(store.getState().editingNodeIds).toEqual(shown({ a, b }));
  });

  it("opens an existing page on its own", () => {
    const { store, a } = pages(false);
    expect(store.getState().openExistingEditorPage(a)).toBe(true);
    expect(store.getState()).toMatchObject({ editingNodeId: a, editingNodeIds: [a], pendingArtboardFitId: a });
  });

  it("ignores a page that does not exist", () => {
    const { store } = pages(true);
    const before = store.getState();
    expect(before.focusEditorPage("page-x")).toBe(false);
    expect(store.getState()).toBe(before);
  });

  it("applies a batched pan before remembering the left page's camera", () => {
    const { store, b } = pages(true);
    let pending = 0;
    store.getState().registerCameraBatcher({
      pan: (dx) => void (pending += dx),
      flush: () => {
        store.getState().setEditorViewport({ panX: store.getState().editorCamera.panX + pending });
        pending = 0;
      },
    });
    store.getState().panEditorCamera(7, 0);
    store.getState().focusEditorPage(b);
    expect(store.getState().editorPageCameras["page-1"]).toEqual({ ...leftCamera, panX: 17 });
  });
});

describe("the shared camera", () => {
  function withBatcher(store: DesignStore) {
    const pans: [number, number][] = [];
    const unregister = store.getState().registerCameraBatcher({
      pan: (dx, dy) => void pans.push([dx, dy]),
      flush: () => {
        const camera = store.getState().editorCamera;
        const [dx, dy] = pans.reduce(([x, y], [a, b]) => [x + a, y + b], [0, 0]);
        pans.length = 0;
        store.getState().setEditorViewport({ panX: camera.panX + dx, panY: camera.panY + dy });
      },
    });
    return { pans, unregister };
  }

  it("applies a pending pan before setEditorCamera's change, and hands the updater the panned camera", () => {
    const { store } = createTestWorkspace();
    withBatcher(store);
    store.getState().panEditorCamera(30, 40);
    store.getState().setEditorCamera((camera) => ({ zoom: camera.panX === 30 ? 2 : 3 }));
    expect(store.getState().editorCamera).toEqual({ panX: 30, panY: 40, zoom: 2 });
  });

  it("pans at once without a batcher, also after the batcher unregisters", () => {
    const { store } = createTestWorkspace();
    const { pans, unregister } = withBatcher(store);
    store.getState().panEditorCamera(1, 1);
    expect(pans).toHaveLength(1);
    unregister();
    store.getState().panEditorCamera({ dx: 2, dy: 3 });
    expect(store.getState().editorCamera).toEqual({ panX: 2, panY: 3, zoom: 1 });
  });

  it.each<[string, Partial<Camera>, Camera]>([
    ["a zoom of 0 is not stored", { zoom: 0 }, { panX: 0, panY: 0, zoom: 1 }],
    ["a pan that is not a number is not stored", { panX: Number.NaN, zoom: 2 }, { panX: 0, panY: 0, zoom: 1 }],
    ["a zoom past 8 is clamped", { zoom: 20 }, { panX: 0, panY: 0, zoom: 8 }],
    ["a zoom below 0.01 is clamped", { zoom: 0.001 }, { panX: 0, panY: 0, zoom: 0.01 }],
    ["only the given fields change", { panY: 12 }, { panX: 0, panY: 12, zoom: 1 }],
  ])("%s", (_case, patch, camera) => {
    const viaViewport = createTestWorkspace().store;
    viaViewport.getState().setEditorViewport(patch);
    expect(viaViewport.getState().editorCamera).toEqual(camera);
    const viaCamera = createTestWorkspace().store;
    viaCamera.getState().setEditorCamera(patch);
    expect(viaCamera.getState().editorCamera).toEqual(camera);
  });
});
