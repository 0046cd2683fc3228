// The dark or light theme: a setting with an application event of its own, and
// a mark on the document element that the style sheet keys its palette on.

import { dispatchAppEvent } from "../base/events/app_events";
import { DEFAULT_WORKSPACE_BACKGROUND } from "../canvas/pages";
import { setSetting } from "./settings/settings_store";
import { THEME_SETTING, readTheme, themeFrom, type Theme } from "./settings/shared_defaults";

export type { Theme } from "./settings/shared_defaults";

export const THEME_CHANGED_EVENT = "qel:theme-changed";

export interface ThemeChangedDetail {
  theme: Theme;
}

/** The part of an element the theme mark touches. */
export interface ThemeTarget {
  dataset: DOMStringMap;
  classList: Pick<DOMTokenList, "toggle">;
}

function documentRoot(): ThemeTarget | null {
  return typeof document === "undefined" ? null : document.documentElement;
}

export function getTheme(): Theme {
  return readTheme();
}

/** Marks the element with the theme's name as `data-theme` and as a `dark` or `light` class. */
export function markDocumentTheme(theme: Theme, target: ThemeTarget | null = documentRoot()): void {
  if (!target) return;
  target.dataset.theme = theme;
  target.classList.toggle("dark", theme === "dark");
  target.classList.toggle("light", theme === "light");
}

/** Applies, stores and announces a theme; anything but "light" is dark. */
export function setTheme(theme: unknown): Theme {
  const normalized = themeFrom(theme);
  markDocumentTheme(normalized);
  setSetting(THEME_SETTING, normalized);
  const detail: ThemeChangedDetail = { theme: normalized };
  dispatchAppEvent(THEME_CHANGED_EVENT, detail);
  return normalized;
}

/** Start-up: marks the document with the stored theme. */
export function applySavedTheme(): Theme {
  const theme = getTheme();
  markDocumentTheme(theme);
  return theme;
}

/** The colours the stage paints itself with (board, rulers, grid), which follow the theme. */
export interface StagePalette {
  /** The board colour to show for a document's stored board colour. */
  board(stored: string): string;
  boardDots: string;
  rulerBackground: string;
  rulerInk: string;
  grid: string;
}

const DARK_STAGE: StagePalette = {
  board: (stored) => stored,
  boardDots: "radial-gradient(circle, rgba(255, 255, 255, 0.16) 0.75px, transparent 0.75px)",
  rulerBackground: "#1f1f1f",
  rulerInk: "rgba(255, 255, 255, 0.55)",
  grid: "rgba(255, 255, 255, 0.08)",
};

// A new document's board colour follows the theme; a colour the person chose is kept in both.
const LIGHT_BOARD = "#e3e3e6";

const LIGHT_STAGE: StagePalette = {
  board: (stored) => (stored.trim().toLowerCase() === DEFAULT_WORKSPACE_BACKGROUND ? LIGHT_BOARD : stored),
  boardDots: "radial-gradient(circle, rgba(0, 0, 0, 0.18) 0.75px, transparent 0.75px)",
  rulerBackground: "#f4f4f5",
  rulerInk: "rgba(0, 0, 0, 0.55)",
  grid: "rgba(0, 0, 0, 0.08)",
};

/** The stage's colours for a theme (by default the one the document is marked with). */
export function stagePalette(theme: Theme | undefined = documentRoot()?.dataset.theme === "light" ? "light" : "dark"): StagePalette {
  return theme === "light" ? LIGHT_STAGE : DARK_STAGE;
}
