import { useState, type KeyboardEvent } from "react";
import { designStore } from "../../canvas/editor/store/design_store";
import { useDesignStore } from "../../canvas/editor/store/use_design_store";
import { useTranslation } from "../../shell/i18n/use_translation";
import "./pages_panel.css";

/** The pages of the open document: focus, add, rename, duplicate, reorder and delete. */
export function PagesPanel() {
  const { t } = useTranslation();
  const pages = useDesignStore((s) => s.nodes);
  const focusedId = useDesignStore((s) => s.editingNodeId);
  const [renaming, setRenaming] = useState<string | null>(null);
  const store = () => designStore.getState();

  const finishRename = (pageId: string, value: string) => {
    setRenaming(null);
    const name = value.trim();
    if (name !== "") store().renameEditorPage(pageId, name);
  };
  const onRenameKey = (pageId: string) => (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") finishRename(pageId, event.currentTarget.value);
    else if (event.key === "Escape") setRenaming(null);
  };

  return (
    <section className="pages-panel" data-testid="pages-panel" aria-label={t("editor.pages.title")}>
      <header className="pages-panel-header">
        <span>{t("editor.pages.title")}</span>
        <button type="button" data-testid="page-add" title={t("editor.pages.add")} aria-label={t("editor.pages.add")} onClick={() => store().addEditorPage()}>
          +
        </button>
      </header>
      <ol className="pages-list">
        {pages.map((page, index) => (
          <li key={page.id} className="pages-row" data-testid="page-row" aria-current={page.id === focusedId ? "page" : undefined}>
            {renaming === page.id ? (
              <input
                className="pages-rename"
                data-testid="page-rename"
                defaultValue={page.data.label}
                autoFocus
                onKeyDown={onRenameKey(page.id)}
                onBlur={(event) => finishRename(page.id, event.currentTarget.value)}
              />
            ) : (
              <button
                type="button"
                className="pages-label"
                data-testid="page-label"
                onClick={() => store().openExistingEditorPage(page.id)}
                onDoubleClick={() => setRenaming(page.id)}
              >
                {page.data.label}
              </button>
            )}
            <span className="pages-actions">
              <button type="button" aria-label={t("editor.pages.moveUp")} title={t("editor.pages.moveUp")} disabled={index === 0} onClick={() => store().reorderEditorPage(page.id, -1)}>
                ↑
              </button>
              <button type="button" aria-label={t("editor.pages.moveDown")} title={t("editor.pages.moveDown")} disabled={index === pages.length - 1} onClick={() => store().reorderEditorPage(page.id, 1)}>
                ↓
              </button>
              <button
                type="button"
                data-testid="page-duplicate"
                aria-label={t("editor.pages.duplicate")}
                title={t("editor.pages.duplicate")}
                onClick={() => store().duplicateEditorPage(page.id, { copySuffix: t("editor.pages.copySuffix"), defaultLabel: t("editor.pages.defaultLabel") })}
              >
                <svg viewBox="0 0 12 12" width="11" height="11" aria-hidden="true">
                  <rect x="1" y="3.5" width="7" height="7" rx="1" fill="none" stroke="currentColor" />
                  <path d="M4 3.5V2a1 1 0 0 1 1-1h5a1 1 0 0 1 1 1v5a1 1 0 0 1-1 1H8" fill="none" stroke="currentColor" />
                </svg>
              </button>
              <button
                type="button"
                data-testid="page-delete"
                aria-label={t("editor.pages.delete")}
                title={t("editor.pages.delete")}
                disabled={pages.length <= 1}
                onClick={() => store().deleteEditorPage(page.id)}
              >
                ×
              </button>
            </span>
          </li>
        ))}
      </ol>
    </section>
  );
}
