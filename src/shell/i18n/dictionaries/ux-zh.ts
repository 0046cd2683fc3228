// The title bar's menu, document tabs and zoom.
import type { Dictionary } from "../i18n";

const uxZh: Dictionary = {
  "shell.menu.nothing": "暂无可用项",
  "shell.menu.new": "新建设计",
  "shell.menu.open": "打开…",
  "shell.menu.save": "保存",
  "shell.menu.saveAs": "另存为…",
  "shell.menu.exportPng": "导出 PNG…",
  "shell.menu.exportSvg": "导出 SVG…",
  "shell.menu.closeTab": "关闭设计",
  "shell.menu.undo": "撤销",
  "shell.menu.redo": "重做",
  "shell.menu.cut": "剪切",
  "shell.menu.copy": "复制",
  "shell.menu.duplicate": "创建副本",
  "shell.menu.delete": "删除",
  "shell.menu.selectAll": "全选",
  "shell.menu.zoomIn": "放大",
  "shell.menu.zoomOut": "缩小",
  "shell.menu.zoomToFit": "缩放至适合",
  "shell.menu.actualSize": "实际大小",
  "shell.menu.bringToFront": "置于顶层",
  "shell.menu.sendToBack": "置于底层",
  "shell.menu.toggleVisible": "显示或隐藏",
  "shell.menu.toggleLock": "锁定或解锁",
  "shell.menu.findReplace": "查找和替换…",
  "shell.menu.commandPalette": "命令面板…",
  "shell.menu.firstRun": "入门指南",
  "shell.menu.onboarding": "功能导览",
  "shell.menu.about": "关于",
};

export default uxZh;
