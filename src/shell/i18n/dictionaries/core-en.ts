// English texts the first screens draw: the frame, the error screen, the About box.
import type { Dictionary } from "../i18n";

const coreEn: Dictionary = {
  "app.error.title": "Something went wrong",
  "app.error.body": "The editor hit an unexpected error. Your last autosave draft may still be recoverable after reload.",
  "app.error.reload": "Reload app",
  "app.error.details": "Show details",
  "app.error.hideDetails": "Hide details",
  "app.error.unknown": "Unknown error",
  "app.error.copyDiagnostics": "Copy diagnostics",
  "app.error.copied": "Copied",
  "app.imageTooLarge": "This image is too large to open. Try a smaller image.",

  "editor.loading": "Loading editor…",
  "editor.openFailed": "Could not open document. Only .qel, .zip, .svg, .psd, .fig, and .pen files are supported.",
  "save.failed": "Could not save the document.",
  "save.loss.intro": "These parts cannot be fully saved:",
  "save.loss.asset": "Image {id} could not be read",
  "save.loss.confirm": "Save anyway?",

  "release.close": "Close",
  "release.loading": "Loading…",
  "release.loadFailed": "Unable to load license documents.",

  "shell.about": "About {product}",
  "shell.about.version": "Version",
  "shell.about.platform": "Platform",
  "shell.about.documents": "License documents",
  "shell.window.minimize": "Minimize",
  "shell.window.maximize": "Maximize",
  "shell.window.restore": "Restore",
  "shell.window.close": "Close",
  "shell.editor.empty.title": "No document open",
  "shell.editor.empty.body": "The canvas appears here once a document is open.",
  "shell.editor.newDocument": "New design",
  "shell.language": "Language",
  "shell.theme": "Theme",
  "shell.theme.dark": "Dark",
  "shell.theme.light": "Light",
  "shell.theme.switchToLight": "Switch to light theme",
  "shell.theme.switchToDark": "Switch to dark theme",
  "shell.loading": "Loading…",
  "shell.agent.title": "Agent",
  "shell.agent.open": "Open agent panel",
  "shell.agent.close": "Close agent panel",
  "shell.agent.empty": "Ask the agent to create or change a design on the canvas.",
  "shell.split.handle": "Drag to resize, tap to snap",
};

export default coreEn;
