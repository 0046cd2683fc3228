// Tests wait for the condition they need, never for a fixed time: a fixed
// sleep is either too short on a busy machine or wasted on an idle one.

/**
 * Calls `read` until `accept` holds for what it returned, and gives that
 * value back; throws after `timeoutMs`, naming `what` and the last value.
 * @template T
 * @param {() => T | Promise<T>} read
 * @param {(value: T) => boolean} accept
 * @param {{ what?: string, timeoutMs?: number, intervalMs?: number }} [options]
 * @returns {Promise<T>}
 */
export async function pollUntil(read, accept, { what = "the condition", timeoutMs = 10000, intervalMs = 25 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (accept(value)) return value;
    if (Date.now() > deadline) throw new Error(`waited ${timeoutMs} ms for ${what}; last seen: ${JSON.stringify(value)}`);
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}
