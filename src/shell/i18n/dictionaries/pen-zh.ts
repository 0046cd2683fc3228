// 钢笔工具、选项与路径编辑模式。
import type { Dictionary } from "../i18n";

const pen: Dictionary = {
  "editor.tool.pen": "钢笔",
  "editor.tool.curvature_pen": "曲率钢笔",
  "editor.tool.free_pen": "自由钢笔",
  "editor.keys.pen": "钢笔",
  "editor.keys.freePen": "自由钢笔",
  "editor.pen.anchorType": "锚点",
  "editor.pen.anchorCorner": "尖角",
  "editor.pen.anchorSmooth": "平滑",
  "editor.pen.mode": "模式",
  "editor.pen.modeShape": "形状",
  "editor.pen.modePath": "路径",
  "editor.pen.curveTension": "曲线张力",
  "editor.pen.smoothing": "平滑度",
  "editor.pen.strokeWidth": "宽度",
  "editor.pen.editBar": "路径编辑",
  "editor.pen.subTool": "编辑方式",
  "editor.pen.subMove": "移动",
  "editor.pen.subLasso": "套索",
  "editor.pen.subBend": "弯曲",
  "editor.pen.subCut": "剪切",
  "editor.pen.deleteAnchor": "删除锚点",
  "editor.pen.convertCorner": "尖角",
  "editor.pen.convertSmooth": "平滑",
  "editor.pen.simplify": "简化",
  "editor.pen.reverse": "反转",
  "editor.pen.toggleClose": "开放或闭合",
  "editor.pen.break": "断开",
  "editor.pen.done": "完成",
};

export default pen;
