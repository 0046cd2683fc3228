// Page sizes a person picks from, in CSS pixels (96 per inch for paper).

export interface PagePreset {
  id: string;
  /** A message key, or null when the size itself is the name. */
  labelKey: string | null;
  width: number;
  height: number;
}

export const PAGE_PRESETS: readonly PagePreset[] = [
  { id: "a4", labelKey: "editor.page.preset.a4", width: 794, height: 1123 },
  { id: "a3", labelKey: "editor.page.preset.a3", width: 1123, height: 1587 },
  { id: "letter", labelKey: "editor.page.preset.letter", width: 816, height: 1056 },
  { id: "square", labelKey: "editor.page.preset.square", width: 1080, height: 1080 },
  { id: "portrait", labelKey: "editor.page.preset.portrait", width: 1080, height: 1350 },
  { id: "story", labelKey: "editor.page.preset.story", width: 1080, height: 1920 },
  { id: "hd", labelKey: "editor.page.preset.hd", width: 1920, height: 1080 },
  { id: "phone", labelKey: "editor.page.preset.phone", width: 390, height: 844 },
  { id: "phone-large", labelKey: "editor.page.preset.phoneLarge", width: 430, height: 932 },
  { id: "android", labelKey: "editor.page.preset.android", width: 360, height: 800 },
];

/** The preset of exactly this size, either way round, with whether it is turned. */
export function presetOfSize(width: number, height: number): { preset: PagePreset; landscape: boolean } | null {
  for (const preset of PAGE_PRESETS) {
    if (preset.width === width && preset.height === height) return { preset, landscape: false };
    if (preset.width === height && preset.height === width && width !== height) return { preset, landscape: true };
  }
  return null;
}
