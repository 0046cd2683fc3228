// The dark or light theme: a setting with an application event of its own, and
// a mark on the document element that the style sheet keys its palette on.

import { dispatchAppEvent } from "../base/events/app_events";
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
