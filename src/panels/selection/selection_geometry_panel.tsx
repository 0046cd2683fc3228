import { useCallback, useSyncExternalStore } from "react";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import type { CanvasNode } from "../../canvas/nodes";
import { useTranslation } from "../../shell/i18n/use_translation";
import { NumericField } from "../controls/numeric_field";
import "./selection_geometry_panel.css";

type GeometryField = "x" | "y" | "width" | "height";
const FIELDS: ReadonlyArray<readonly [GeometryField, string]> = [
  ["x", "X"],
  ["y", "Y"],
  ["width", "W"],
  ["height", "H"],
];
const SIZE_MIN = 1;
const POSITION_LIMIT = 1_000_000;

const noSubscription = () => () => undefined;

/** Position and size of the primary selected node, edited as numbers; each finished edit is one step. */
export function SelectionGeometryPanel({ engine }: { engine: EditorEngine | null }) {
  const { t } = useTranslation();
  const subscribe = useCallback((listener: () => void) => (engine ? engine.subscribe(listener) : noSubscription()), [engine]);
  const node: CanvasNode | null = useSyncExternalStore(subscribe, () => engine?.getSelected() ?? null, () => null);
  if (!engine || !node) return null;
  const id = node.id;
  return (
    <section className="selection-geometry" data-testid="selection-geometry" aria-label={t("editor.props.geometry")}>
      {FIELDS.map(([field, label]) => (
        <NumericField
          key={`${id}-${field}`}
          label={label}
          testId={`geometry-${field}`}
          ariaLabel={label}
          value={node[field]}
          precision={2}
          min={field === "width" || field === "height" ? SIZE_MIN : -POSITION_LIMIT}
          max={POSITION_LIMIT}
          onChange={(value) => engine.updateNode(id, { [field]: value }, { commit: false })}
          onCommit={(value) => engine.updateNode(id, { [field]: value }, { name: "editor.history.entry.transform" })}
        />
      ))}
    </section>
  );
}
