import type { Point, Rect } from "../../canvas/cubic_bounds";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { addPictures, type StoredPicture } from "../../canvas/editor/tools/image_placement";
import { newImageId, putImage } from "../../storage/assets/asset_store";
import { checkImageBytes, MAX_IMAGE_FILE_BYTES, type ImageRefusal } from "./image_intake";

// Files dropped on the stage and pictures pasted onto it: each file checked
// from its bytes, decoded once to be sure it draws, stored as an asset, and
// only then placed; a file that fails any step is named in a notice while
// the rest land. No node ever points at an asset that was not stored.

export interface RefusedFile {
  readonly name: string;
  readonly refusal: ImageRefusal;
}

/** What the stage reads of a dropped or pasted file. */
export interface IncomingFile {
  readonly name: string;
  readonly size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export interface ImageIntakeSteps {
  /** Decodes the bytes to be sure they draw; false when they do not. */
  decodes(bytes: Uint8Array, mime: string): Promise<boolean>;
  store(id: string, bytes: Uint8Array): Promise<unknown>;
  newId(): string;
}

async function decodesInBrowser(bytes: Uint8Array, mime: string): Promise<boolean> {
  if (typeof createImageBitmap !== "function") return true;
  try {
    const bitmap = await createImageBitmap(new Blob([bytes as BlobPart], { type: mime }));
    const drawable = bitmap.width > 0 && bitmap.height > 0;
    bitmap.close();
    return drawable;
  } catch {
    return false;
  }
}

export const BROWSER_INTAKE: ImageIntakeSteps = { decodes: decodesInBrowser, store: (id, bytes) => putImage(id, bytes), newId: newImageId };

/** Checks, decodes and stores each file; the stored ones come back in order, the others with why. */
export async function takeInImageFiles(files: readonly IncomingFile[], steps: ImageIntakeSteps = BROWSER_INTAKE): Promise<{ stored: StoredPicture[]; refused: RefusedFile[] }> {
  const stored: StoredPicture[] = [];
  const refused: RefusedFile[] = [];
  for (const file of files) {
    const name = file.name || "image";
    if (file.size > MAX_IMAGE_FILE_BYTES) {
      refused.push({ name, refusal: { code: "image-file-too-large", message: "The file is over 100 MiB" } });
      continue;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const checked = checkImageBytes(bytes);
    if (!checked.ok) {
      refused.push({ name, refusal: checked.refusal });
      continue;
    }
    if (!(await steps.decodes(bytes, checked.image.mime))) {
      refused.push({ name, refusal: { code: "image-undecodable", message: "The picture could not be decoded" } });
      continue;
    }
    const id = steps.newId();
    try {
      await steps.store(id, bytes);
    } catch {
      refused.push({ name, refusal: { code: "image-store-failed", message: "The picture could not be stored" } });
      continue;
    }
    stored.push({ imageId: id, width: checked.image.width, height: checked.image.height, name: name.replace(/\.[A-Za-z0-9]{1,5}$/, "") || "image" });
  }
  return { stored, refused };
}

/** Takes in the files and places what was stored on the page, centred on `at` (or the view). */
export async function placeImageFiles(engine: EditorEngine, files: readonly IncomingFile[], view: Rect, at: Point | null, steps?: ImageIntakeSteps): Promise<{ placed: string[]; refused: RefusedFile[] }> {
  const { stored, refused } = await takeInImageFiles(files, steps);
  return { placed: addPictures(engine, stored, view, at), refused };
}
