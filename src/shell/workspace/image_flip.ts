import { getImageBlob, newImageId, putImage } from "../../storage/assets/asset_store";

// Flipping a picture rewrites its pixels into a new asset, so every reader
// of the file (an export, another program) sees the flipped picture without
// knowing a flag. The old asset stays for the entry before the flip.

/** The id of the mirrored copy of a stored picture; null when it cannot be read or stored. */
export async function flipImagePixels(imageId: string, axis: "horizontal" | "vertical"): Promise<string | null> {
  try {
    const blob = await getImageBlob(imageId);
    if (!blob || typeof OffscreenCanvas !== "function") return null;
    const bitmap = await createImageBitmap(blob);
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = canvas.getContext("2d");
    if (!ctx) return null;
    if (axis === "horizontal") ctx.setTransform(-1, 0, 0, 1, bitmap.width, 0);
    else ctx.setTransform(1, 0, 0, -1, 0, bitmap.height);
    ctx.drawImage(bitmap, 0, 0);
    bitmap.close();
    const png = await canvas.convertToBlob({ type: "image/png" });
    const id = newImageId();
    await putImage(id, new Uint8Array(await png.arrayBuffer()));
    return id;
  } catch {
    return null;
  }
}
