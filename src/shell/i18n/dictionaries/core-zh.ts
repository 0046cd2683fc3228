// 首屏所需的简体中文文本：窗口框架、错误页面和“关于”对话框。
import type { Dictionary } from "../i18n";

const coreZh: Dictionary = {
  "app.error.title": "出现了问题",
  "app.error.body": "编辑器遇到意外错误。重新加载后，最近一次自动保存的草稿可能仍可恢复。",
  "app.error.reload": "重新加载应用",
  "app.error.details": "显示详细信息",
  "app.error.hideDetails": "隐藏详细信息",
  "app.error.unknown": "未知错误",
  "app.error.copyDiagnostics": "复制诊断信息",
  "app.error.copied": "已复制",
  "app.imageTooLarge": "图像过大，无法打开。请尝试较小的图像。",

  "editor.loading": "正在加载编辑器…",
  "editor.openFailed": "无法打开文档。仅支持 .qel、.zip、.svg、.psd、.fig 和 .pen 文件。",
  "save.failed": "无法保存文档。",
  "save.loss.intro": "以下内容无法完整保存：",
  "save.loss.asset": "无法读取图像 {id}",
  "save.loss.confirm": "仍要保存吗？",

  "release.close": "关闭",
  "release.loading": "正在加载…",
  "release.loadFailed": "无法加载许可文件。",

  "shell.about": "关于 {product}",
  "shell.about.version": "版本",
  "shell.about.platform": "平台",
  "shell.about.documents": "许可文件",
  "shell.window.minimize": "最小化",
  "shell.window.maximize": "最大化",
  "shell.window.restore": "还原",
  "shell.window.close": "关闭",
  "shell.editor.empty.title": "未打开文档",
  "shell.editor.empty.body": "打开文档后，画布将显示在这里。",
  "shell.editor.newDocument": "新建设计",
  "shell.language": "语言",
  "shell.theme": "主题",
  "shell.theme.dark": "深色",
  "shell.theme.light": "浅色",
  "shell.theme.switchToLight": "切换到浅色主题",
  "shell.theme.switchToDark": "切换到深色主题",
  "shell.loading": "正在加载…",
  "shell.agent.title": "智能助手",
  "shell.agent.open": "打开智能助手面板",
  "shell.agent.close": "关闭智能助手面板",
  "shell.agent.empty": "让智能助手在画布上创建或修改设计。",
  "shell.split.handle": "拖动调整大小，轻点切换比例",
};

export default coreZh;
