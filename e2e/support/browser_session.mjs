import { after, before } from "node:test";
import { launchChromium } from "./chromium.mjs";
import { startUiServer } from "./ui_server.mjs";

/**
 * Serves the built UI and launches Chromium once for the calling test file;
 * both are stopped after its last test. Read `session.server` and
 * `session.browser` inside tests.
 */
export function useBrowserSession() {
  const session = { server: null, browser: null };
  before(async () => {
    session.server = await startUiServer();
    session.browser = await launchChromium();
  });
  after(async () => {
    await session.browser?.close();
    await session.server?.stop();
  });
  return session;
}
