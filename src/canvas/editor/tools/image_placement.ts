import type { Point, Rect } from "../../cubic_bounds";
import { freezeDeep } from "../../immutability";
import { dozazeImageNode, type CanvasNode } from "../../nodes";
import type { EditorEngine } from "../editor_engine";
import { frameAt } from "./draw_gesture";

// Pictures placed by a drop or a paste: each at its natural size, scaled
// down to fit the view, side by side in one row centred on the point (or the
// view's centre), inside the frame there; selected, as one "add layer" entry.

export const IMAGE_ROW_GAP = 16;
/** The share of the view a row of new pictures may fill. */
const VIEW_SHARE = 0.8;
const ADD_LAYER_ACTION = "editor.layer.add";

export interface StoredPicture {
  /** The asset id its bytes were stored under. */
  readonly imageId: string;
  readonly width: number;
  readonly height: number;
  readonly name: string;
}

/** The image nodes for the pictures, laid out in a row centred on `at` within `view` (document units). */
export function placedImageNodes(pictures: readonly StoredPicture[], view: Rect, at: Point, parentId: string | null): CanvasNode[] {
  const maxWidth = view.width * VIEW_SHARE;
  const maxHeight = view.height * VIEW_SHARE;
  let sizes = pictures.map((p) => {
    const scale = Math.min(1, maxWidth / p.width, maxHeight / p.height);
    return { width: p.width * scale, height: p.height * scale };
  });
  const gaps = IMAGE_ROW_GAP * Math.max(0, pictures.length - 1);
  const row = sizes.reduce((sum, s) => sum + s.width, 0) + gaps;
  if (row > maxWidth && row > gaps) {
    const scale = Math.max(0, maxWidth - gaps) / (row - gaps);
    sizes = sizes.map((s) => ({ width: s.width * scale, height: s.height * scale }));
  }
  const total = sizes.reduce((sum, s) => sum + s.width, 0) + gaps;
  let x = at.x - total / 2;
  return pictures.map((picture, i) => {
    const { width, height } = sizes[i]!;
    const node = freezeDeep({ ...dozazeImageNode(x, at.y - height / 2, width, height, picture.imageId, null, false, picture.name), parentId });
    x += width + IMAGE_ROW_GAP;
    return node;
  });
}

/** Adds the pictures to the page as one entry and selects them; `at` null centres them in the view. */
export function addPictures(engine: EditorEngine, pictures: readonly StoredPicture[], view: Rect, at: Point | null): string[] {
  if (pictures.length === 0) return [];
  const doc = engine.getDocument();
  const centre = at ?? { x: view.x + view.width / 2, y: view.y + view.height / 2 };
  const nodes = placedImageNodes(pictures, view, centre, frameAt(doc, centre)?.id ?? null);
  const ids = nodes.map((n) => n.id);
  engine.runAction(ADD_LAYER_ACTION, () => {
    engine.setDoc(freezeDeep({ ...doc, nodes: [...doc.nodes, ...nodes] }), { commit: false });
    engine.mute(() => engine.selectExactly(ids));
    engine.commit();
  });
  return ids;
}
