// The loading text shown while a project opens: from the start of the open
// until it ends, then two more display frames or 150 ms, whichever comes
// first, so the first frame of the opened project is painted under it.

type Listener = () => void;

const listeners = new Set<Listener>();
let shown: string | null = null;
let running = 0;

function notify(): void {
  for (const listener of listeners) listener();
}

/** The message key shown now, or null. */
export function projectLoadingText(): string | null {
  return shown;
}

export function subscribeProjectLoading(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Two display frames or 150 ms, whichever comes first (frames never come in a hidden page). */
function afterSettle(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 150);
    if (typeof requestAnimationFrame !== "function") return;
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(timer);
        resolve();
      }),
    );
  });
}

/** Runs `work` with `key` as the loading text. */
export async function withProjectLoading<T>(key: string, work: () => Promise<T>): Promise<T> {
  running += 1;
  shown = key;
  notify();
  try {
    return await work();
  } finally {
    await afterSettle();
    running -= 1;
    if (running === 0) {
      shown = null;
      notify();
    }
  }
}
