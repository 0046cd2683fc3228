// One icon button that flips between the dark and the light theme. It follows
// the theme event, so a change made anywhere else shows here too.

import { useSyncExternalStore } from "react";
import { onAppEvent } from "../../base/events/app_events";
import { useTranslation } from "../i18n/use_translation";
import { THEME_CHANGED_EVENT, getTheme, setTheme, type Theme } from "../theme";

function subscribeToTheme(onChange: () => void): () => void {
  return onAppEvent(THEME_CHANGED_EVENT, onChange);
}

export function useTheme(): Theme {
  return useSyncExternalStore(subscribeToTheme, getTheme, getTheme);
}

function MoonIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
      <path
        d="M11.6 8.7A5 5 0 0 1 5.3 2.4a5 5 0 1 0 6.3 6.3Z"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.2"
        strokeLinejoin="round"
      />
    </svg>
  );
}

function SunIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
      <circle cx="7" cy="7" r="2.6" fill="none" stroke="currentColor" strokeWidth="1.2" />
      <path
        d="M7 0.8v1.6M7 11.6v1.6M0.8 7h1.6M11.6 7h1.6M2.6 2.6l1.1 1.1M10.3 10.3l1.1 1.1M2.6 11.4l1.1-1.1M10.3 3.7l1.1-1.1"
        stroke="currentColor"
        strokeWidth="1.2"
        strokeLinecap="round"
      />
    </svg>
  );
}

export function ThemeSwitch() {
  const { t } = useTranslation();
  const theme = useTheme();
  const label = theme === "dark" ? t("shell.theme.switchToLight") : t("shell.theme.switchToDark");
  return (
    <button
      type="button"
      className="title-bar-icon-button"
      data-testid="theme-switch"
      data-theme-current={theme}
      aria-label={label}
      title={label}
      onClick={() => setTheme(theme === "dark" ? "light" : "dark")}
    >
      {theme === "dark" ? <MoonIcon /> : <SunIcon />}
    </button>
  );
}
