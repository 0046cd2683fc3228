// The full English dictionary: its own entries merged with every part module.
import type { Dictionary } from "../i18n";
import { mergeFullDictionary, type DictionaryPartModules } from "./dictionary_parts";

const ownEn: Dictionary = {
  "editor.exit.confirmBody": "This document has unsaved changes. Close it anyway?",

  "release.installing": "Installing the update…",
  "release.restartReady": "Restart to update",
  "release.downloading": "Update available, downloading…",
  "release.restart": "Restart",
  "release.dismiss": "Dismiss",
  "release.closeProjects": "Close your open projects before restarting to update.",
  "release.installFailed": "Could not install the update. Try again.",
};

const parts: DictionaryPartModules = import.meta.glob<{ default: Dictionary }>("./*-en.ts", { eager: true });

export default mergeFullDictionary(ownEn, parts, "en");
