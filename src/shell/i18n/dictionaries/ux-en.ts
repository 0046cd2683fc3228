// The title bar's menu, document tabs and zoom.
import type { Dictionary } from "../i18n";

const uxEn: Dictionary = {
  "shell.menu.nothing": "Nothing here yet",
  "shell.menu.new": "New design",
  "shell.menu.open": "Open…",
  "shell.menu.save": "Save",
  "shell.menu.saveAs": "Save as…",
  "shell.menu.exportPng": "Export PNG…",
  "shell.menu.exportSvg": "Export SVG…",
  "shell.menu.closeTab": "Close design",
  "shell.menu.undo": "Undo",
  "shell.menu.redo": "Redo",
  "shell.menu.cut": "Cut",
  "shell.menu.copy": "Copy",
  "shell.menu.duplicate": "Duplicate",
  "shell.menu.delete": "Delete",
  "shell.menu.selectAll": "Select all",
  "shell.menu.zoomIn": "Zoom in",
  "shell.menu.zoomOut": "Zoom out",
  "shell.menu.zoomToFit": "Zoom to fit",
  "shell.menu.actualSize": "Actual size",
  "shell.menu.bringToFront": "Bring to front",
  "shell.menu.sendToBack": "Send to back",
  "shell.menu.toggleVisible": "Show or hide",
  "shell.menu.toggleLock": "Lock or unlock",
  "shell.menu.findReplace": "Find and replace…",
  "shell.menu.commandPalette": "Command palette…",
  "shell.menu.firstRun": "Getting started",
  "shell.menu.onboarding": "Tour",
  "shell.menu.about": "About",
};

export default uxEn;
