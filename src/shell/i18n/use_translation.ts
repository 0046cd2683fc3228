// Components speak through `t`; this hook re-renders them whenever the locale
// changes or its dictionary grows, and asks for the full dictionary the first
// time a screen appears.

import { useEffect, useSyncExternalStore } from "react";
import { getLocale, getMessagesRevision, loadDeferredDictionary, subscribe, t, type Locale } from "./i18n";

export interface Translation {
  t: typeof t;
  locale: Locale;
}

export function useTranslation(): Translation {
  useSyncExternalStore(subscribe, getMessagesRevision, getMessagesRevision);
  useEffect(() => {
    void loadDeferredDictionary();
  }, []);
  return { t, locale: getLocale() };
}
