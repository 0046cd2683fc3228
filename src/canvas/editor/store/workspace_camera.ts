import type { Camera } from "../../pages";
import type { StoreContext } from "./design_state";

// The shared camera of the board. Pans from wheel and pointer events go through
// a batcher that the viewport registers, so at most one store update happens
// per animation frame; without one, a pan is applied at once.

export const MIN_ZOOM = 0.01;
export const MAX_ZOOM = 8;

export type CameraPatch = Partial<Camera> | ((camera: Camera) => Partial<Camera>);

/** The viewport's batcher. It writes its result through `setEditorViewport`. */
export interface CameraBatcher {
  pan(dx: number, dy: number): void;
  flush(): void;
}

export interface CameraActions {
  /** Applies any batched change first, then merges the patch. */
  setEditorCamera(patch: CameraPatch): void;
  /** Pans by a delta, through the batcher when one is registered. */
  panEditorCamera(dx: number | { dx: number; dy: number }, dy?: number): void;
  /** Sets the given fields directly. */
  setEditorViewport(viewport: Partial<Camera>): void;
  /** Applies batched camera changes now; page focus, deletion, suspension and loading call it first. */
  flushCameraBatch(): void;
  /** Registers the batcher; the returned function unregisters exactly this one. */
  registerCameraBatcher(batcher: CameraBatcher): () => void;
}

/** A camera that may be stored: finite pan and zoom, and a zoom above 0. */
export function isStorableCamera(camera: unknown): camera is Camera {
  if (camera === null || typeof camera !== "object") return false;
  const { panX, panY, zoom } = camera as Record<string, unknown>;
  return Number.isFinite(panX) && Number.isFinite(panY) && Number.isFinite(zoom) && (zoom as number) > 0;
}

export function clampZoom(zoom: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
}

/** The camera after a patch, or null when the result may not be stored. */
export function patchedCamera(camera: Camera, patch: Partial<Camera>): Camera | null {
  const next = { panX: patch.panX ?? camera.panX, panY: patch.panY ?? camera.panY, zoom: patch.zoom ?? camera.zoom };
  if (!isStorableCamera(next)) return null;
  return { ...next, zoom: clampZoom(next.zoom) };
}

export function createCameraActions(ctx: StoreContext): CameraActions {
  let batcher: CameraBatcher | null = null;

  const apply = (patch: Partial<Camera>): void => {
    const next = patchedCamera(ctx.get().editorCamera, patch);
    if (next) ctx.set({ editorCamera: next });
  };

  return {
    setEditorCamera(patch) {
      ctx.get().flushCameraBatch();
      apply(typeof patch === "function" ? patch(ctx.get().editorCamera) : patch);
    },
    panEditorCamera(dx, dy) {
      const delta = typeof dx === "object" ? dx : { dx, dy: dy ?? 0 };
      if (!Number.isFinite(delta.dx) || !Number.isFinite(delta.dy)) return;
      if (batcher) {
        batcher.pan(delta.dx, delta.dy);
        return;
      }
      const camera = ctx.get().editorCamera;
      apply({ panX: camera.panX + delta.dx, panY: camera.panY + delta.dy });
    },
    setEditorViewport(viewport) {
      apply(viewport);
    },
    flushCameraBatch() {
      batcher?.flush();
    },
    registerCameraBatcher(next) {
      batcher = next;
      return () => {
        if (batcher === next) batcher = null;
      };
    },
  };
}
