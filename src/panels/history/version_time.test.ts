import { describe, expect, it } from "vitest";
import { formatVersionTime } from "./version_time";

const now = new Date(2026, 2, 14, 16, 30).getTime();

describe("the time of a saved version", () => {
  it.each<[string, Date, "en" | "zh", string]>([
    ["this morning", new Date(2026, 2, 14, 9, 5), "en", "09:05"],
    ["just after midnight today", new Date(2026, 2, 14, 0, 1), "zh", "00:01"],
    ["late yesterday", new Date(2026, 2, 13, 23, 59), "en", "Mar 13, 23:59"],
    ["late yesterday, in Chinese", new Date(2026, 2, 13, 23, 59), "zh", "3月13日 23:59"],
    ["the same day a year before", new Date(2025, 2, 14, 10, 0), "en", "Mar 14, 10:00"],
    ["December", new Date(2025, 11, 2, 7, 45), "en", "Dec 2, 07:45"],
  ])("%s", (_case, date, locale, text) => {
    expect(formatVersionTime(date.getTime(), now, locale)).toBe(text);
  });

  it("shows nothing for a time that is not a date", () => {
    expect(formatVersionTime(Number.NaN, now, "en")).toBe("");
  });
});
