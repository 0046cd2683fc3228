// Loads the built-in font families from the application's own "/fonts/"
// files, offline, through FontFace. Every face is declared once at start-up
// (nothing is fetched until text needs it); a family is then loaded with the
// text about to be measured, because faces split by Unicode range load only
// the ranges of the text asked for. Each time faces arrive (or fail), the
// font resource version goes up and the text layout cache is emptied, so text
// is re-measured in the real font. A family that is not built in answers
// false at once, without any request.
import { bundledFamilyOf, bundledFont } from "../../canvas/text/font_catalogue";
import { clearTextLayoutCache } from "../../canvas/text/text_layout";
import { logError } from "../../base/log/sanitize";

export const FACES_URL = "/fonts/faces.json";

interface FaceRecord {
  src: string;
  style: string;
  weight: string;
  unicodeRange?: string;
}

interface FacesFile {
  families: { slug: string; family: string; faces: FaceRecord[] }[];
}

/** What the loader needs of the platform; the page's font set in the application. */
export interface FontPlatform {
  /** Fetches the face list. */
  faces(): Promise<FacesFile>;
  /** Whether the page already declares faces of a family (the interface's CJK style sheet does). */
  declares(family: string): boolean;
  /** Declares a face (not yet loaded). */
  declare(family: string, face: FaceRecord): void;
  /** Loads the declared faces a CSS font needs for a text; answers how many loaded. */
  load(font: string, text: string): Promise<number>;
  /** Calls back whenever loads finish or fail. */
  onLoadsSettled(listener: () => void): void;
}

let version = 0;
const listeners = new Set<() => void>();

/** Goes up each time faces finish loading or fail; caches of measured text key by it. */
export function getFontResourceVersion(): number {
  return version;
}

/** Calls `listener` after every font arrival (to repaint); answers the unsubscribe. */
export function onFontResourcesChanged(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function fontsArrived(): void {
  version++;
  clearTextLayoutCache();
  for (const listener of [...listeners]) {
    try {
      listener();
    } catch (error) {
      logError("[fonts] A font arrival listener failed:", error);
    }
  }
}

function browserPlatform(): FontPlatform | null {
  if (typeof document === "undefined" || !document.fonts || typeof FontFace !== "function") return null;
  return {
    faces: async () => {
      const response = await fetch(FACES_URL);
      if (!response.ok) throw new Error(`${FACES_URL}: ${response.status}`);
      return (await response.json()) as FacesFile;
    },
    declares: (family) => [...document.fonts].some((face) => face.family.replace(/["']/g, "") === family),
    declare: (family, face) => {
      document.fonts.add(
        new FontFace(family, `url("${face.src}") format("woff2")`, {
          style: face.style,
          weight: face.weight,
          display: "swap",
          ...(face.unicodeRange ? { unicodeRange: face.unicodeRange } : {}),
        }),
      );
    },
    load: async (font, text) => (await document.fonts.load(font, text)).length,
    onLoadsSettled: (listener) => {
      document.fonts.addEventListener("loadingdone", listener);
      document.fonts.addEventListener("loadingerror", listener);
    },
  };
}

interface FamilyLoad {
  /** The first load's answer, shared by every later call. */
  first: Promise<boolean>;
  /** Characters already asked for. */
  asked: Set<string>;
  /** The latest load of newly asked characters. */
  pending: Promise<unknown>;
}

export interface FontLoader {
  install(): Promise<boolean>;
  ensureFontLoaded(stack: string, options?: { text?: string; weight?: string | number; italic?: boolean }): Promise<boolean | undefined>;
}

// Latin, digits and a few Chinese characters: what a family's first load asks for when no text is given.
const SAMPLE_TEXT = "The quick brown fox 0123456789 文字";

/** A loader over a platform (the page's font set by default). */
export function createFontLoader(platform: FontPlatform | null): FontLoader {
  let installed: Promise<boolean> | null = null;
  const families = new Map<string, FamilyLoad>();

  const install = (): Promise<boolean> => {
    if (!platform) return Promise.resolve(false);
    installed ??= platform.faces().then(
      (file) => {
        for (const entry of file.families) {
          const font = bundledFont(entry.family);
          if (!font || platform.declares(font.family)) continue;
          for (const face of entry.faces) platform.declare(font.family, face);
        }
        platform.onLoadsSettled(fontsArrived);
        return true;
      },
      (error: unknown) => {
        logError("[fonts] The built-in font list could not be read:", error);
        return false;
      },
    );
    return installed;
  };

  const loadWith = async (family: string, text: string, weight: string, italic: boolean): Promise<boolean> => {
    const quoted = `"${family.replace(/["\\]/g, "")}"`;
    try {
      if ((await platform!.load(`${italic ? "italic " : ""}${weight ? `${weight} ` : ""}32px ${quoted}`, text)) > 0) return true;
      // A weight the family lacks is asked once more without it.
      return weight !== "" && (await platform!.load(`32px ${quoted}`, text)) > 0;
    } catch {
      return false;
    }
  };

  const ensureFontLoaded: FontLoader["ensureFontLoaded"] = async (stack, options = {}) => {
    const family = bundledFamilyOf(stack);
    if (family === undefined || !platform) return undefined;
    const font = bundledFont(family);
    if (!font) return false;
    const text = options.text ?? "";
    const weight = options.weight === undefined || options.weight === "normal" ? "" : String(options.weight);
    const italic = options.italic === true;
    let load = families.get(font.family);
    if (!load) {
      const asked = new Set(Array.from(text || SAMPLE_TEXT));
      const first = install().then(async (ok) => {
        if (!ok) return false;
        const loaded = await loadWith(font.family, text || SAMPLE_TEXT, weight, italic);
        if (loaded) fontsArrived();
        return loaded;
      });
      load = { first, asked, pending: first };
      families.set(font.family, load);
      return first;
    }
    const fresh = Array.from(text).filter((char) => !load.asked.has(char));
    if (fresh.length > 0) {
      for (const char of fresh) load.asked.add(char);
      const previous = load.pending;
      load.pending = Promise.all([previous, load.first]).then(([, ok]) => (ok ? loadWith(font.family, fresh.join(""), weight, italic) : false));
    }
    const [ok] = await Promise.all([load.first, load.pending]);
    return ok;
  };

  return { install, ensureFontLoaded };
}

const pageLoader = createFontLoader(browserPlatform());

/** Declares every built-in face to the page (start-up); nothing downloads until text needs it. */
export function installBundledFonts(): Promise<boolean> {
  return pageLoader.install();
}

/**
 * Loads the family a stack asks for with the text to measure: true when its
 * faces are usable, false when it is not a built-in family or failed, nothing
 * when the stack names no family or the platform cannot load fonts.
 */
export function ensureFontLoaded(stack: string, options?: { text?: string; weight?: string | number; italic?: boolean }): Promise<boolean | undefined> {
  return pageLoader.ensureFontLoaded(stack, options);
}
