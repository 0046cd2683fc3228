// 路径操作、布尔运算、选区工具栏以及对齐与分布。
import type { Dictionary } from "../i18n";

const pathOperations: Dictionary = {
  "editor.history.entry.expandStroke": "扩展描边",
  "editor.history.entry.booleanUnion": "合并",
  "editor.history.entry.booleanSubtract": "减去",
  "editor.history.entry.booleanIntersect": "相交",
  "editor.history.entry.booleanExclude": "排除",
  "editor.history.entry.typeOnPath": "路径文字",
  "editor.history.entry.attachTextToPath": "文字附加到路径",
  "editor.history.entry.detachTextFromPath": "文字脱离路径",
  "editor.selectionToolbar.label": "选区操作",
  "editor.selectionToolbar.union": "合并所选",
  "editor.selectionToolbar.subtract": "减去所选",
  "editor.selectionToolbar.intersect": "所选相交",
  "editor.selectionToolbar.exclude": "排除所选重叠",
  "editor.align.section": "对齐",
  "editor.align.left": "左对齐",
  "editor.align.center": "水平居中对齐",
  "editor.align.right": "右对齐",
  "editor.align.top": "顶对齐",
  "editor.align.middle": "垂直居中对齐",
  "editor.align.bottom": "底对齐",
  "editor.align.centresHorizontal": "水平中心均分",
  "editor.align.centresVertical": "垂直中心均分",
  "editor.align.gapsHorizontal": "水平间距均分",
  "editor.align.gapsVertical": "垂直间距均分",
  "editor.align.needThree": "请选择 3 个或更多图层",
  "editor.align.gap": "间距",
  "editor.align.gapHorizontal": "水平间距",
  "editor.align.gapVertical": "垂直间距",
};

export default pathOperations;
