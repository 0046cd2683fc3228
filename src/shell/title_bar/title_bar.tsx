// The window's own title bar: the host window has no system decorations, so the
// page provides the drag region and the window buttons.

import { useCallback, useEffect, useState, type MouseEvent } from "react";
import { PRODUCT_NAME } from "../app_version";
import {
  closeWindow,
  dragRegionAction,
  isWindowMaximized,
  minimizeWindow,
  startWindowDragging,
  toggleMaximizeWindow,
} from "../desktop/window_controls";
import { useTranslation } from "../i18n/use_translation";
import { AppMenu } from "./app_menu";
import { DocumentTabs } from "./document_tabs";
import { LanguageSwitch } from "./language_switch";
import { ThemeSwitch } from "./theme_switch";
import { ZoomControl } from "./zoom_control";
import "./title_bar.css";
import { logError } from "../../base/log/sanitize";

function reportWindowError(error: unknown): void {
  logError("Window command failed:", error);
}

/** The product's mark: a curve and its nodes on the accent colour. */
export function ProductMark({ size = 16 }: { size?: number }) {
  return (
    <svg className="product-mark" width={size} height={size} viewBox="0 0 16 16" aria-hidden="true">
      <rect x="0" y="0" width="16" height="16" rx="4" fill="var(--accent)" />
      <path d="M3.5 11.5 C5.5 4 10 4 12.5 4.5" fill="none" stroke="#fff" strokeWidth="1.5" strokeLinecap="round" />
      <circle cx="12.5" cy="4.5" r="1.6" fill="#fff" />
      <rect x="2.5" y="10.5" width="2.5" height="2.5" rx="0.5" fill="#fff" />
    </svg>
  );
}

function MinimizeIcon() {
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true" shapeRendering="crispEdges">
      <path d="M0 5.5 H10" stroke="currentColor" strokeWidth="1" />
    </svg>
  );
}

function MaximizeIcon() {
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true" shapeRendering="crispEdges">
      <rect x="0.5" y="0.5" width="9" height="9" fill="none" stroke="currentColor" strokeWidth="1" />
    </svg>
  );
}

function RestoreIcon() {
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true" shapeRendering="crispEdges">
      <rect x="0.5" y="2.5" width="7" height="7" fill="none" stroke="currentColor" strokeWidth="1" />
      <path d="M2.5 2.5 V0.5 H9.5 V7.5 H7.5" fill="none" stroke="currentColor" strokeWidth="1" />
    </svg>
  );
}

function CloseIcon() {
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
      <path d="M0.5 0.5 L9.5 9.5 M9.5 0.5 L0.5 9.5" stroke="currentColor" strokeWidth="1.1" />
    </svg>
  );
}

/** Tracks the host window's maximised state; a resize is the only outside sign it changed. */
function useWindowMaximized(enabled: boolean): [boolean, () => void] {
  const [maximized, setMaximized] = useState(false);

  const refresh = useCallback(() => {
    if (!enabled) return;
    isWindowMaximized().then(setMaximized, reportWindowError);
  }, [enabled]);

  useEffect(() => {
    if (!enabled) return;
    refresh();
    window.addEventListener("resize", refresh);
    return () => window.removeEventListener("resize", refresh);
  }, [enabled, refresh]);

  return [maximized, refresh];
}

export interface TitleBarProps {
  /** Inside the desktop host the page draws the window buttons itself. */
  showWindowControls: boolean;
  onOpenAbout: () => void;
}

export function TitleBar({ showWindowControls, onOpenAbout }: TitleBarProps) {
  const { t } = useTranslation();
  const [maximized, refreshMaximized] = useWindowMaximized(showWindowControls);
  const aboutLabel = t("shell.about", { product: PRODUCT_NAME });
  const maximizeLabel = maximized ? t("shell.window.restore") : t("shell.window.maximize");

  const toggleMaximize = useCallback(() => {
    toggleMaximizeWindow().then(refreshMaximized, reportWindowError);
  }, [refreshMaximized]);

  const onDragRegionMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    if (!showWindowControls) return;
    const target = event.target as Element;
    const action = dragRegionAction({
      button: event.button,
      detail: event.detail,
      onControl: target.closest("button, a, input, select, textarea") !== null,
    });
    if (action === "start-dragging") {
      event.preventDefault();
      startWindowDragging().catch(reportWindowError);
    } else if (action === "toggle-maximize") {
      event.preventDefault();
      toggleMaximize();
    }
  };

  return (
    <header className="title-bar" data-testid="title-bar">
      <button
        type="button"
        className="title-bar-brand"
        data-testid="about-open"
        title={aboutLabel}
        aria-label={aboutLabel}
        onClick={onOpenAbout}
      >
        <ProductMark />
        <span className="title-bar-product-name">{PRODUCT_NAME}</span>
      </button>
      <AppMenu />
      <DocumentTabs />
      <div className="title-bar-drag-region" data-testid="title-bar-drag-region" onMouseDown={onDragRegionMouseDown} />
      <div className="title-bar-tools">
        <ZoomControl />
        <LanguageSwitch />
        <ThemeSwitch />
      </div>
      {showWindowControls && (
        <div className="title-bar-window-controls">
          <button
            type="button"
            className="window-button"
            data-testid="window-minimize"
            aria-label={t("shell.window.minimize")}
            title={t("shell.window.minimize")}
            onClick={() => minimizeWindow().catch(reportWindowError)}
          >
            <MinimizeIcon />
          </button>
          <button
            type="button"
            className="window-button"
            data-testid="window-maximize"
            aria-label={maximizeLabel}
            title={maximizeLabel}
            onClick={toggleMaximize}
          >
            {maximized ? <RestoreIcon /> : <MaximizeIcon />}
          </button>
          <button
            type="button"
            className="window-button window-button-close"
            data-testid="window-close"
            aria-label={t("shell.window.close")}
            title={t("shell.window.close")}
            onClick={() => closeWindow().catch(reportWindowError)}
          >
            <CloseIcon />
          </button>
        </div>
      )}
    </header>
  );
}
