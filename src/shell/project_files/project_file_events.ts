// The application events of project files: the menu's requests and what the
// commands report when they finish.

export const FILE_SAVE_EVENT = "qel:file-save";
export const FILE_SAVE_AS_EVENT = "qel:file-save-as";
export const FILE_OPEN_EVENT = "qel:file-open";
export const FILE_EXPORT_SNAPSHOT_EVENT = "qel:file-export-snapshot";
/** Dispatched after a project file was written, with {fileName, filePath}. */
export const PROJECT_SAVED_EVENT = "qel:project-saved";
/** Dispatched after a project file was opened, with {fileName, filePath}. */
export const PROJECT_OPENED_EVENT = "qel:project-opened";
