// Path operations, booleans, the selection toolbar and align and distribute.
import type { Dictionary } from "../i18n";

const pathOperations: Dictionary = {
  "editor.history.entry.expandStroke": "Expand Stroke",
  "editor.history.entry.booleanUnion": "Union",
  "editor.history.entry.booleanSubtract": "Subtract",
  "editor.history.entry.booleanIntersect": "Intersect",
  "editor.history.entry.booleanExclude": "Exclude",
  "editor.history.entry.typeOnPath": "Type on Path",
  "editor.history.entry.attachTextToPath": "Attach Text to Path",
  "editor.history.entry.detachTextFromPath": "Detach Text from Path",
  "editor.selectionToolbar.label": "Selection actions",
  "editor.selectionToolbar.union": "Union selection",
  "editor.selectionToolbar.subtract": "Subtract selection",
  "editor.selectionToolbar.intersect": "Intersect selection",
  "editor.selectionToolbar.exclude": "Exclude selection",
  "editor.align.section": "Align",
  "editor.align.left": "Align left",
  "editor.align.center": "Align horizontal centres",
  "editor.align.right": "Align right",
  "editor.align.top": "Align top",
  "editor.align.middle": "Align vertical centres",
  "editor.align.bottom": "Align bottom",
  "editor.align.centresHorizontal": "Even horizontal centres",
  "editor.align.centresVertical": "Even vertical centres",
  "editor.align.gapsHorizontal": "Even horizontal gaps",
  "editor.align.gapsVertical": "Even vertical gaps",
  "editor.align.needThree": "Select 3 or more layers",
  "editor.align.gap": "Gap",
  "editor.align.gapHorizontal": "Horizontal gap",
  "editor.align.gapVertical": "Vertical gap",
};

export default pathOperations;
