import { useSyncExternalStore } from "react";
import { useTranslation } from "../i18n/use_translation";
import { projectLoadingText, subscribeProjectLoading } from "./project_loading";
import "./project_loading_indicator.css";

/** The loading text over the editor area while a project opens. */
export function ProjectLoadingIndicator() {
  const { t } = useTranslation();
  const key = useSyncExternalStore(subscribeProjectLoading, projectLoadingText);
  if (!key) return null;
  return (
    <div className="project-loading" role="status" aria-live="polite" data-testid="project-loading">
      <span className="project-loading-spinner" aria-hidden="true" />
      <span>{t(key)}</span>
    </div>
  );
}
