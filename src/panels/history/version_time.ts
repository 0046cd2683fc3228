// The time shown beside a saved version: hour and minute for today, else the
// month, day and time. Written out by hand so it reads the same in every
// browser, whatever its date formatting data.

import type { Locale } from "../../shell/i18n/i18n";

const ENGLISH_MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"] as const;

function twoDigits(value: number): string {
  return String(value).padStart(2, "0");
}

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** Both times are epoch milliseconds, read in the local time zone. */
export function formatVersionTime(createdAt: number, now: number, locale: Locale): string {
  const date = new Date(createdAt);
  if (Number.isNaN(date.getTime())) return "";
  const time = `${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`;
  if (sameDay(date, new Date(now))) return time;
  const month = date.getMonth();
  const day = date.getDate();
  return locale === "zh" ? `${month + 1}月${day}日 ${time}` : `${ENGLISH_MONTHS[month]} ${day}, ${time}`;
}
