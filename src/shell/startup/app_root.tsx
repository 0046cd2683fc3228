import { useEffect, useState } from "react";
import { onAppEvent } from "../../base/events/app_events";
import { t } from "../i18n/i18n";
import { EditorWorkspace } from "../workspace/editor_workspace";
import { RootScreen } from "../layout/root_screen";
import { openWithProjectOpener, projectOpener } from "../project_opener";
import { showWorkspaceNotice } from "../workspace/workspace_notices";
import { createPendingFileLoop } from "./pending_files";
import type { StartModes } from "./start_modes";

export const TEST_RENDER_CRASH_EVENT = "qel:test-render-crash";

/**
 * Takes the files the desktop host holds for the page while the root screen
 * is shown. Until a project opener is registered the files stay with the host.
 */
function usePendingProjectFiles(): void {
  useEffect(() => {
    const desktop = window.qelDesktop;
    if (!desktop?.takePendingQelFiles) return;
    const loop = createPendingFileLoop({
      take: () => desktop.takePendingQelFiles(),
      open: openWithProjectOpener,
      // A notice, not a modal alert: the file came from outside (the command
      // line, a second launch), and a modal would stop the page until answered.
      onOpenFailed: () => showWorkspaceNotice(t("editor.openFailed")),
    });
    const request = () => {
      if (projectOpener()) void loop.request();
    };
    request();
    const off = onAppEvent("qel:host-open-files", request);
    return () => {
      off();
      loop.stop();
    };
  }, []);
}

/** Under automation only: lets a test make rendering fail to reach the error screen. */
function useTestRenderCrash(): void {
  const [crash, setCrash] = useState<Error | null>(null);
  useEffect(() => {
    if (!window.__QEL_AUTOMATION__) return;
    return onAppEvent(TEST_RENDER_CRASH_EVENT, () => setCrash(new Error("Rendering failed on request of a test")));
  }, []);
  if (crash) throw crash;
}

export function AppRoot({ modes }: { modes: StartModes }) {
  usePendingProjectFiles();
  useTestRenderCrash();
  return <RootScreen modes={modes} editor={<EditorWorkspace />} />;
}
