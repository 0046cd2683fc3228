import { useEffect, useRef, type KeyboardEvent, type MouseEvent, type RefObject } from "react";
import { PRODUCT_NAME } from "../app_version";
import { ProductMark } from "../title_bar/title_bar";
import { useTranslation } from "../i18n/use_translation";
import { LICENSE_DOCUMENT_SOURCES, licenseDocumentsStatusText, useAboutInfo } from "./about_info";
import "./about_box.css";

const PENDING = "…";

function sectionTestId(title: string): string {
  return `about-document-${title.toLowerCase().replace(/[^a-z0-9]+/g, "-")}`;
}

/** Moves focus into the dialog while it is open and gives it back when it closes. */
function useDialogFocus(initial: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    initial.current?.focus();
    return () => previous?.focus();
  }, [initial]);
}

export function AboutBox({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const { info, documents } = useAboutInfo();
  const dialogRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef<HTMLButtonElement>(null);
  useDialogFocus(closeRef);

  useEffect(() => {
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      onClose();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [onClose]);

  // Keep Tab inside the dialog so the page behind it cannot be reached while it is modal.
  const trapTab = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "Tab" || !dialogRef.current) return;
    const focusable = dialogRef.current.querySelectorAll<HTMLElement>("button, summary, [tabindex]:not([tabindex='-1'])");
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    if (!first || !last) return;
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  const closeOnBackdrop = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };

  const status = licenseDocumentsStatusText(documents);
  const loaded = documents.status === "loaded" ? documents.documents : null;

  return (
    <div className="about-backdrop" data-testid="about-backdrop" onMouseDown={closeOnBackdrop}>
      <div
        ref={dialogRef}
        className="about-box"
        data-testid="about-box"
        role="dialog"
        aria-modal="true"
        aria-labelledby="about-box-title"
        onKeyDown={trapTab}
      >
        <header className="about-header">
          <ProductMark size={32} />
          <div className="about-identity">
            <h2 id="about-box-title" className="about-product-name">
              {PRODUCT_NAME}
            </h2>
            <dl className="about-facts">
              <dt>{t("shell.about.version")}</dt>
              <dd data-testid="about-version">{info?.version ?? PENDING}</dd>
              <dt>{t("shell.about.platform")}</dt>
              <dd data-testid="about-platform">{info?.platform ?? PENDING}</dd>
            </dl>
          </div>
        </header>

        <section className="about-documents" aria-label={t("shell.about.documents")}>
          {status !== null && (
            <p
              className={documents.status === "failed" ? "about-documents-status is-error" : "about-documents-status"}
              data-testid="about-documents-status"
              role={documents.status === "failed" ? "alert" : "status"}
            >
              {status}
            </p>
          )}
          {LICENSE_DOCUMENT_SOURCES.map((source, index) => {
            const loadedDocument = loaded?.[index];
            return (
              <details key={source.path} className="about-document" data-testid={sectionTestId(source.title)}>
                <summary
                  className="about-document-title"
                  aria-disabled={loadedDocument ? undefined : "true"}
                  // Until the text is in there is nothing to expand.
                  onClick={loadedDocument ? undefined : (event) => event.preventDefault()}
                >
                  {source.title}
                </summary>
                {loadedDocument && <pre className="about-document-text">{loadedDocument.text}</pre>}
              </details>
            );
          })}
        </section>

        <footer className="about-footer">
          <button ref={closeRef} type="button" className="about-close" data-testid="about-close" onClick={onClose}>
            {t("release.close")}
          </button>
        </footer>
      </div>
    </div>
  );
}
