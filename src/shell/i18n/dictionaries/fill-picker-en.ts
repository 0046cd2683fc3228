// The colour picker's own texts.
import type { Dictionary } from "../i18n";

const fillPickerEn: Dictionary = {
  "editor.picker.title": "Colour picker",
  "editor.picker.hex": "Hex colour",
  "editor.picker.eyedropper": "Pick a colour from the screen",
  "editor.picker.model": "Colour model",
  "editor.picker.recent": "Recent colours",
};

export default fillPickerEn;
