// The user interface's start-up, in order: desktop bridges, theme, error
// capture, locale, then the root screen. Each step catches its own failure,
// logs it and lets start-up go on, so the interface always renders.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { bootCanvasMcpLink } from "../../agent/cli_bridge/mcp_link_boot";
import { designStore } from "../../canvas/editor/store/design_store";
import { startAgentCanvasHost } from "../agent_canvas_host";
import { installDesktopBridges } from "../desktop/desktop_bridge";
import { relayHostEvents } from "../desktop/host_events";
import { installGlobalErrorCapture } from "../diagnostics/error_capture";
import { logError } from "../../base/log/sanitize";
import { installBundledFonts } from "../../render/fonts/font_loader";
import { loadBlurKernel } from "../../render/effects/blur_effects";
import { ErrorBoundary } from "../error_screen/error_boundary";
import { installProjectFileCommands } from "../project_files/project_file_commands";
import { startExportDialog } from "../../panels/export/start_export_dialog";
import { initLocale } from "../i18n/i18n";
import { getSetting, onSettingChange } from "../settings/settings_store";
import { applySavedTheme } from "../theme";
import { AppRoot } from "./app_root";
import { createsProjectAtStart, parseStartModes } from "./start_modes";
import { startNewDocument } from "../workspace/editor_workspace";

export async function bootstrap(container: HTMLElement): Promise<void> {
  const modes = parseStartModes(window.location.search);
  try {
    installDesktopBridges(window);
    relayHostEvents(window);
  } catch (error) {
    logError("[bootstrap] Desktop bridge installation failed:", error);
  }
  try {
    bootCanvasMcpLink({
      readSetting: getSetting,
      watchSetting: onSettingChange,
      documentId: () => designStore.getState().activeDocumentId,
      watchDocument: (changed) =>
        designStore.subscribe((state, previous) => {
          if (state.activeDocumentId !== previous.activeDocumentId) changed();
        }),
    });
  } catch (error) {
    logError("[bootstrap] The MCP link could not start:", error);
  }
  startAgentCanvasHost();
  installProjectFileCommands(window);
  startExportDialog();
  try {
    applySavedTheme();
  } catch (error) {
    logError("[bootstrap] Theme could not be applied:", error);
  }
  installGlobalErrorCapture(window);
  void installBundledFonts();
  // Blurs and inner effects draw through the engine's kernels; loaded now, exports and captures have them from the first frame.
  void loadBlurKernel();
  try {
    await initLocale();
  } catch (error) {
    logError("[bootstrap] Locale initialization fallback:", error);
  }
  // Embedded, harness and companion pages open on an "Untitled" project instead of the welcome screen.
  if (createsProjectAtStart(modes)) startNewDocument();
  try {
    createRoot(container).render(
      <StrictMode>
        <ErrorBoundary>
          <AppRoot modes={modes} />
        </ErrorBoundary>
      </StrictMode>,
    );
  } catch (error) {
    logError("[bootstrap] Root render exception:", error);
  }
}
