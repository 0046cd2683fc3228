import { afterEach, describe, expect, it } from "vitest";
import { setSetting } from "./settings_store";
import {
  AGENT_ENABLED_SETTING,
  AUTOSAVE_DRAFTS_SETTING,
  GRID_SIZE_SETTING,
  LAYERS_WIDTH_SETTING,
  PERFORMANCE_TIER_SETTING,
  SHOW_GUIDES_SETTING,
  SHOW_RULERS_SETTING,
  SNAP_TO_GRID_SETTING,
  THEME_SETTING,
  VERSION_HISTORY_SETTING,
  WASM_ENGINE_SETTING,
  areGuidesShown,
  areRulersShown,
  isAgentEnabled,
  isDraftAutosaveEnabled,
  isSnapToGridEnabled,
  isVersionHistoryEnabled,
  isWasmEngineEnabled,
  readGridSize,
  readLayersWidth,
  readPerformanceTier,
  readTheme,
} from "./shared_defaults";

const ALL_KEYS = [
  THEME_SETTING,
  AGENT_ENABLED_SETTING,
  AUTOSAVE_DRAFTS_SETTING,
  VERSION_HISTORY_SETTING,
  SHOW_RULERS_SETTING,
  SHOW_GUIDES_SETTING,
  SNAP_TO_GRID_SETTING,
  GRID_SIZE_SETTING,
  LAYERS_WIDTH_SETTING,
  PERFORMANCE_TIER_SETTING,
  WASM_ENGINE_SETTING,
];

afterEach(() => {
  for (const key of ALL_KEYS) setSetting(key, null);
});

type Case = [reader: string, key: string, stored: unknown, expected: unknown];

const READERS: Record<string, () => unknown> = {
  theme: readTheme,
  agent: isAgentEnabled,
  "draft autosave": isDraftAutosaveEnabled,
  "version history": isVersionHistoryEnabled,
  rulers: areRulersShown,
  guides: areGuidesShown,
  snap: isSnapToGridEnabled,
  "grid size": readGridSize,
  "layers width": readLayersWidth,
  "performance tier": readPerformanceTier,
  "compiled scene engine": isWasmEngineEnabled,
};

describe("shared defaults", () => {
  it.each<Case>([
    ["theme", THEME_SETTING, null, "dark"],
    ["theme", THEME_SETTING, "light", "light"],
    ["theme", THEME_SETTING, "Light", "dark"],
    ["theme", THEME_SETTING, "solarized", "dark"],
    ["agent", AGENT_ENABLED_SETTING, null, true],
    ["agent", AGENT_ENABLED_SETTING, false, false],
    ["agent", AGENT_ENABLED_SETTING, "false", true],
    ["agent", AGENT_ENABLED_SETTING, 0, true],
    ["draft autosave", AUTOSAVE_DRAFTS_SETTING, null, true],
    ["draft autosave", AUTOSAVE_DRAFTS_SETTING, false, false],
    ["version history", VERSION_HISTORY_SETTING, null, false],
    ["version history", VERSION_HISTORY_SETTING, true, true],
    ["version history", VERSION_HISTORY_SETTING, "true", false],
    ["rulers", SHOW_RULERS_SETTING, null, false],
    ["rulers", SHOW_RULERS_SETTING, true, true],
    ["guides", SHOW_GUIDES_SETTING, null, true],
    ["guides", SHOW_GUIDES_SETTING, false, false],
    ["snap", SNAP_TO_GRID_SETTING, null, false],
    ["snap", SNAP_TO_GRID_SETTING, true, true],
    ["snap", SNAP_TO_GRID_SETTING, 1, false],
    ["grid size", GRID_SIZE_SETTING, null, 32],
    ["grid size", GRID_SIZE_SETTING, 16, 16],
    ["grid size", GRID_SIZE_SETTING, 0.5, 0.5],
    ["grid size", GRID_SIZE_SETTING, 0, 32],
    ["grid size", GRID_SIZE_SETTING, -4, 32],
    ["grid size", GRID_SIZE_SETTING, "16", 32],
    ["grid size", GRID_SIZE_SETTING, Number.POSITIVE_INFINITY, 32],
    ["layers width", LAYERS_WIDTH_SETTING, null, 256],
    ["layers width", LAYERS_WIDTH_SETTING, 300, 300],
    ["layers width", LAYERS_WIDTH_SETTING, 120, 200],
    ["layers width", LAYERS_WIDTH_SETTING, 900, 560],
    ["layers width", LAYERS_WIDTH_SETTING, "wide", 256],
    ["performance tier", PERFORMANCE_TIER_SETTING, null, "auto"],
    ["performance tier", PERFORMANCE_TIER_SETTING, "high", "high"],
    ["performance tier", PERFORMANCE_TIER_SETTING, "mid", "mid"],
    ["performance tier", PERFORMANCE_TIER_SETTING, "low", "low"],
    ["performance tier", PERFORMANCE_TIER_SETTING, "ultra", "auto"],
    ["compiled scene engine", WASM_ENGINE_SETTING, "1", true],
    ["compiled scene engine", WASM_ENGINE_SETTING, 1, false],
    ["compiled scene engine", WASM_ENGINE_SETTING, "0", false],
    ["compiled scene engine", WASM_ENGINE_SETTING, null, false],
  ])("%s: %s stored as %j reads as %j", (reader, key, stored, expected) => {
    setSetting(key, stored);
    expect(READERS[reader]?.()).toEqual(expected);
  });
});
