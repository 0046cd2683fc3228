// The colour picker's own texts.
import type { Dictionary } from "../i18n";

const fillPickerZh: Dictionary = {
  "editor.picker.title": "取色器",
  "editor.picker.hex": "十六进制颜色",
  "editor.picker.eyedropper": "从屏幕取色",
  "editor.picker.model": "颜色模式",
  "editor.picker.recent": "最近使用的颜色",
};

export default fillPickerZh;
