// Opening a project file is provided by the project storage; until it has
// registered its opener, files the host hands over stay pending in the host.

export type ProjectOpener = (path: string) => Promise<boolean>;

let opener: ProjectOpener | null = null;

export function registerProjectOpener(next: ProjectOpener | null): void {
  opener = next;
}

export function projectOpener(): ProjectOpener | null {
  return opener;
}
