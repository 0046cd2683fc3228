import type { Plugin } from "vite";

export interface BundledFace {
  src: string;
  style: string;
  weight: string;
  unicodeRange?: string;
}

export interface BundledFamily {
  slug: string;
  family: string;
  faces: BundledFace[];
}

export interface BundledFonts {
  families: BundledFamily[];
  files: Map<string, string>;
}

export const BUNDLED_FONT_PACKAGES: Record<string, string>;
export const FACES_FILE: string;
export function collectBundledFonts(root: string): BundledFonts;
export function facesJson(fonts: BundledFonts): string;
export const INTERFACE_CJK_FILE: string;
export const INTERFACE_CJK_FAMILY: string;
export function cjkPartOfRange(range: string): string;
export function interfaceCjkCss(fonts: BundledFonts): string;
export function bundledFontsPlugin(root: string): Plugin;
