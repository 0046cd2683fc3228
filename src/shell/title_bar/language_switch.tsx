// Two small segments, 简体中文 and English, at the right of the title bar.

import { LOCALE_SWITCH_OPTIONS, documentLanguage, setLocale } from "../i18n/i18n";
import { useTranslation } from "../i18n/use_translation";

export function LanguageSwitch() {
  const { t, locale } = useTranslation();
  return (
    <div className="title-bar-segmented" role="radiogroup" aria-label={t("shell.language")} data-testid="language-switch">
      {LOCALE_SWITCH_OPTIONS.map((option) => (
        <button
          key={option.locale}
          type="button"
          role="radio"
          lang={documentLanguage(option.locale)}
          aria-checked={option.locale === locale}
          className={option.locale === locale ? "title-bar-segment is-selected" : "title-bar-segment"}
          data-testid={`language-switch-${option.locale}`}
          onClick={() => void setLocale(option.locale)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}
