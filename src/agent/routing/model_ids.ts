import { providerEntry } from "./providers";

// The four forms of an agent model id:
//   "claude:<m>", "codex:<m>", "antigravity:<m>"  a command-line agent
//   "api:<provider>:<model>"                       both parts URI-encoded
//   "<provider>::<model>"                          e.g. "local::qwen4-35b-a3b-iq4xs"
//   "<model>"                                      the endpoint of agent.baseUrl

export const CLI_AGENT_PREFIXES = ["claude", "codex", "antigravity"] as const;
export type CliAgentId = (typeof CLI_AGENT_PREFIXES)[number];

export type ModelIdForm =
  | { readonly form: "cli"; readonly cliId: CliAgentId; readonly model: string }
  | { readonly form: "provider"; readonly providerId: string; readonly modelId: string }
  | { readonly form: "bare"; readonly model: string };

function decodePart(part: string): string | null {
  try {
    return decodeURIComponent(part);
  } catch {
    return null;
  }
}

/** {providerId, modelId} of an "api:" or "::" id, else null. */
export function parseProviderModelSelection(id: string): { providerId: string; modelId: string } | null {
  if (id.startsWith("api:")) {
    const rest = id.slice(4);
    const colon = rest.indexOf(":");
    if (colon <= 0) return null;
    const providerId = decodePart(rest.slice(0, colon));
    const modelId = decodePart(rest.slice(colon + 1));
    return providerId && modelId ? { providerId, modelId } : null;
  }
  const split = id.indexOf("::");
  if (split <= 0) return null;
  const modelId = id.slice(split + 2);
  return modelId ? { providerId: id.slice(0, split), modelId } : null;
}

export function cliAgentOf(id: string): CliAgentId | null {
  const colon = id.indexOf(":");
  if (colon <= 0 || id.startsWith("api:") || id.includes("::")) return null;
  const prefix = id.slice(0, colon);
  return (CLI_AGENT_PREFIXES as readonly string[]).includes(prefix) ? (prefix as CliAgentId) : null;
}

export function parseModelId(id: string): ModelIdForm | null {
  const trimmed = id.trim();
  if (!trimmed) return null;
  const cliId = cliAgentOf(trimmed);
  if (cliId) {
    const model = trimmed.slice(cliId.length + 1);
    return model ? { form: "cli", cliId, model } : null;
  }
  const selection = parseProviderModelSelection(trimmed);
  if (selection) return { form: "provider", ...selection };
  if (trimmed.startsWith("api:")) return null;
  return { form: "bare", model: trimmed };
}

/** A model id as the agent picker shows it: platform, model name and tier. */
export function getModelDisplayParts(modelId: string, knownLabel?: string): { providerId: string; platformName: string; modelName: string; tier: string | null } {
  const parsed = parseModelId(modelId);
  let providerId = "";
  let platformName = "";
  let modelName = modelId;
  if (parsed?.form === "cli") {
    providerId = parsed.cliId;
    platformName = parsed.cliId;
    modelName = parsed.model;
  } else if (parsed?.form === "provider") {
    providerId = parsed.providerId;
    const label = providerEntry(parsed.providerId)?.label ?? parsed.providerId;
    platformName = label.charAt(0).toUpperCase() + label.slice(1);
    modelName = parsed.modelId;
  }
  let tier: string | null = null;
  if (knownLabel) {
    modelName = knownLabel.replace(/^(Claude|Gemini) /, "");
    const tierMatch = / \((XHigh|High|Medium|Low|Thinking)\)$/.exec(modelName);
    if (tierMatch) {
      tier = tierMatch[1]!;
      modelName = modelName.slice(0, tierMatch.index);
    }
  }
  return { providerId, platformName, modelName, tier };
}

/** Whether a model id is taken to accept images. */
export function supportsVision(modelId: string): boolean {
  const id = modelId.toLowerCase();
  if (id.startsWith("claude:") || id.endsWith("-vl")) return true;
  if (id === "deepseek-flash" || id === "deepseek-v4-flash") return true;
  return ["vision", "-vl-", "qwen4", "qwen-4", "gpt-4o", "gpt-5", "gpt-6", "claude-", "gemini-"].some((word) => id.includes(word));
}
