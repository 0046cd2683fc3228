import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type PointerEvent as ReactPointerEvent } from "react";
import { describeNode } from "../../canvas/describe_node";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import type { CanvasDocument } from "../../canvas/nodes";
import { useTranslation } from "../../shell/i18n/use_translation";
import { dropPlacement, moveLayers, type DropTarget } from "./layer_order";
import { ancestorIds, layerRows, rowRange, visibleWindow, type LayerIcon, type LayerRow } from "./layer_rows";
import "./layers_panel.css";

// The page's layers, top first, as a virtual list: only the rows in view are
// rendered, and a row re-renders only when its own node, state or place changed.

export const LAYER_ROW_HEIGHT = 26;
const DRAG_THRESHOLD = 4;
const INDENT = 14;
const noSubscription = () => () => undefined;

const ORDER_LABEL = "editor.history.entry.layerOrder";
const RENAME_LABEL = "editor.history.entry.rename";
const VISIBILITY_LABEL = "editor.history.entry.visibility";
const LOCK_LABEL = "editor.history.entry.lock";

/** Row renders since start-up, which the panel benchmark reads. */
export const layerRowStats = { renders: 0 };

const ICON_PATHS: Record<LayerIcon, string> = {
  frame: "M4 1v14M12 1v14M1 4h14M1 12h14",
  section: "M2 3h12v10H2zM2 6h12",
  group: "M2 4h5l1 1.5h6V13H2z",
  rect: "M3 3h10v10H3z",
  ellipse: "M8 3a5 5 0 1 0 0.01 0z",
  path: "M2 12C5 2 9 14 14 4",
  vector: "M3 13L8 3l5 10M5.5 9h5",
  text: "M3 3h10M8 3v10M6 13h4",
  image: "M2 3h12v10H2zM2 11l4-4 3 3 2-2 3 3",
  region: "M2 2h4M10 2h4M2 14h4M10 14h4M2 2v4M14 2v4M2 10v4M14 10v4",
  boolean: "M2 2h8v8H2zM6 6h8v8H6z",
  adjustment: "M8 2a6 6 0 1 0 0.01 0zM8 2v12",
  media: "M2 3h12v10H2zM6 5.5v5l4.5-2.5z",
  instance: "M8 1l7 7-7 7-7-7z",
};

function KindIcon({ icon }: { icon: LayerIcon }) {
  return (
    <svg className="layer-icon" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
      <path d={ICON_PATHS[icon]} fill="none" stroke="currentColor" strokeWidth="1.3" strokeLinejoin="round" strokeLinecap="round" />
    </svg>
  );
}

interface RowProps {
  row: LayerRow;
  index: number;
  name: string;
  selected: boolean;
  renaming: boolean;
  onToggleExpand(id: string): void;
  onRename(id: string, name: string | null): void;
  onStartRename(id: string): void;
  onToggleVisible(id: string): void;
  onToggleLocked(id: string): void;
  onHover(id: string | null): void;
  onPress(event: ReactPointerEvent<HTMLElement>, id: string): void;
  labels: { hide: string; show: string; lock: string; unlock: string; expand: string; collapse: string; clipped: string; mask: string };
}

/** Rows rebuilt from a new document are equal when what they show is. */
function sameRow(a: RowProps, b: RowProps): boolean {
  const ra = a.row;
  const rb = b.row;
  return (
    ra.node === rb.node && ra.depth === rb.depth && ra.expanded === rb.expanded && ra.hasChildren === rb.hasChildren && ra.clipped === rb.clipped &&
    ra.mask === rb.mask && ra.hiddenByParent === rb.hiddenByParent && a.index === b.index && a.name === b.name && a.selected === b.selected &&
    a.renaming === b.renaming && a.labels === b.labels && a.onHover === b.onHover && a.onPress === b.onPress && a.onRename === b.onRename &&
    a.onToggleVisible === b.onToggleVisible && a.onToggleLocked === b.onToggleLocked
  );
}

