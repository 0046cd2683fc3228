import { useState } from "react";
import { PRODUCT_NAME } from "../app_version";
import { buildDiagnosticsReport } from "../diagnostics/diagnostics_report";
import { sanitizeText } from "../../base/log/sanitize";
import { useTranslation } from "../i18n/use_translation";
import { ProductMark } from "../title_bar/title_bar";
import "./error_screen.css";

function errorText(error: unknown): string | null {
  if (error instanceof Error && error.message) return sanitizeText(error.message);
  if (typeof error === "string" && error) return sanitizeText(error);
  return null;
}

export function ErrorScreen({ error }: { error: unknown }) {
  const { t } = useTranslation();
  const [detailsOpen, setDetailsOpen] = useState(false);
  const [copied, setCopied] = useState(false);
  const message = errorText(error);

  const copyDiagnostics = async () => {
    const report = buildDiagnosticsReport({ app: { name: PRODUCT_NAME }, error, source: "render-boundary" });
    try {
      await navigator.clipboard.writeText(report);
      setCopied(true);
    } catch {
      // The button keeps its label, so the user can try again.
    }
  };

  return (
    <div className="error-screen" role="alert" data-testid="error-screen">
      <div className="error-screen-card">
        <ProductMark size={40} />
        <h1 className="error-screen-title">{t("app.error.title")}</h1>
        <p className="error-screen-body">{t("app.error.body")}</p>
        <div className="error-screen-actions">
          <button type="button" className="error-screen-primary" data-testid="error-reload" onClick={() => window.location.reload()}>
            {t("app.error.reload")}
          </button>
          <button
            type="button"
            className="error-screen-secondary"
            data-testid="error-details-toggle"
            aria-expanded={detailsOpen}
            onClick={() => setDetailsOpen((open) => !open)}
          >
            {detailsOpen ? t("app.error.hideDetails") : t("app.error.details")}
          </button>
        </div>
        {detailsOpen && (
          <div className="error-screen-details" data-testid="error-details">
            <pre className="error-screen-message">{message ?? t("app.error.unknown")}</pre>
            <button type="button" className="error-screen-secondary" data-testid="error-copy-diagnostics" onClick={() => void copyDiagnostics()}>
              {copied ? t("app.error.copied") : t("app.error.copyDiagnostics")}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
