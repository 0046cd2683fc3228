// Names and ids of workspace files, shared by every workspace driver.

export const WORKSPACE_EXTENSIONS = ["qel", "fig", "psd", "svg"] as const;

const ACCEPTED = /\.(qel|fig|psd|svg)$/i;
// A leading dot, a path separator or a character no file system takes.
const BAD_FOLDER_NAME = /^\.|[/\\:*?"<>|]/;

/** The lower-case extension without its dot, or "". */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
}

export function isWorkspaceFileName(name: string): boolean {
  return ACCEPTED.test(name);
}

/** A name as the virtual workspace stores it: an accepted extension kept, else ".qel" appended. */
export function workspaceFileName(name: string): string {
  return ACCEPTED.test(name) ? name : `${name}.qel`;
}

/** A file name is one segment: "/" or "\" in it (or nothing at all) is refused in every driver. */
export function fileNameValid(name: string): boolean {
  // eslint-disable-next-line no-control-regex
  return name.trim() !== "" && !/[/\\\u0000-\u001f]/.test(name) && name !== "." && name !== "..";
}

/** A folder name (already trimmed) that every driver accepts. */
export function folderNameValid(name: string): boolean {
  return name !== "" && !BAD_FOLDER_NAME.test(name) && name !== "..";
}

/** The id of a file: "folder/name" inside a folder, else the name. */
export function fileId(folder: string | null | undefined, name: string): string {
  return folder ? `${folder}/${name}` : name;
}

/** Splits an id into its first-level folder and its name; absolute paths have no folder. */
export function splitFileId(id: string): { folder: string | null; name: string } {
  if (id === "") return { folder: null, name: "" };
  if (id.includes("\\") || /^[A-Za-z]:\//.test(id) || id.startsWith("/")) {
    return { folder: null, name: id.split(/[\\/]/).filter(Boolean).pop() ?? "" };
  }
  const slash = id.indexOf("/");
  return slash < 0 ? { folder: null, name: id } : { folder: id.slice(0, slash), name: id.slice(slash + 1) };
}

/**
 * The first name of "name", "name-2", "name-3", … (the number before the
 * extension; "qel" when the name has none) that `taken` does not hold.
 */
export function firstFreeName(name: string, taken: (candidate: string) => boolean): string {
  if (!taken(name)) return name;
  const dot = name.lastIndexOf(".");
  const base = dot > 0 ? name.slice(0, dot) : name;
  const extension = dot > 0 ? name.slice(dot + 1) : "qel";
  for (let n = 2; ; n += 1) {
    const candidate = `${base}-${n}.${extension}`;
    if (!taken(candidate)) return candidate;
  }
}
