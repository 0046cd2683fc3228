import { useMemo } from "react";
import { designStore, type DesignState } from "../../canvas/editor/store/design_store";
import { useDesignStore } from "../../canvas/editor/store/use_design_store";
import { t as translate } from "../i18n/i18n";
import { useTranslation } from "../i18n/use_translation";
import { logError } from "../../base/log/sanitize";
import { startNewDesign } from "../start_screen/start_screen";
import { startNewDocument } from "../workspace/editor_workspace";

export interface TabView {
  id: string;
  name: string;
  dirty: boolean;
  active: boolean;
}

const stripExtension = (fileName: string) => fileName.replace(/\.qel$/i, "");

/** The open documents as tabs: the active one from the store's own fields, the others from what they saved. */
export function tabViews(state: Pick<DesignState, "openDocuments" | "activeDocumentId" | "fileName" | "isDirty">): TabView[] {
  const tabs = state.openDocuments.map((doc) => {
    const active = doc.id === state.activeDocumentId;
    const fields = active ? state : doc.saved;
    return { id: doc.id, name: stripExtension(fields?.fileName ?? ""), dirty: fields?.isDirty === true, active };
  });
  return numberSameNames(tabs);
}

/** Tabs of the same name (every new design is "Untitled") are told apart by a number from the second on. */
function numberSameNames(tabs: TabView[]): TabView[] {
  const seen = new Map<string, number>();
  return tabs.map((tab) => {
    const count = (seen.get(tab.name) ?? 0) + 1;
    seen.set(tab.name, count);
    return count === 1 ? tab : { ...tab, name: `${tab.name} ${count}` };
  });
}

/**
 * Closes a design, asking first when it has unsaved changes. It always asks:
 * closing a tab also drops its crash drafts, so nothing else keeps the work.
 */
export function closeTab(id: string): void {
  void designStore.getState().closeDocument(id, () => window.confirm(translate("editor.exit.confirmBody")));
}

/** One tab per open design: switch, close (asking first when unsaved), and New. */
export function DocumentTabs() {
  const { t } = useTranslation();
  // The store hands a new list on every change; its text only changes with what the tabs show.
  const tabsText = useDesignStore((state) => JSON.stringify(tabViews(state)));
  const tabs = useMemo(() => JSON.parse(tabsText) as TabView[], [tabsText]);
  return (
    <div className="document-tabs" role="tablist" data-testid="document-tabs" aria-label={t("shell.tabs.label")}>
      {tabs.map((tab) => (
        <div key={tab.id} className="document-tab" role="tab" aria-selected={tab.active} data-testid="document-tab" data-dirty={tab.dirty ? "true" : undefined}>
          <button type="button" className="document-tab-name" data-testid="document-tab-name" title={tab.name} onClick={() => designStore.getState().switchDocument(tab.id)}>
            {tab.name || t("shell.tabs.untitled")}
            {tab.dirty && (
              <span className="document-tab-dirty" data-testid="document-tab-dirty" aria-label={t("shell.tabs.unsaved")} title={t("shell.tabs.unsaved")}>
                ●
              </span>
            )}
          </button>
          <button type="button" className="document-tab-close" data-testid="document-tab-close" aria-label={t("shell.tabs.close", { name: tab.name })} title={t("shell.tabs.close", { name: tab.name })} onClick={() => closeTab(tab.id)}>
            ×
          </button>
        </div>
      ))}
      <button type="button" className="document-tab-new" data-testid="document-tab-new" aria-label={t("shell.tabs.new")} title={t("shell.tabs.new")} onClick={() => void startNewDesign(startNewDocument).catch((error) => logError("[QEL] A new design could not be started:", error))}>
        +
      </button>
    </div>
  );
}
