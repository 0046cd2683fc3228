// Reference attachments of a request: at most four, each at most 10 MB.
// Images are sent to the model; project files are named only.

export const MAX_ATTACHMENTS = 4;
export const MAX_ATTACHMENT_BYTES = 10 * 1024 * 1024;

export type Attachment =
  | { readonly id: string; readonly kind: "image"; readonly name: string; readonly size: number; readonly dataUrl: string }
  | { readonly id: string; readonly kind: "file"; readonly name: string; readonly size: number };

const IMAGE_TYPES = new Set(["image/png", "image/jpeg", "image/webp", "image/gif"]);
const IMAGE_EXTENSIONS = /\.(png|jpe?g|webp|gif)$/i;
const PROJECT_EXTENSIONS = /\.(qel|pen|fig|svg)$/i;

/** What a picked or pasted file becomes, or null when it is refused. */
export function attachmentKindOf(file: { name: string; type: string; size: number }): "image" | "file" | null {
  if (file.size > MAX_ATTACHMENT_BYTES) return null;
  if (IMAGE_TYPES.has(file.type.toLowerCase()) || IMAGE_EXTENSIONS.test(file.name)) return "image";
  if (PROJECT_EXTENSIONS.test(file.name)) return "file";
  return null;
}

/** Only images with a data URL of an image type are sent to a model. */
export function isImageDataUrl(value: string): boolean {
  return /^data:image\/(png|jpeg|webp|gif);base64,[A-Za-z0-9+/=]+$/.test(value);
}

export function imageAttachments(list: readonly Attachment[]): Array<Extract<Attachment, { kind: "image" }>> {
  return list.filter((item): item is Extract<Attachment, { kind: "image" }> => item.kind === "image" && isImageDataUrl(item.dataUrl));
}

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(new Error("unreadable")));
    reader.onerror = () => reject(reader.error ?? new Error("unreadable"));
    reader.readAsDataURL(file);
  });
}

let counter = 0;

/** Reads one file into an attachment; rejects for a refused or unreadable file. */
export async function readAttachment(file: File): Promise<Attachment> {
  const kind = attachmentKindOf(file);
  if (!kind) throw new Error("refused");
  const id = `att_${Date.now().toString(36)}_${++counter}`;
  if (kind === "file") return { id, kind, name: file.name, size: file.size };
  const dataUrl = await readAsDataUrl(file);
  if (!isImageDataUrl(dataUrl)) throw new Error("not an image");
  return { id, kind, name: file.name || "pasted-image", size: file.size, dataUrl };
}
