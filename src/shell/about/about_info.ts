// What the About box shows: the running version and platform, and the license
// documents the build embeds. Inside the desktop host the host is asked, so the
// box reports the executable's own version; in browser mode the page reports
// its own, and the platform is "browser".

import { useEffect, useState } from "react";
import { APP_VERSION } from "../app_version";
import { invoke, isDesktopHost } from "../../base/host/host_bridge";
import { t } from "../i18n/i18n";

export interface AboutInfo {
  version: string;
  platform: string;
}

export const BROWSER_PLATFORM = "browser";
/** Shown when the host answers but cannot name its platform. */
export const UNKNOWN_PLATFORM = "unknown";

/** Message keys of the status line above the documents. */
export const LICENSE_DOCUMENTS_LOADING = "release.loading";
export const LICENSE_DOCUMENTS_FAILED = "release.loadFailed";

export interface LicenseDocumentSource {
  /** The heading of the document's section, which is also its file name. */
  title: string;
  path: string;
}

export const LICENSE_DOCUMENT_SOURCES: readonly LicenseDocumentSource[] = [
  { title: "LICENSE", path: "/LICENSE" },
  { title: "EULA.md", path: "/EULA.md" },
  { title: "THIRD_PARTY_NOTICES.json", path: "/THIRD_PARTY_NOTICES.json" },
];

export interface LicenseDocument extends LicenseDocumentSource {
  text: string;
}

export type LicenseDocumentsState =
  | { status: "loading" }
  | { status: "loaded"; documents: readonly LicenseDocument[] }
  | { status: "failed" };

async function askHost(command: string): Promise<string | undefined> {
  try {
    const answer = await invoke(command);
    return typeof answer === "string" && answer.trim() !== "" ? answer : undefined;
  } catch {
    return undefined;
  }
}

export async function resolveAboutInfo(): Promise<AboutInfo> {
  if (!isDesktopHost()) return { version: APP_VERSION, platform: BROWSER_PLATFORM };
  const [version, platform] = await Promise.all([askHost("desktop_version"), askHost("desktop_platform")]);
  // The page is built with the same version constant as the host, so it is a truthful fallback.
  return { version: version ?? APP_VERSION, platform: platform ?? UNKNOWN_PLATFORM };
}

export type FetchText = (path: string, init: { signal?: AbortSignal }) => Promise<Response>;

/** JSON notices are re-indented for reading; anything else is shown as served. */
function readableText(source: LicenseDocumentSource, text: string): string {
  if (!source.path.endsWith(".json")) return text;
  try {
    return JSON.stringify(JSON.parse(text), null, 2);
  } catch {
    return text;
  }
}

/** Loads every license document; rejects if any one of them cannot be fetched. */
export async function loadLicenseDocuments(
  fetchText: FetchText,
  signal?: AbortSignal,
): Promise<LicenseDocument[]> {
  return Promise.all(
    LICENSE_DOCUMENT_SOURCES.map(async (source) => {
      const response = await fetchText(source.path, { signal });
      if (!response.ok) throw new Error(`${source.path} answered ${response.status}.`);
      // A development server answers unknown paths with the app's own page; that is not the document.
      if (response.headers.get("content-type")?.includes("text/html")) {
        throw new Error(`${source.path} answered with a web page instead of the document.`);
      }
      return { ...source, text: readableText(source, await response.text()) };
    }),
  );
}

export async function licenseDocumentsState(
  fetchText: FetchText,
  signal?: AbortSignal,
): Promise<LicenseDocumentsState> {
  try {
    return { status: "loaded", documents: await loadLicenseDocuments(fetchText, signal) };
  } catch {
    return { status: "failed" };
  }
}

/** The one status line the About box shows, or null once the documents are in. */
export function licenseDocumentsStatusText(state: LicenseDocumentsState): string | null {
  switch (state.status) {
    case "loading":
      return t(LICENSE_DOCUMENTS_LOADING);
    case "failed":
      return t(LICENSE_DOCUMENTS_FAILED);
    case "loaded":
      return null;
  }
}

const fetchFromPage: FetchText = (path, init) => fetch(path, init);

/** Resolves the About box's data while it is mounted; null fields are still pending. */
export function useAboutInfo(): { info: AboutInfo | null; documents: LicenseDocumentsState } {
  const [info, setInfo] = useState<AboutInfo | null>(null);
  const [documents, setDocuments] = useState<LicenseDocumentsState>({ status: "loading" });

  useEffect(() => {
    const abort = new AbortController();
    void resolveAboutInfo().then((resolved) => {
      if (!abort.signal.aborted) setInfo(resolved);
    });
    void licenseDocumentsState(fetchFromPage, abort.signal).then((state) => {
      if (!abort.signal.aborted) setDocuments(state);
    });
    return () => abort.abort();
  }, []);

  return { info, documents };
}
