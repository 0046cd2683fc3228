// The geometry kernel for callers that must answer at once (a key, a button, a
// paint): null until the engine has loaded, which the first call starts.

import { loadGeometryKernel, type GeometryKernel } from "./geometry_kernel";

let ready: GeometryKernel | null = null;
let loading: Promise<GeometryKernel> | null = null;
const readyListeners = new Set<() => void>();

/** Calls the listener once the kernel has loaded (what was drawn without it, such as booleans, is drawn again). */
export function onGeometryKernelReady(listener: () => void): () => void {
  readyListeners.add(listener);
  return () => readyListeners.delete(listener);
}

/** The kernel once it has loaded; the first call starts loading it. */
export function readyGeometryKernel(): GeometryKernel | null {
  if (!ready) void whenGeometryKernelReady().catch(() => undefined);
  return ready;
}

/** Resolves with the kernel, loading it once. A failed load may be tried again. */
export function whenGeometryKernelReady(load: () => Promise<GeometryKernel> = () => loadGeometryKernel()): Promise<GeometryKernel> {
  if (ready) return Promise.resolve(ready);
  loading ??= load().then(
    (kernel) => {
      ready = kernel;
      for (const listener of [...readyListeners]) listener();
      return kernel;
    },
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}
