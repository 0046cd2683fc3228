import { useSyncExternalStore } from "react";
import { useTranslation } from "../i18n/use_translation";
import { t } from "../i18n/i18n";
import type { RefusedFile } from "./image_drop";

// Short notices over the stage (a picture that was refused and why), each
// gone after a few seconds or when dismissed.

const NOTICE_MS = 8000;

interface Notice {
  readonly id: number;
  readonly text: string;
}

let notices: readonly Notice[] = [];
let nextId = 1;
const listeners = new Set<() => void>();
const emit = () => listeners.forEach((listener) => listener());

export function showWorkspaceNotice(text: string): void {
  const notice = { id: nextId++, text };
  notices = [...notices, notice];
  emit();
  setTimeout(() => dismissNotice(notice.id), NOTICE_MS);
}

function dismissNotice(id: number): void {
  notices = notices.filter((n) => n.id !== id);
  emit();
}

/** The text of the notice naming a refused picture and why. */
export function refusedFileText(file: RefusedFile): string {
  const { code, values } = file.refusal;
  // The pixel-count limit has its own wording under the same code.
  const reason = t(`editor.image.refusal.${code}${values?.pixels !== undefined ? "-pixels" : ""}`, values);
  return t("editor.image.refused", { name: file.name, reason });
}

export function noticeRefusedFiles(files: readonly RefusedFile[]): void {
  for (const file of files) showWorkspaceNotice(refusedFileText(file));
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

export function WorkspaceNotices() {
  const { t: tr } = useTranslation();
  const shown = useSyncExternalStore(subscribe, () => notices);
  if (shown.length === 0) return null;
  return (
    <div className="workspace-notices" role="status" data-testid="workspace-notices">
      {shown.map((notice) => (
        <div key={notice.id} className="workspace-notice" data-testid="workspace-notice">
          <span>{notice.text}</span>
          <button type="button" aria-label={tr("editor.notice.dismiss")} onClick={() => dismissNotice(notice.id)}>
            ×
          </button>
        </div>
      ))}
    </div>
  );
}
