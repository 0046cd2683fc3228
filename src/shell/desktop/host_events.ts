// Events the desktop host raises in the page. The host dispatches them as DOM
// events on the window; they continue on the application event bus, where the
// shell's modules listen.
//
// - "qel:host-open-files": a later launch of the application on this profile
//   handed over project files (detail `{ files }`); they wait in the host's
//   pending list, taken with `take_pending_qel_files`.
// - "qel:host-before-close": the window is closing (its close button or the
//   window manager). The detail's `waitUntil(promise)` holds the close until
//   the promise settles, at most 3 s, so drafts and crash drafts can be
//   written first. Listeners must not ask the user anything.
import { dispatchAppEvent } from "../../base/events/app_events";
import { HOST_OPEN_FILES_EVENT } from "../project_opener";

export const HOST_BEFORE_CLOSE_EVENT = "qel:host-before-close";

export interface HostBeforeCloseDetail {
  waitUntil(work: Promise<unknown>): void;
}

const RELAYED = [HOST_OPEN_FILES_EVENT, HOST_BEFORE_CLOSE_EVENT];

/** Passes the host's events from `target` to the application event bus; returns the undo. */
export function relayHostEvents(target: Pick<Window, "addEventListener" | "removeEventListener">): () => void {
  const removers = RELAYED.map((name) => {
    const relay = (event: Event) => dispatchAppEvent(name, (event as CustomEvent).detail);
    target.addEventListener(name, relay);
    return () => target.removeEventListener(name, relay);
  });
  return () => removers.forEach((remove) => remove());
}
