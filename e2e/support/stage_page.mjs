// A new design opened in the application page in Chromium, and the stage's
// state as the automation hooks read it, for the real-input editor tests.

import { pollUntil } from "./poll.mjs";

/** A 1440 × 900 page of the session's UI with a new design on its stage; page errors are collected. */
export async function openNewDesign(session) {
  const page = await session.browser.newPage({ viewport: { width: 1440, height: 900 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(() => (window.__QEL_AUTOMATION__ = true));
  await page.goto(session.server.url);
  await page.getByTestId("new-document").click();
  await page.getByTestId("page-stage").waitFor();
  await pollUntil(() => page.evaluate(() => window.qelAutomation?.stage?.() ?? null), (s) => s !== null && s.stage !== null, { what: "the stage" });
  return { page, errors };
}

export const stageState = (page) => page.evaluate(() => window.qelAutomation.stage());
export const documentOf = (page) => page.evaluate(() => window.qelAutomation.currentDocument());

/** The history's entry names up to the current one, without their common key prefix. */
export async function historyNames(page) {
  const { history } = await stageState(page);
  const current = history.findIndex((e) => e.active);
  return history.slice(0, current + 1).map((e) => e.name.replace("editor.history.entry.", ""));
}

/** Resolves after two animation frames: what the last input changed has been painted. */
export const settled = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

/** Where a page point shows on the screen at the stage's camera. */
export async function screenOf(page, x, y) {
  const { camera, stage } = await stageState(page);
  return [stage.left + camera.panX + x * camera.zoom, stage.top + camera.panY + y * camera.zoom];
}
