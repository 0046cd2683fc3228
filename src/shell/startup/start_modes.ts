// Start-up modes, read once from the page's query string.

export interface StartModes {
  /** Title bar, crash-draft restore, image notice and about/update dialog are left out. */
  embed: boolean;
  harness: boolean;
  companion: boolean;
  /** Agent panel and agent button are never shown. */
  aiHidden: boolean;
  /** Opens the first-run guide at start. */
  firstRun: boolean;
}

export function parseStartModes(search: string): StartModes {
  const query = new URLSearchParams(search);
  const any = (...keys: string[]) => keys.some((key) => query.has(key));
  const embed = any("embed", "minimal");
  const harness = any("harness", "panel");
  const companion = any("mcp", "companion", "no-ai");
  const ai = query.get("ai");
  return {
    embed,
    harness,
    companion,
    aiHidden: (embed || harness || companion) && ai !== "1" && ai !== "true",
    firstRun: query.get("firstRun") === "1",
  };
}

/** Embed, harness and companion pages start with a fresh project rather than the welcome screen. */
export function createsProjectAtStart(modes: StartModes): boolean {
  return modes.embed || modes.harness || modes.companion;
}
