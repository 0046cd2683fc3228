import { useEffect, useRef, useState } from "react";
import { EditorEngine } from "../../canvas/editor/editor_engine";
import { editorEngineFor } from "../../canvas/editor/engine_registry";
import { designStore } from "../../canvas/editor/store/design_store";
import { useTranslation } from "../i18n/use_translation";
import { handleMenuAction, menuActionAvailable, type MenuActionContext } from "../startup/menu_actions";
import { closeTab } from "./document_tabs";
import { APP_MENUS, availableMenus, chordText, type Menu, type MenuId } from "./menu_model";

const APPLE = typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform);

function closeActiveDocument(): void {
  const active = designStore.getState().activeDocumentId;
  if (active !== null) closeTab(active);
}

/** What the title bar's menu lends the menu actions. */
const titleBarMenuContext: MenuActionContext = {
  closeActiveDocument,
  hasActiveDocument: () => designStore.getState().activeDocumentId !== null,
  editor: () => {
    const engine = editorEngineFor(designStore.getState().editingNodeId);
    return engine instanceof EditorEngine ? engine : null;
  },
};

/** File, Edit, View, Object and Help; each lists the actions that exist at the moment it opens. */
export function AppMenu() {
  const { t } = useTranslation();
  const [open, setOpen] = useState<MenuId | null>(null);
  const [menus, setMenus] = useState<Menu[]>([]);
  const rootRef = useRef<HTMLDivElement>(null);

  const openMenu = (id: MenuId) => {
    setMenus(availableMenus(APP_MENUS, (action) => menuActionAvailable(action, titleBarMenuContext)));
    setOpen(id);
  };

  useEffect(() => {
    if (open === null) return;
    const onDown = (event: PointerEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOpen(null);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(null);
    };
    window.addEventListener("pointerdown", onDown, true);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const run = (action: string) => {
    setOpen(null);
    handleMenuAction(action, titleBarMenuContext);
  };

  const shown = open === null ? null : menus.find((m) => m.id === open);
  return (
    <div className="app-menu" ref={rootRef} role="menubar" data-testid="app-menu">
      {APP_MENUS.map((menu) => (
        <div key={menu.id} className="app-menu-item">
          <button
            type="button"
            className="app-menu-button"
            role="menuitem"
            aria-haspopup="menu"
            aria-expanded={open === menu.id}
            data-testid={`menu-${menu.id}`}
            onClick={() => (open === menu.id ? setOpen(null) : openMenu(menu.id))}
            onPointerEnter={() => open !== null && open !== menu.id && openMenu(menu.id)}
          >
            {t(menu.labelKey)}
          </button>
          {open === menu.id && (
            <div className="app-menu-popup" role="menu" data-testid="menu-popup">
              {!shown && <span className="app-menu-empty">{t("shell.menu.nothing")}</span>}
              {shown?.entries.map((entry, i) =>
                entry === null ? (
                  <div key={`sep-${i}`} className="app-menu-separator" role="separator" />
                ) : (
                  <button key={entry.action} type="button" role="menuitem" className="app-menu-entry" data-testid={`menu-entry-${entry.action}`} onClick={() => run(entry.action)}>
                    <span>{t(entry.labelKey)}</span>
                    {entry.chord && <kbd className="app-menu-chord">{chordText(entry.chord, APPLE)}</kbd>}
                  </button>
                ),
              )}
            </div>
          )}
        </div>
      ))}
    </div>
  );
}
