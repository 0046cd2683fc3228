// Documents and nodes are shared by reference between history, caches and the
// spatial index, so an accidental in-place change corrupts all of them at once.
// Development builds and tests freeze what the model returns to make such a
// change throw where it happens; production builds skip the walk for speed.

function developmentBuild(): boolean {
  const env = (import.meta as { env?: { DEV?: boolean; MODE?: string } }).env;
  if (env?.DEV || env?.MODE === "test") return true;
  const proc = (globalThis as { process?: { env?: Record<string, string | undefined> } }).process;
  return Boolean(proc?.env?.VITEST);
}

export const FREEZE_RECORDS = developmentBuild();

/** Freezes a record and everything reachable from it (development builds only). */
export function freezeDeep<T>(value: T): T {
  if (!FREEZE_RECORDS) return value;
  deepFreeze(value);
  return value;
}

function deepFreeze(value: unknown): void {
  if (value === null || typeof value !== "object" || Object.isFrozen(value)) return;
  Object.freeze(value);
  for (const key of Object.keys(value)) deepFreeze((value as Record<string, unknown>)[key]);
}
