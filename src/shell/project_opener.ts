// Opening a project file is provided by the project storage; until it has
// registered its opener, files the host hands over stay pending in the host.
import { dispatchAppEvent } from "../base/events/app_events";

export type ProjectOpener = (path: string) => Promise<boolean>;

/** Announced when the host holds files for the page; registering an opener announces it too. */
export const HOST_OPEN_FILES_EVENT = "qel:host-open-files";

let opener: ProjectOpener | null = null;

/** Registers the opener; files that waited for one (the command line's) are taken at once. */
export function registerProjectOpener(next: ProjectOpener | null): void {
  opener = next;
  if (next) dispatchAppEvent(HOST_OPEN_FILES_EVENT);
}

export function projectOpener(): ProjectOpener | null {
  return opener;
}

// The last paths handed to an opener, so that a test can see a file the
// application opened on its own before the test could listen.
const HANDED_PATHS_KEPT = 64;
const handedPaths: string[] = [];

/** Hands a path to the registered opener; false when there is none or it did not open. */
export function openWithProjectOpener(path: string): Promise<boolean> {
  if (!opener) return Promise.resolve(false);
  handedPaths.push(path);
  if (handedPaths.length > HANDED_PATHS_KEPT) handedPaths.shift();
  return opener(path);
}

export function pathsHandedToOpener(): readonly string[] {
  return handedPaths;
}
