import { describe, expect, it } from "vitest";
import { parseZoomEntry } from "./zoom_control";

describe("a typed zoom", () => {
  it.each([
    ["150", 1.5],
    ["150%", 1.5],
    [" 75 % ", 0.75],
    ["2x", 2],
    ["0.5×", 0.5],
    ["999999", 256],
    ["0.1", 0.01],
    ["0", null],
    ["", null],
    ["-50", null],
    ["fit", null],
    ["1e3", null],
  ])("%j zooms to %s", (text, zoom) => {
    expect(parseZoomEntry(text)).toBe(zoom);
  });
});
