import type { Camera } from "../../pages";
import type { CameraBatcher as StoreCameraBatcher, CameraPatch } from "../store/workspace_camera";

// Gathers the shared board's camera changes between animation frames, so that
// any number of wheel and pointer events cost at most one store update per
// frame. Pans are summed; zoom patches are queued and merged in order on top
// of the panned camera.

/** Runs a callback on the next animation frame. */
export type FrameRequest = (callback: () => void) => void;

/** The browser's animation frame, or null where there is none (changes then apply at once). */
export function browserFrameRequest(): FrameRequest | null {
  if (typeof requestAnimationFrame !== "function") return null;
  return (callback) => {
    requestAnimationFrame(() => callback());
  };
}

export interface CameraBatcherOptions {
  getCamera(): Camera;
  /** Stores the merged camera; called at most once per frame. */
  setCamera(camera: Camera): void;
  /** Defaults to the browser's animation frame; null applies every change at once. */
  requestFrame?: FrameRequest | null;
}

const FIELDS = ["panX", "panY", "zoom"] as const;

/** Merges the finite fields of a patch; a field that is missing or not a finite number keeps its value. */
function merged(camera: Camera, patch: Partial<Camera> | null | undefined): Camera {
  if (!patch || typeof patch !== "object") return camera;
  const next = { ...camera };
  for (const field of FIELDS) {
    const value = patch[field];
    if (typeof value === "number" && Number.isFinite(value)) next[field] = value;
  }
  return next;
}

export class SharedCameraBatcher implements StoreCameraBatcher {
  private panX = 0;
  private panY = 0;
  private zooms: CameraPatch[] = [];
  /** The generation the outstanding frame callback belongs to; a callback of another generation is stale. */
  private generation = 0;
  private frameOutstanding = false;
  private disposed = false;
  private readonly requestFrame: FrameRequest | null;

  constructor(private readonly options: CameraBatcherOptions) {
    this.requestFrame = options.requestFrame === undefined ? browserFrameRequest() : options.requestFrame;
  }

  pan(dx: number, dy: number): void {
    if (this.disposed || !Number.isFinite(dx) || !Number.isFinite(dy)) return;
    this.panX += dx;
    this.panY += dy;
    this.schedule();
  }

  /** Queues a patch, or a function of the camera as it stands after the changes queued before it. */
  zoom(updaterOrPatch: CameraPatch): void {
    if (this.disposed) return;
    this.zooms.push(updaterOrPatch);
    this.schedule();
  }

  /** Applies everything pending now; a frame callback still outstanding then finds nothing to do. */
  flush(): void {
    if (this.disposed) return;
    this.generation += 1;
    this.frameOutstanding = false;
    this.apply();
  }

  hasPending(): boolean {
    return this.panX !== 0 || this.panY !== 0 || this.zooms.length > 0;
  }

  /** Drops whatever is pending; later calls are ignored. */
  dispose(): void {
    this.disposed = true;
    this.generation += 1;
    this.frameOutstanding = false;
    this.panX = 0;
    this.panY = 0;
    this.zooms = [];
  }

  private schedule(): void {
    if (!this.requestFrame) {
      this.apply();
      return;
    }
    if (this.frameOutstanding) return;
    this.frameOutstanding = true;
    const generation = this.generation;
    this.requestFrame(() => {
      if (this.disposed || generation !== this.generation) return;
      this.frameOutstanding = false;
      this.apply();
    });
  }

  private apply(): void {
    if (!this.hasPending()) return;
    const current = this.options.getCamera();
    let camera: Camera = { ...current, panX: current.panX + this.panX, panY: current.panY + this.panY };
    const zooms = this.zooms;
    this.panX = 0;
    this.panY = 0;
    this.zooms = [];
    for (const patch of zooms) camera = merged(camera, typeof patch === "function" ? patch(camera) : patch);
    this.options.setCamera(camera);
  }
}
