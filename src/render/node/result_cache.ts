// The painter's result caches: least recently used first out, keyed by the
// JSON of the parameters that made the result, so two requests that would
// compute the same thing share one entry.

/** The named caches and how many entries each keeps. */
export const RESULT_CACHE_LIMITS = { boolean: 24, customBlend: 24, softPath: 32 } as const;
export type ResultCacheName = keyof typeof RESULT_CACHE_LIMITS;

export class ResultCache<T> {
  private readonly entries = new Map<string, T>();

  constructor(readonly limit: number) {}

  /** The key of a parameter record: its JSON, with object keys in sorted order so their order does not matter. */
  static keyOf(params: unknown): string {
    return JSON.stringify(params, (_key, value: unknown) =>
      value !== null && typeof value === "object" && !Array.isArray(value)
        ? Object.fromEntries(Object.entries(value as Record<string, unknown>).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)))
        : value,
    );
  }

  get(params: unknown): T | undefined {
    const key = ResultCache.keyOf(params);
    const value = this.entries.get(key);
    if (value === undefined) return undefined;
    // Re-inserting moves the entry to the most recently used end.
    this.entries.delete(key);
    this.entries.set(key, value);
    return value;
  }

  set(params: unknown, value: T): void {
    const key = ResultCache.keyOf(params);
    this.entries.delete(key);
    this.entries.set(key, value);
    while (this.entries.size > this.limit) {
      const oldest = this.entries.keys().next().value as string;
      this.entries.delete(oldest);
    }
  }

  get size(): number {
    return this.entries.size;
  }

  clear(): void {
    this.entries.clear();
  }
}

/** One cache of each name, sized as RESULT_CACHE_LIMITS says. */
export function resultCaches(): { [K in ResultCacheName]: ResultCache<unknown> } {
  return {
    boolean: new ResultCache(RESULT_CACHE_LIMITS.boolean),
    customBlend: new ResultCache(RESULT_CACHE_LIMITS.customBlend),
    softPath: new ResultCache(RESULT_CACHE_LIMITS.softPath),
  };
}
