import { describe, expect, it } from "vitest";
import type { Camera } from "../../pages";
import type { StoreContext } from "../store/design_state";
import { createCameraActions, type CameraActions } from "../store/workspace_camera";
import { SharedCameraBatcher } from "./camera_batcher";
import { zoomAt } from "./camera";

/** Animation frames that run only when the test says so. */
function manualFrames() {
  let queue: (() => void)[] = [];
  return {
    request: (callback: () => void) => {
      queue.push(callback);
    },
    pending: () => queue.length,
    runFirst() {
      queue.shift()?.();
    },
    run() {
      const due = queue;
      queue = [];
      for (const callback of due) callback();
    },
  };
}

function cameraStore(initial: Camera = { panX: 0, panY: 0, zoom: 1 }) {
  let camera = initial;
  const writes: Camera[] = [];
  return {
    getCamera: () => camera,
    setCamera: (next: Camera) => {
      writes.push(next);
      camera = next;
    },
    writes,
  };
}

describe("camera batcher", () => {
  it("turns ten wheel pans within one frame into one update with the summed pan", () => {
    const frames = manualFrames();
    const store = cameraStore({ panX: 5, panY: -5, zoom: 1 });
    const batcher = new SharedCameraBatcher({ ...store, requestFrame: frames.request });
    for (let i = 1; i <= 10; i++) batcher.pan(i, -2 * i);
    expect(frames.pending()).toBe(1);
    expect(store.writes).toEqual([]);
    frames.run();
    expect(store.writes).toEqual([{ panX: 60, panY: -115, zoom: 1 }]);
    frames.run();
    expect(store.writes).toHaveLength(1);
  });

  it("merges zoom patches in order on top of the accumulated pan", () => {
    const frames = manualFrames();
    const store = cameraStore({ panX: 0, panY: 0, zoom: 1 });
    const batcher = new SharedCameraBatcher({ ...store, requestFrame: frames.request });
    const seen: Camera[] = [];
    batcher.pan(10, 20);
    batcher.zoom((camera) => {
      seen.push(camera);
      return zoomAt(camera, 2, { x: 100, y: 100 });
    });
    batcher.zoom({ panY: 7 });
    batcher.zoom({ zoom: Number.NaN, panX: undefined });
    frames.run();
    expect(seen).toEqual([{ panX: 10, panY: 20, zoom: 1 }]);
    expect(store.writes).toEqual([{ zoom: 2, panX: 100 - 90 * 2, panY: 7 }]);
  });

  it("applies at once on flush, and the frame callback still outstanding then does nothing", () => {
    const frames = manualFrames();
    const store = cameraStore();
    const batcher = new SharedCameraBatcher({ ...store, requestFrame: frames.request });
    batcher.pan(3, 4);
    batcher.flush();
    expect(store.writes).toEqual([{ panX: 3, panY: 4, zoom: 1 }]);
    // A later pan belongs to a new generation and asks for its own frame.
    batcher.pan(1, 1);
    expect(frames.pending()).toBe(2);
    frames.runFirst();
    expect(store.writes).toHaveLength(1);
    frames.runFirst();
    expect(store.writes).toEqual([
      { panX: 3, panY: 4, zoom: 1 },
      { panX: 4, panY: 5, zoom: 1 },
    ]);
  });

  it("does not write when a frame finds nothing pending", () => {
    const frames = manualFrames();
    const store = cameraStore();
    const batcher = new SharedCameraBatcher({ ...store, requestFrame: frames.request });
    batcher.flush();
    batcher.pan(Number.NaN, 1);
    frames.run();
    expect(store.writes).toEqual([]);
  });

  it("applies every change at once without an animation frame facility", () => {
    const store = cameraStore();
    const batcher = new SharedCameraBatcher({ ...store, requestFrame: null });
    batcher.pan(1, 2);
    batcher.zoom({ zoom: 3 });
    expect(store.writes).toEqual([
      { panX: 1, panY: 2, zoom: 1 },
      { panX: 1, panY: 2, zoom: 3 },
    ]);
  });

  it("ignores calls after dispose and drops what was pending", () => {
    const frames = manualFrames();
    const store = cameraStore();
    const batcher = new SharedCameraBatcher({ ...store, requestFrame: frames.request });
    batcher.pan(1, 1);
    batcher.dispose();
    batcher.pan(2, 2);
    batcher.zoom({ zoom: 4 });
    batcher.flush();
    frames.run();
    expect(store.writes).toEqual([]);
  });
});

describe("camera batcher behind the design store's camera actions", () => {
  function storeWithBatcher() {
    const frames = manualFrames();
    let state: { editorCamera: Camera } & CameraActions;
    const ctx = {
      get: () => state,
      set: (patch: Partial<typeof state>) => {
        state = { ...state, ...patch };
      },
    } as unknown as StoreContext;
    state = { editorCamera: { panX: 0, panY: 0, zoom: 1 }, ...createCameraActions(ctx) };
    const batcher = new SharedCameraBatcher({
      getCamera: () => state.editorCamera,
      setCamera: (camera) => state.setEditorViewport(camera),
      requestFrame: frames.request,
    });
    state.registerCameraBatcher(batcher);
    return { frames, camera: () => state.editorCamera, actions: () => state };
  }

  it("applies the pending pan before setEditorCamera's change", () => {
    const { frames, camera, actions } = storeWithBatcher();
    actions().panEditorCamera(30, -10);
    actions().panEditorCamera({ dx: 5, dy: 5 });
    expect(camera()).toEqual({ panX: 0, panY: 0, zoom: 1 });
    actions().setEditorCamera((current) => ({ panX: current.panX * 2, zoom: 2 }));
    expect(camera()).toEqual({ panX: 70, panY: -5, zoom: 2 });
    frames.run();
    expect(camera()).toEqual({ panX: 70, panY: -5, zoom: 2 });
  });

  it("pans once per frame through the store", () => {
    const { frames, camera, actions } = storeWithBatcher();
    for (let i = 0; i < 10; i++) actions().panEditorCamera(-4, 2);
    expect(frames.pending()).toBe(1);
    frames.run();
    expect(camera()).toEqual({ panX: -40, panY: 20, zoom: 1 });
  });
});
