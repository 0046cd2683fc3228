import { useTranslation } from "../i18n/use_translation";

/** What the editor area shows until a document is open. */
export function EditorPlaceholder({ onNewDocument }: { onNewDocument?: () => void }) {
  const { t } = useTranslation();
  return (
    <main className="editor-area" data-testid="editor-area">
      <div className="editor-placeholder">
        <svg className="editor-placeholder-mark" viewBox="0 0 44 44" aria-hidden="true">
          <rect x="6.5" y="6.5" width="31" height="31" rx="3" fill="none" stroke="currentColor" strokeDasharray="3 3" />
          <path d="M13 30 C17 17 25 15 31 14" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
          <rect x="11" y="28" width="4" height="4" rx="0.5" fill="currentColor" />
          <circle cx="31" cy="14" r="2" fill="currentColor" />
        </svg>
        <p className="editor-placeholder-title">{t("shell.editor.empty.title")}</p>
        <p className="editor-placeholder-hint">{t("shell.editor.empty.body")}</p>
        {onNewDocument && (
          <button type="button" className="editor-placeholder-action" data-testid="new-document" onClick={onNewDocument}>
            {t("shell.editor.newDocument")}
          </button>
        )}
      </div>
    </main>
  );
}
