// Defaults that the shell and several editor areas share. Each reader turns a
// stored value (null when not set) into what the interface uses, so a missing
// or malformed entry never reaches a screen.

import { DEFAULT_GRID_SIZE } from "../../canvas/editor/viewport/grid";
import { getSetting, type SettingValue } from "./settings_store";

export const THEME_SETTING = "qel.editor.theme";
export const AGENT_ENABLED_SETTING = "qel.agent.enabled";
export const AUTOSAVE_DRAFTS_SETTING = "qel.editor.autoSaveDrafts";
export const VERSION_HISTORY_SETTING = "qel.editor.versionHistory";
export const SHOW_RULERS_SETTING = "qel.editor.showRulers";
export const SHOW_GUIDES_SETTING = "qel.editor.showGuides";
export const SNAP_TO_GRID_SETTING = "qel.editor.snapToGrid";
export const GRID_SIZE_SETTING = "qel.editor.gridSize";
export const LAYERS_WIDTH_SETTING = "qel.editor.layersWidth";
export const PERFORMANCE_TIER_SETTING = "qel.performanceTier";
/** "1" switches the pages' spatial index to the compiled scene engine. */
export const WASM_ENGINE_SETTING = "qel.wasm-engine";

export type Theme = "dark" | "light";
export type PerformanceTier = "auto" | "high" | "mid" | "low";

export const DEFAULT_LAYERS_WIDTH = 256;
export const MIN_LAYERS_WIDTH = 200;
export const MAX_LAYERS_WIDTH = 560;
export const PERFORMANCE_TIERS: readonly PerformanceTier[] = ["auto", "high", "mid", "low"];

/** "light" only when asked for by name; everything else is the dark default. */
export function themeFrom(value: SettingValue): Theme {
  return value === "light" ? "light" : "dark";
}

/** On unless stored as false. */
export function onUnlessFalse(value: SettingValue): boolean {
  return value !== false;
}

/** Off unless stored as true. */
export function offUnlessTrue(value: SettingValue): boolean {
  return value === true;
}

/** A positive stored size, else the page grid's own default. */
export function gridSizeFrom(value: SettingValue): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : DEFAULT_GRID_SIZE;
}

export function layersWidthFrom(value: SettingValue): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return DEFAULT_LAYERS_WIDTH;
  return Math.min(MAX_LAYERS_WIDTH, Math.max(MIN_LAYERS_WIDTH, value));
}

export function performanceTierFrom(value: SettingValue): PerformanceTier {
  return PERFORMANCE_TIERS.find((tier) => tier === value) ?? "auto";
}

export const readTheme = (): Theme => themeFrom(getSetting(THEME_SETTING));
export const isAgentEnabled = (): boolean => onUnlessFalse(getSetting(AGENT_ENABLED_SETTING));
export const isDraftAutosaveEnabled = (): boolean => onUnlessFalse(getSetting(AUTOSAVE_DRAFTS_SETTING));
export const isVersionHistoryEnabled = (): boolean => offUnlessTrue(getSetting(VERSION_HISTORY_SETTING));
export const areRulersShown = (): boolean => offUnlessTrue(getSetting(SHOW_RULERS_SETTING));
export const isSnapToGridEnabled = (): boolean => offUnlessTrue(getSetting(SNAP_TO_GRID_SETTING));
export const readGridSize = (): number => gridSizeFrom(getSetting(GRID_SIZE_SETTING));
export const readLayersWidth = (): number => layersWidthFrom(getSetting(LAYERS_WIDTH_SETTING));
export const readPerformanceTier = (): PerformanceTier => performanceTierFrom(getSetting(PERFORMANCE_TIER_SETTING));
export const areGuidesShown = (): boolean => onUnlessFalse(getSetting(SHOW_GUIDES_SETTING));
/** Only the string "1" switches the engine on. */
export const isWasmEngineEnabled = (): boolean => getSetting(WASM_ENGINE_SETTING) === "1";
