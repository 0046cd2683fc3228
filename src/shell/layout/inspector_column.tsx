import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { HistoryPanel } from "../../panels/history/history_panel";
import { PropertiesPanel } from "../../panels/properties/properties_panel";
import "./workspace_columns.css";

/**
 * The right-hand column: the selection's properties scroll on their own, and
 * the history keeps a fixed place below them, so its rows do not move when a
 * selection shows or hides fields.
 */
export function InspectorColumn({ engine }: { engine: EditorEngine | null }) {
  return (
    <aside className="workspace-inspector" data-testid="workspace-inspector">
      <div className="workspace-inspector-properties">
        <PropertiesPanel engine={engine} />
      </div>
      <div className="workspace-inspector-history">
        <HistoryPanel engine={engine} />
      </div>
    </aside>
  );
}
