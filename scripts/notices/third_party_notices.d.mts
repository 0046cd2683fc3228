export interface NoticeComponent {
  name: string;
  version: string;
  license: string;
  licenseText?: string;
}

export interface Notices {
  components: NoticeComponent[];
}

export function npmComponents(root: string): NoticeComponent[];
export function thirdPartyNotices(root: string): Notices;
