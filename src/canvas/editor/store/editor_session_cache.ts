import type { Camera } from "../../pages";
import type { DocumentSession } from "../editor_types";

// When a page editor is disposed while its document is still open, its
// history and viewport wait here until the page is shown again, so undo
// survives page and tab switches. Entries are keyed by "<document id>:<page id>"
// and belong to one project session: loading or creating a project in the
// same tab makes the older entries unreachable.

export interface EditorSessionEntry {
  readonly session: DocumentSession;
  readonly viewport: Camera | null;
  /** The store's `editorPageSession` when the entry was stored. */
  readonly editorPageSession: number;
}

export function editorSessionKey(documentId: string, pageId: string): string {
  return `${documentId}:${pageId}`;
}

export class EditorSessionCache {
  private readonly entries = new Map<string, EditorSessionEntry>();

  /** The stored session of a page, only if it was stored in the same project session. */
  get(documentId: string, pageId: string, editorPageSession: number): EditorSessionEntry | null {
    const entry = this.entries.get(editorSessionKey(documentId, pageId));
    return entry && entry.editorPageSession === editorPageSession ? entry : null;
  }

  put(documentId: string, pageId: string, entry: EditorSessionEntry): void {
    this.entries.set(editorSessionKey(documentId, pageId), entry);
  }

  delete(documentId: string, pageId: string): void {
    this.entries.delete(editorSessionKey(documentId, pageId));
  }

  /** Drops every entry of the document. */
  dropDocument(documentId: string): void {
    const prefix = `${documentId}:`;
    for (const key of [...this.entries.keys()]) if (key.startsWith(prefix)) this.entries.delete(key);
  }

  /** Drops the entries of documents that are no longer open. */
  retainOpen(openDocumentIds: Iterable<string>): void {
    const open = new Set(openDocumentIds);
    for (const key of [...this.entries.keys()]) {
      // Document ids never contain ":", so the first one ends the document id.
      if (!open.has(key.slice(0, key.indexOf(":")))) this.entries.delete(key);
    }
  }

  keys(): string[] {
    return [...this.entries.keys()];
  }
}
