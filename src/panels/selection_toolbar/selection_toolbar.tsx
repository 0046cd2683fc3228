import { useCallback, useRef, useSyncExternalStore } from "react";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { combineSelected, pathOperationsAvailable } from "../../canvas/editor/path_operations/path_operations";
import { BOOLEAN_OPERATIONS, type BooleanOperation } from "../../canvas/geometry_kernel/geometry_kernel";
import { readyGeometryKernel, whenGeometryKernelReady } from "../../canvas/geometry_kernel/ready_kernel";
import { useTranslation } from "../../shell/i18n/use_translation";
import "./selection_toolbar.css";

// A small bar over the canvas while two or more shapes that can be combined
// are selected: union, subtract, intersect and exclude make a boolean node.

const noSubscription = () => () => undefined;

// Each operation's glyph: two overlapping squares with the kept part filled.
const GLYPHS: Record<BooleanOperation, string> = {
  union: "M3 3h9v4h5v10H8v-5H3z",
  subtract: "M3 3h9v4H8v5H3z",
  intersect: "M8 7h4v5H8z",
  exclude: "M3 3h9v4H8v5H3zM12 7h5v10H8v-5h4z",
};

function useCombinable(engine: EditorEngine | null): boolean {
  const cache = useRef<{ doc: unknown; ids: unknown; value: boolean } | null>(null);
  const subscribe = useCallback((listener: () => void) => (engine ? engine.subscribe(listener) : noSubscription()), [engine]);
  return useSyncExternalStore(
    subscribe,
    () => {
      if (!engine) return false;
      const doc = engine.getDocument();
      const ids = engine.getSelectedIds();
      if (cache.current && cache.current.doc === doc && cache.current.ids === ids) return cache.current.value;
      // Shown for two or more shapes, not for the one boolean whose operation the menus change.
      const value = ids.length >= 2 && pathOperationsAvailable(engine).combine;
      cache.current = { doc, ids, value };
      return value;
    },
    () => false,
  );
}

export function SelectionToolbar({ engine }: { engine: EditorEngine | null }) {
  const { t } = useTranslation();
  const shown = useCombinable(engine);
  // Loading starts with the workspace, so the first combine and the first boolean drawn need no wait.
  readyGeometryKernel();
  if (!engine || !shown) return null;
  const combine = (operation: BooleanOperation) => {
    const kernel = readyGeometryKernel();
    if (kernel) combineSelected(engine, kernel, operation);
    else void whenGeometryKernelReady().then((k) => combineSelected(engine, k, operation), () => undefined);
  };
  return (
    <div className="selection-toolbar" role="toolbar" aria-label={t("editor.selectionToolbar.label")} data-testid="selection-toolbar">
      {BOOLEAN_OPERATIONS.map((operation) => (
        <button
          key={operation}
          type="button"
          className="selection-toolbar-button"
          data-testid={`selection-toolbar-${operation}`}
          aria-label={t(`editor.selectionToolbar.${operation}`)}
          title={t(`editor.selectionToolbar.${operation}`)}
          onClick={() => combine(operation)}
        >
          <svg viewBox="0 0 20 20" width="18" height="18" aria-hidden="true">
            <path d="M3 3h9v9H3zM8 7h9v10H8z" fill="none" stroke="currentColor" strokeWidth="1" opacity="0.5" />
            <path d={GLYPHS[operation]} fill="currentColor" fillRule="evenodd" />
          </svg>
        </button>
      ))}
    </div>
  );
}
