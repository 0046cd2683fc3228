import { Fragment, useEffect, useLayoutEffect, useRef, useState } from "react";
import { readyGeometryKernel } from "../../canvas/geometry_kernel/ready_kernel";
import { useTranslation } from "../../shell/i18n/use_translation";
import type { StageController } from "../../shell/workspace/stage_controller";
import { contextMenuGroups, menuPlacement, selectForMenu, type MenuGroup } from "./context_menu_model";
import "./context_menu.css";

// The canvas's context menu: a secondary click on the stage opens it at the
// pointer with what applies to the selection.

const STAGE_SELECTOR = '[data-testid="page-stage"]';

interface OpenMenu {
  readonly x: number;
  readonly y: number;
  readonly groups: readonly MenuGroup[];
}

export function CanvasContextMenu({ stage }: { stage: StageController | null }) {
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  useEffect(() => {
    if (!stage) return;
    const onContextMenu = (event: MouseEvent) => {
      const target = event.target as Element | null;
      if (!target?.closest?.(STAGE_SELECTOR)) return;
      event.preventDefault();
      stage.cancelDrag();
      const point = stage.viewport.toDocPoint(event.clientX, event.clientY);
      selectForMenu(stage.engine, stage.hitTest(point.x, point.y));
      // The path items run on the geometry kernel: asking for it now has it loaded by the time one is chosen.
      readyGeometryKernel();
      setMenu({ x: event.clientX, y: event.clientY, groups: contextMenuGroups(stage.engine, stage.pen.pen, stage.toolOptions.colour) });
    };
    window.addEventListener("contextmenu", onContextMenu);
    return () => window.removeEventListener("contextmenu", onContextMenu);
  }, [stage]);
  if (!menu) return null;
  return <MenuSurface menu={menu} onClose={() => setMenu(null)} />;
}

function MenuSurface({ menu, onClose }: { menu: OpenMenu; onClose: () => void }) {
  const { t } = useTranslation();
  const surface = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number; maxWidth: number; maxHeight: number } | null>(null);

  // Placed once its size is known, and again whenever the window changes size.
  useLayoutEffect(() => {
    const placeMenu = () => {
      const element = surface.current;
      if (!element) return;
      // Its full height, borders included, even while a former placement holds it shorter.
      const height = element.scrollHeight + element.offsetHeight - element.clientHeight;
      setPlace(menuPlacement({ x: menu.x, y: menu.y }, { width: element.getBoundingClientRect().width, height }, { width: window.innerWidth, height: window.innerHeight }));
    };
    placeMenu();
    window.addEventListener("resize", placeMenu);
    return () => window.removeEventListener("resize", placeMenu);
  }, [menu]);

  // The first item takes the keys once the menu is placed (a hidden element cannot take focus).
  const placed = place !== null;
  useEffect(() => {
    if (placed) surface.current?.querySelector<HTMLButtonElement>('[role="menuitem"]:not(:disabled)')?.focus();
  }, [placed]);

  useEffect(() => {
    const closeOutside = (event: PointerEvent) => {
      if (!surface.current?.contains(event.target as Node)) onClose();
    };
    window.addEventListener("pointerdown", closeOutside, true);
    window.addEventListener("blur", onClose);
    return () => {
      window.removeEventListener("pointerdown", closeOutside, true);
      window.removeEventListener("blur", onClose);
    };
  }, [onClose]);

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      onClose();
      return;
    }
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    const items = [...(surface.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]:not(:disabled)') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    const next = items[(at + (event.key === "ArrowDown" ? 1 : -1) + items.length) % items.length];
    next?.focus();
  };

  return (
    <div
      ref={surface}
      className="canvas-context-menu"
      role="menu"
      aria-label={t("editor.menu.label")}
      data-testid="canvas-context-menu"
      style={place ? { left: place.left, top: place.top, maxWidth: place.maxWidth, maxHeight: place.maxHeight } : { left: menu.x, top: menu.y, visibility: "hidden" }}
      onKeyDown={onKeyDown}
      onContextMenu={(e) => e.preventDefault()}
    >
      {menu.groups.map((group, index) => (
        <Fragment key={group.id}>
          {index > 0 ? <div className="canvas-context-menu-separator" role="separator" /> : null}
          {group.titleKey ? <div className="canvas-context-menu-heading">{t(group.titleKey)}</div> : null}
          {group.items.map((item) => (
            <button
              key={item.id}
              type="button"
              role="menuitem"
              data-menu-item={item.id}
              disabled={!item.enabled}
              onClick={() => {
                onClose();
                item.run();
              }}
            >
              {t(item.labelKey)}
            </button>
          ))}
        </Fragment>
      ))}
    </div>
  );
}
