import { logError } from "../../base/log/sanitize";
import { CLI_FIELD } from "../../agent/loop/cli_step";
import { openPageBridge } from "./agent_controller";

// The models an agent command-line tool is offered with, as the CLI bridge
// reports them on connect: they replace the picker's built-in list, and a
// codex model's reasoning efforts feed the effort chooser. Cached for five
// minutes; refreshed on that period and when the window gets focus.

export interface CliModel {
  readonly id: string;
  readonly label: string;
  readonly efforts: readonly string[];
  readonly defaultEffort: string | null;
}

export const CLI_MODEL_CACHE_MS = 5 * 60 * 1000;
/** The tools whose model lists come from connecting to them. */
const CONNECTED_CLIS = ["codex"] as const;

const plain = (value: unknown): value is string => typeof value === "string" && CLI_FIELD.test(value);

/** The well-formed models of a connect answer; an id or effort that could not travel as one argument is left out. */
export function readCliModels(answer: unknown): CliModel[] {
  const models = answer && typeof answer === "object" ? (answer as { models?: unknown }).models : null;
  if (!Array.isArray(models)) return [];
  return models.flatMap((entry): CliModel[] => {
    if (!entry || typeof entry !== "object") return [];
    const { id, label, supportedReasoningEfforts, defaultReasoningEffort, hidden } = entry as Record<string, unknown>;
    if (!plain(id) || hidden === true) return [];
    const efforts = Array.isArray(supportedReasoningEfforts) ? supportedReasoningEfforts.filter(plain) : [];
    return [{ id, label: typeof label === "string" && label.trim() ? label : id, efforts, defaultEffort: plain(defaultReasoningEffort) && efforts.includes(defaultReasoningEffort) ? defaultReasoningEffort : null }];
  });
}

let cache: { at: number; models: Readonly<Record<string, CliModel[]>> } | null = null;

/** The reported models by tool id, from the cache while it is fresh; {} without a bridge. */
export async function loadCliModels(now = Date.now()): Promise<Readonly<Record<string, CliModel[]>>> {
  if (cache && now - cache.at < CLI_MODEL_CACHE_MS) return cache.models;
  const bridge = await openPageBridge().catch(() => null);
  if (!bridge) return {};
  const models: Record<string, CliModel[]> = {};
  try {
    for (const cliId of CONNECTED_CLIS) {
      try {
        const found = readCliModels(await bridge.invoke("qel:codex-connect", [{ cliId }]));
        if (found.length > 0) models[cliId] = found;
      } catch {
        logError("Model catalog: cli.modelCapabilitiesUnavailable");
      }
    }
  } finally {
    bridge.close();
  }
  cache = { at: now, models };
  return models;
}
