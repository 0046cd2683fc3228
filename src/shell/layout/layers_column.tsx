import { useCallback, useState } from "react";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { nodeMatrix } from "../../canvas/node_geometry";
import { LayersPanel } from "../../panels/layers/layers_panel";
import { PagesPanel } from "../../panels/pages/pages_panel";
import { editorHandle } from "../editor_handle";
import "./workspace_columns.css";

interface ScreenBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Where a layer is on screen: the bounds of its four turned corners. */
function layerScreenBox(engine: EditorEngine, id: string): ScreenBox | null {
  const node = engine.getDocument().nodes.find((n) => n.id === id);
  const viewport = editorHandle()?.getViewport();
  if (!node || !viewport) return null;
  const [a, b, c, d, e, f] = nodeMatrix(node);
  const corners = [
    [0, 0],
    [node.width, 0],
    [node.width, node.height],
    [0, node.height],
  ].map(([x, y]) => viewport.toScreenPoint(a * x! + c * y! + e, b * x! + d * y! + f));
  const xs = corners.map((p) => p.x);
  const ys = corners.map((p) => p.y);
  const left = Math.min(...xs);
  const top = Math.min(...ys);
  return { left, top, width: Math.max(...xs) - left, height: Math.max(...ys) - top };
}

/** The left-hand column: the pages, then the focused page's layers; a hovered layer is outlined on the stage. */
export function LayersColumn({ engine }: { engine: EditorEngine | null }) {
  const [hovered, setHovered] = useState<ScreenBox | null>(null);
  const onHoverLayer = useCallback((id: string | null) => setHovered(id && engine ? layerScreenBox(engine, id) : null), [engine]);
  return (
    <aside className="workspace-layers-column" data-testid="workspace-layers">
      <PagesPanel />
      <LayersPanel engine={engine} onHoverLayer={onHoverLayer} />
      {hovered && <div className="layer-hover-outline" data-testid="layer-hover-outline" style={hovered} />}
    </aside>
  );
}
