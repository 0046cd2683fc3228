import { describe, expect, it } from "vitest";

import { normalizeEffects } from "./effects";

describe("effects", () => {
  it("drops null members, fills and clamps the rest, and gives null when nothing remains", () => {
    expect(normalizeEffects({ shadow: null })).toBeNull();
    expect(normalizeEffects("glow")).toBeNull();
    const effects = normalizeEffects({ shadow: { blur: "250", offsetX: Number.NaN, color: "" }, texture: { seed: 12.6 }, stroke: { position: "middle" } });
    expect(effects).toEqual({
      shadow: { enabled: true, color: "#000000", blur: 100, offsetX: 4, offsetY: 4, spread: 0, opacity: 80 },
      texture: { enabled: true, color: "#808080", secondaryColor: null, opacity: 0.18, density: 0.5, size: 2, seed: 13, blendMode: "overlay" },
      stroke: { enabled: true, color: "#000000", width: 2, position: "center", opacity: 100 },
    });
  });

  it("sorts gradient overlay stops and falls back to black to white", () => {
    expect(normalizeEffects({ gradientOverlay: { stops: [{ color: "#ff0000", location: 1 }, { color: "#00ff00", location: 0.2 }] } })?.gradientOverlay?.stops)
      .toEqual([{ color: "#00ff00", location: 0.2 }, { color: "#ff0000", location: 1 }]);
    expect(normalizeEffects({ gradientOverlay: {} })?.gradientOverlay?.stops).toEqual([{ color: "#000000", location: 0 }, { color: "#ffffff", location: 1 }]);
  });
});