const LayerRowView = memo(function LayerRowView({ row, index, name, selected, renaming, onToggleExpand, onRename, onStartRename, onToggleVisible, onToggleLocked, onHover, onPress, labels }: RowProps) {
  useEffect(() => {
    layerRowStats.renders += 1;
  });
  const { node } = row;
  const hidden = node.visible === false;
  const locked = node.locked === true;
  return (
    <div
      className="layer-row"
      role="treeitem"
      data-testid="layer-row"
      data-layer-id={row.id}
      aria-selected={selected}
      aria-level={row.depth + 1}
      aria-expanded={row.hasChildren ? row.expanded : undefined}
      data-hidden={hidden || row.hiddenByParent ? "true" : undefined}
      style={{ transform: `translateY(${index * LAYER_ROW_HEIGHT}px)`, paddingLeft: 4 + row.depth * INDENT }}
      onPointerDown={(event) => onPress(event, row.id)}
      onPointerEnter={() => onHover(row.id)}
      onPointerLeave={() => onHover(null)}
      onDoubleClick={() => onStartRename(row.id)}
    >
      {row.hasChildren ? (
        <button
          type="button"
          className="layer-chevron"
          data-testid="layer-expand"
          aria-label={row.expanded ? labels.collapse : labels.expand}
          onPointerDown={(event) => event.stopPropagation()}
          onClick={() => onToggleExpand(row.id)}
        >
          {row.expanded ? "▾" : "▸"}
        </button>
      ) : (
        <span className="layer-chevron" />
      )}
      {row.clipped && (
        <span className="layer-clip" title={labels.clipped}>
          ↳
        </span>
      )}
      <KindIcon icon={row.icon} />
      {renaming ? (
        <input
          className="layer-rename"
          data-testid="layer-rename"
          defaultValue={name}
          autoFocus
          onPointerDown={(event) => event.stopPropagation()}
          onFocus={(event) => event.currentTarget.select()}
          onKeyDown={(event) => {
            if (event.key === "Enter") onRename(row.id, event.currentTarget.value);
            else if (event.key === "Escape") onRename(row.id, null);
          }}
          onBlur={(event) => onRename(row.id, event.currentTarget.value)}
        />
      ) : (
        <span className="layer-name" data-testid="layer-name">
          {name}
          {row.mask && <span className="layer-mask-mark"> ({labels.mask})</span>}
        </span>
      )}
      <span className="layer-toggles">
        <button
          type="button"
          className="layer-toggle"
          data-testid="layer-lock"
          data-on={locked ? "true" : undefined}
          aria-pressed={locked}
          aria-label={locked ? labels.unlock : labels.lock}
          title={locked ? labels.unlock : labels.lock}
          onPointerDown={(event) => event.stopPropagation()}
          onClick={() => onToggleLocked(row.id)}
        >
          <svg viewBox="0 0 16 16" width="12" height="12" aria-hidden="true">
            <path d={locked ? "M4 7h8v7H4zM5.5 7V5a2.5 2.5 0 0 1 5 0v2" : "M4 7h8v7H4zM5.5 7V5a2.5 2.5 0 0 1 5 0"} fill="none" stroke="currentColor" strokeWidth="1.3" />
          </svg>
        </button>
        <button
          type="button"
          className="layer-toggle"
          data-testid="layer-visible"
          data-on={hidden ? "true" : undefined}
          aria-pressed={hidden}
          aria-label={hidden ? labels.show : labels.hide}
          title={hidden ? labels.show : labels.hide}
          onPointerDown={(event) => event.stopPropagation()}
          onClick={() => onToggleVisible(row.id)}
        >
          <svg viewBox="0 0 16 16" width="12" height="12" aria-hidden="true">
            <path d="M1 8s2.5-5 7-5 7 5 7 5-2.5 5-7 5-7-5-7-5z" fill="none" stroke="currentColor" strokeWidth="1.3" />
            {hidden ? <path d="M2 14L14 2" stroke="currentColor" strokeWidth="1.3" /> : <circle cx="8" cy="8" r="2" fill="currentColor" />}
          </svg>
        </button>
      </span>
    </div>
  );
}, sameRow);

interface Press {
  id: string;
  x: number;
  y: number;
  pointerId: number;
  dragging: boolean;
  additive: boolean;
  range: boolean;
}

interface EngineView {
  doc: CanvasDocument;
  selected: readonly string[];
}

function useEngineView(engine: EditorEngine | null): EngineView | null {
  const cache = useRef<EngineView | null>(null);
  const subscribe = useCallback((listener: () => void) => (engine ? engine.subscribe(listener) : noSubscription()), [engine]);
  return useSyncExternalStore(
    subscribe,
    () => {
      if (!engine) return null;
      const doc = engine.getDocument();
      const selected = engine.getSelectedIds();
      if (cache.current && cache.current.doc === doc && cache.current.selected === selected) return cache.current;
      cache.current = { doc, selected };
      return cache.current;
    },
    () => null,
  );
}

export interface LayersPanelProps {
  engine: EditorEngine | null;
  /** The layer under the pointer, for the stage to outline; null when none. */
  onHoverLayer?(id: string | null): void;
}

