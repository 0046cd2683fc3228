// The same constant the desktop host reports through `desktop_version`.
export const APP_VERSION = "1.1.0-beta.1";
export const PRODUCT_NAME = "QEL Dozaze";
