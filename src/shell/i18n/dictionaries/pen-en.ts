// The pen tools, their options and the path edit mode.
import type { Dictionary } from "../i18n";

const pen: Dictionary = {
  "editor.tool.pen": "Pen",
  "editor.tool.curvature_pen": "Curvature pen",
  "editor.tool.free_pen": "Freeform pen",
  "editor.keys.pen": "Pen",
  "editor.keys.freePen": "Freeform pen",
  "editor.pen.anchorType": "Anchor",
  "editor.pen.anchorCorner": "Corner",
  "editor.pen.anchorSmooth": "Smooth",
  "editor.pen.mode": "Mode",
  "editor.pen.modeShape": "Shape",
  "editor.pen.modePath": "Path",
  "editor.pen.curveTension": "Curve tension",
  "editor.pen.smoothing": "Smoothing",
  "editor.pen.strokeWidth": "Width",
  "editor.pen.editBar": "Path editing",
  "editor.pen.subTool": "Edit with",
  "editor.pen.subMove": "Move",
  "editor.pen.subLasso": "Lasso",
  "editor.pen.subBend": "Bend",
  "editor.pen.subCut": "Cut",
  "editor.pen.deleteAnchor": "Delete anchor",
  "editor.pen.convertCorner": "Corner",
  "editor.pen.convertSmooth": "Smooth",
  "editor.pen.simplify": "Simplify",
  "editor.pen.reverse": "Reverse",
  "editor.pen.toggleClose": "Open or close",
  "editor.pen.break": "Break",
  "editor.pen.done": "Done",
};

export default pen;