export function LayersPanel({ engine, onHoverLayer }: LayersPanelProps) {
  const { t } = useTranslation();
  const view = useEngineView(engine);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const [filter, setFilter] = useState("");
  const [renaming, setRenaming] = useState<string | null>(null);
  const [drop, setDrop] = useState<{ target: DropTarget; index: number } | null>(null);
  // The list's place in whole rows: scrolling within a row changes nothing to render.
  const [scroll, setScrollState] = useState({ row: 0, rows: 16 });
  const setScroll = useCallback((place: { top: number; height: number }) => {
    const row = Math.floor(place.top / LAYER_ROW_HEIGHT);
    const count = Math.ceil(place.height / LAYER_ROW_HEIGHT) + 1;
    setScrollState((previous) => (previous.row === row && previous.rows === count ? previous : { row, rows: count }));
  }, []);
  const listRef = useRef<HTMLDivElement>(null);
  const press = useRef<Press | null>(null);
  const anchor = useRef<string | null>(null);

  const doc = view?.doc ?? null;
  const rows = useMemo(() => (doc ? layerRows(doc, expanded, filter.trim()) : []), [doc, expanded, filter]);
  const selectedSet = useMemo(() => new Set(view?.selected ?? []), [view?.selected]);
  // A selection made on the canvas opens the groups around it and brings its row into view, once per selection.
  const selectedIds = view?.selected;
  const revealed = useRef<readonly string[] | null>(null);
  // Before paint, so the row shows highlighted in the same frame as the selection.
  useLayoutEffect(() => {
    if (!doc || !selectedIds || selectedIds.length === 0 || revealed.current === selectedIds) return;
    const target = selectedIds[selectedIds.length - 1]!;
    const closed = ancestorIds(doc, target).filter((id) => !expanded.has(id));
    if (closed.length > 0) {
      // The rows change with the groups opened; this effect runs again to scroll to the row.
      // eslint-disable-next-line react-hooks/set-state-in-effect
      setExpanded((current) => new Set([...current, ...closed]));
      return;
    }
    revealed.current = selectedIds;
    const list = listRef.current;
    const index = rows.findIndex((r) => r.id === target);
    if (!list || index < 0) return;
    const top = index * LAYER_ROW_HEIGHT;
    if (top >= list.scrollTop && top + LAYER_ROW_HEIGHT <= list.scrollTop + list.clientHeight) return;
    list.scrollTop = Math.max(0, top - list.clientHeight / 2);
    // The scroll event comes a frame later; the rows of the new place are rendered now.
    setScroll({ top: list.scrollTop, height: list.clientHeight });
  }, [doc, selectedIds, expanded, rows, setScroll]);

  useEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const measure = () => setScroll({ top: list.scrollTop, height: list.clientHeight });
    measure();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(list);
    return () => observer?.disconnect();
  }, [engine, setScroll]);

  const hover = useCallback((id: string | null) => onHoverLayer?.(id), [onHoverLayer]);

  const toggleExpand = useCallback((id: string) => {
    setExpanded((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  }, []);

  const patchNode = useCallback(
    (id: string, patch: (node: CanvasDocument["nodes"][number]) => Record<string, unknown>, label: string) => {
      const node = engine?.getDocument().nodes.find((n) => n.id === id);
      if (engine && node) engine.updateNode(id, patch(node), { name: label });
    },
    [engine],
  );

  const onRename = useCallback(
    (id: string, name: string | null) => {
      setRenaming(null);
      const trimmed = name?.trim() ?? "";
      if (trimmed === "") return;
      patchNode(id, (node) => (node.name === trimmed ? {} : { name: trimmed }), RENAME_LABEL);
    },
    [patchNode],
  );
  const onToggleVisible = useCallback((id: string) => patchNode(id, (node) => ({ visible: node.visible === false }), VISIBILITY_LABEL), [patchNode]);
  const onToggleLocked = useCallback((id: string) => patchNode(id, (node) => ({ locked: node.locked !== true }), LOCK_LABEL), [patchNode]);

  const onPress = useCallback((event: ReactPointerEvent<HTMLElement>, id: string) => {
    if (event.button !== 0) return;
    press.current = { id, x: event.clientX, y: event.clientY, pointerId: event.pointerId, dragging: false, additive: event.ctrlKey || event.metaKey, range: event.shiftKey };
  }, []);

  const targetAt = (clientY: number): { target: DropTarget; index: number } | null => {
    const list = listRef.current;
    if (!list || rows.length === 0) return null;
    const box = list.getBoundingClientRect();
    const y = clientY - box.top + list.scrollTop;
    const index = Math.min(rows.length - 1, Math.max(0, Math.floor(y / LAYER_ROW_HEIGHT)));
    const row = rows[index]!;
    const fraction = (y - index * LAYER_ROW_HEIGHT) / LAYER_ROW_HEIGHT;
    const container = row.node.kind === "group" || row.node.kind === "boolean";
    return { target: { id: row.id, placement: dropPlacement(Math.min(1, Math.max(0, fraction)), container) }, index };
  };

  const onListPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const current = press.current;
    if (!current) return;
    if (!current.dragging) {
      if (Math.hypot(event.clientX - current.x, event.clientY - current.y) < DRAG_THRESHOLD) return;
      current.dragging = true;
      listRef.current?.setPointerCapture(current.pointerId);
      // Dragging an unselected row drags that row alone.
      if (engine && !engine.isSelected(current.id)) engine.selectExactly([current.id]);
    }
    setDrop(targetAt(event.clientY));
  };

  const onListPointerUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    const current = press.current;
    press.current = null;
    if (!current || !engine) return;
    if (current.dragging) {
      const finalDrop = targetAt(event.clientY);
      setDrop(null);
      if (!finalDrop) return;
      const moving = engine.isSelected(current.id) ? engine.getSelectedIds() : [current.id];
      const next = moveLayers(engine.getDocument(), moving, finalDrop.target);
      if (next) {
        engine.setDoc(next, { name: ORDER_LABEL });
        if (finalDrop.target.placement === "inside") setExpanded((e) => new Set([...e, finalDrop.target.id]));
      }
      return;
    }
    if (current.range && anchor.current) {
      engine.selectExactly(rowRange(rows, anchor.current, current.id));
      return;
    }
    if (current.additive) engine.toggleExactly(current.id);
    else engine.selectExactly([current.id]);
    anchor.current = current.id;
  };

  const onListPointerCancel = () => {
    press.current = null;
    setDrop(null);
  };

  const labels = useMemo(
    () => ({
      hide: t("editor.layers.hide"),
      show: t("editor.layers.show"),
      lock: t("editor.layers.lock"),
      unlock: t("editor.layers.unlock"),
      expand: t("editor.layers.expand"),
      collapse: t("editor.layers.collapse"),
      clipped: t("editor.layers.clipped"),
      mask: t("editor.layers.mask"),
    }),
    [t],
  );

  if (!engine || !doc) return null;
  const span = visibleWindow(rows.length, LAYER_ROW_HEIGHT, scroll.row * LAYER_ROW_HEIGHT, scroll.rows * LAYER_ROW_HEIGHT);
  const shown = rows.slice(span.first, span.last + 1);
  const indicator = drop
    ? {
        top: drop.target.placement === "below" ? (drop.index + 1) * LAYER_ROW_HEIGHT : drop.index * LAYER_ROW_HEIGHT,
        inside: drop.target.placement === "inside",
        depth: rows[drop.index]?.depth ?? 0,
      }
    : null;

  return (
    <section className="layers-panel" data-testid="layers-panel" aria-label={t("editor.layers.title")}>
      <header className="layers-panel-header">
        <span>{t("editor.layers.title")}</span>
      </header>
      <input
        className="layers-filter"
        data-testid="layers-filter"
        type="search"
        placeholder={t("editor.layers.filter")}
        aria-label={t("editor.layers.filter")}
        value={filter}
        onChange={(event) => setFilter(event.target.value)}
      />
      <div
        className="layers-list"
        ref={listRef}
        role="tree"
        aria-multiselectable="true"
        data-testid="layers-list"
        onScroll={(event) => setScroll({ top: event.currentTarget.scrollTop, height: event.currentTarget.clientHeight })}
        onPointerMove={onListPointerMove}
        onPointerUp={onListPointerUp}
        onPointerCancel={onListPointerCancel}
      >
        <div className="layers-list-content" style={{ height: rows.length * LAYER_ROW_HEIGHT }}>
          {shown.map((row, i) => (
            <LayerRowView
              key={row.id}
              row={row}
              index={span.first + i}
              name={describeNode(row.node, span.first + i, t)}
              selected={selectedSet.has(row.id)}
              renaming={renaming === row.id}
              onToggleExpand={toggleExpand}
              onRename={onRename}
              onStartRename={setRenaming}
              onToggleVisible={onToggleVisible}
              onToggleLocked={onToggleLocked}
              onHover={hover}
              onPress={onPress}
              labels={labels}
            />
          ))}
          {indicator && (
            <div
              className="layers-drop-indicator"
              data-testid="layers-drop-indicator"
              data-inside={indicator.inside ? "true" : undefined}
              style={indicator.inside ? { top: indicator.top, height: LAYER_ROW_HEIGHT } : { top: indicator.top - 1, left: 4 + indicator.depth * INDENT }}
            />
          )}
        </div>
        {rows.length === 0 && <p className="layers-empty">{filter.trim() !== "" ? t("editor.layers.noMatch") : t("editor.layers.empty")}</p>}
      </div>
    </section>
  );
}
