// Covers of library entries kept by path, read from the cover store at most
// two at a time and remembered (64 at most) for the life of the page.

import { coverStore } from "../../storage/library/cover_store";

export const COVER_JOBS_AT_ONCE = 2;
export const COVERS_REMEMBERED = 64;

const remembered = new Map<string, string | null>();
const waiting: (() => void)[] = [];
let running = 0;

function remember(key: string, cover: string | null): void {
  remembered.delete(key);
  remembered.set(key, cover);
  if (remembered.size > COVERS_REMEMBERED) remembered.delete(remembered.keys().next().value!);
}

function next(): void {
  while (running < COVER_JOBS_AT_ONCE && waiting.length > 0) waiting.shift()!();
}

/**
 * The cover kept for `key`, or null. `version` (the entry's last change) is
 * part of what is remembered, so a file saved again shows its new cover.
 */
export function loadCover(key: string, version = 0, read: (key: string) => Promise<string | null> = (k) => coverStore.get(k)): Promise<string | null> {
  const memo = `${version}:${key}`;
  if (remembered.has(memo)) return Promise.resolve(remembered.get(memo)!);
  return new Promise((resolve) => {
    waiting.push(() => {
      running += 1;
      read(key)
        .catch(() => null)
        .then((cover) => {
          remember(memo, cover);
          resolve(cover);
        })
        .finally(() => {
          running -= 1;
          next();
        });
    });
    next();
  });
}
