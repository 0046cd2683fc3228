// The provider catalogue: ids, labels, icon keys and the default
// OpenAI-compatible base URL each provider serves when the user gave none.

export interface ProviderEntry {
  readonly id: string;
  readonly label: string;
  readonly labelZh?: string;
  /** The icon drawn beside the provider's models; null for providers with no brand mark. */
  readonly iconKey: string | null;
  readonly defaultBaseUrl?: string;
}

export const PROVIDERS: readonly ProviderEntry[] = Object.freeze([
  { id: "local", label: "Local model", labelZh: "本地模型", iconKey: null },
  { id: "cli", label: "Local CLI", labelZh: "本地 CLI", iconKey: "openai" },
  { id: "credits", label: "QEL Cloud", iconKey: "qel" },
  { id: "302ai", label: "302.AI", iconKey: "ai302", defaultBaseUrl: "https://api.302.ai/v1" },
  { id: "apimart", label: "API MART", iconKey: "apimart", defaultBaseUrl: "https://api.apimart.ai/v1" },
  { id: "dashscope", label: "DashScope", iconKey: "alibabacloud", defaultBaseUrl: "https://dashscope.aliyuncs.com/compatible-mode/v1" },
  { id: "deepseek", label: "DeepSeek", iconKey: "deepseek", defaultBaseUrl: "https://api.deepseek.com/v1" },
  { id: "openrouter", label: "OpenRouter", iconKey: "openrouter", defaultBaseUrl: "https://openrouter.ai/api/v1" },
  { id: "volcengine", label: "Volcengine", labelZh: "火山方舟", iconKey: "volcengine", defaultBaseUrl: "https://ark.cn-beijing.volces.com/api/v3" },
  { id: "zhipu", label: "Zhipu AI", labelZh: "智谱 AI", iconKey: "zhipu", defaultBaseUrl: "https://open.bigmodel.cn/api/paas/v4" },
  { id: "minimax", label: "MiniMax", iconKey: "minimax", defaultBaseUrl: "https://api.minimax.chat/v1" },
  { id: "moonshot", label: "Moonshot AI", labelZh: "月之暗面", iconKey: "moonshot", defaultBaseUrl: "https://api.moonshot.cn/v1" },
  { id: "xai", label: "xAI", iconKey: "xai", defaultBaseUrl: "https://api.x.ai/v1" },
  { id: "novita", label: "Novita AI", iconKey: "novita", defaultBaseUrl: "https://api.novita.ai/v3/openai" },
  { id: "baidu", label: "Baidu Qianfan", labelZh: "百度千帆", iconKey: "baidu", defaultBaseUrl: "https://qianfan.baidubce.com/v2" },
  { id: "openai", label: "OpenAI", iconKey: "openai", defaultBaseUrl: "https://api.openai.com/v1" },
  { id: "anthropic", label: "Anthropic", iconKey: "anthropic", defaultBaseUrl: "https://api.anthropic.com/v1" },
  { id: "gemini", label: "Gemini", iconKey: "gemini", defaultBaseUrl: "https://generativelanguage.googleapis.com/v1beta/openai" },
  { id: "qiniu", label: "Qiniu Cloud", labelZh: "七牛云", iconKey: "qiniu", defaultBaseUrl: "https://api.qnaigc.com/v1" },
  { id: "modelscope", label: "ModelScope", labelZh: "魔搭社区", iconKey: "modelscope", defaultBaseUrl: "https://api-inference.modelscope.cn/v1" },
  { id: "stepfun", label: "StepFun", labelZh: "阶跃星辰", iconKey: "stepfun", defaultBaseUrl: "https://api.stepfun.com/v1" },
  { id: "yi", label: "01.AI", labelZh: "零一万物", iconKey: "yi", defaultBaseUrl: "https://api.lingyiwanwu.com/v1" },
  { id: "tripo-web", label: "Tripo Web", iconKey: "tripo" },
  { id: "chatgpt", label: "ChatGPT web", labelZh: "ChatGPT 网页版", iconKey: "openai" },
]);

const BY_ID = new Map(PROVIDERS.map((provider) => [provider.id, provider]));

export function providerEntry(id: string): ProviderEntry | undefined {
  return BY_ID.get(id);
}

/** Agent and tool names drawn with a provider's mark. */
const ICON_ALIASES: Readonly<Record<string, string>> = {
  "claude-cli": "claude",
  claude: "claude",
  opencode: "opencode",
  "opencode-cli": "opencode",
  "antigravity-cli": "antigravity",
  antigravity: "antigravity",
  "deepseek-harness": "deepseek",
  "deepseek-harness-models": "deepseek",
  "deepseek-cli": "deepseek",
  codex: "openai",
  qwen: "qwen",
  lightricks: "lightricks",
  ltx: "lightricks",
};

/** The icon keys a silhouette is drawn for; any other key shows the generic icon. */
export const KNOWN_ICON_KEYS: ReadonlySet<string> = new Set([
  ...PROVIDERS.flatMap((provider) => (provider.iconKey ? [provider.iconKey] : [])),
  ...Object.values(ICON_ALIASES),
]);

/** The icon key for a provider id, agent or tool name: "generic" when none is known. */
export function iconKeyFor(name: string): string {
  const key = BY_ID.get(name)?.iconKey ?? ICON_ALIASES[name] ?? name;
  return KNOWN_ICON_KEYS.has(key) ? key : "generic";
}

/** The text models each API provider offers in the picker before the user adds any. */
export const PROVIDER_TEXT_MODELS: Readonly<Record<string, readonly string[]>> = {
  "302ai": ["gpt-5", "claude-sonnet-4-5"],
  apimart: ["gpt-5"],
  dashscope: ["qwen-max", "qwen-plus"],
  deepseek: ["deepseek-chat", "deepseek-reasoner"],
  openrouter: ["openai/gpt-5", "anthropic/claude-sonnet-4.5"],
  volcengine: ["doubao-seed-1-6"],
  zhipu: ["glm-4.6"],
  minimax: ["MiniMax-M2"],
  moonshot: ["kimi-k2-turbo-preview"],
  xai: ["grok-4"],
  novita: ["deepseek/deepseek-v3.1"],
  baidu: ["ernie-4.5-turbo-128k"],
  openai: ["gpt-5", "gpt-5-mini"],
  anthropic: ["claude-sonnet-4-5", "claude-opus-4-1"],
  gemini: ["gemini-2.5-pro", "gemini-2.5-flash"],
  qiniu: ["deepseek-v3"],
  modelscope: ["Qwen/Qwen3-Coder-480B-A35B-Instruct"],
  stepfun: ["step-2-16k"],
  yi: ["yi-lightning"],
};

/**
 * A provider's text models: the built-in list with the user's extra models
 * (`ciw.providerModels`: {<provider>: {text: [{id, $hidden?}]}}); an entry
 * marked `$hidden` hides a model unless a later entry lists it again.
 */
export function providerTextModels(providerId: string, stored: unknown, builtIn: readonly string[] = PROVIDER_TEXT_MODELS[providerId] ?? []): string[] {
  const entries = (stored as Record<string, { text?: unknown }> | null)?.[providerId]?.text;
  const shown = new Map<string, boolean>(builtIn.map((id) => [id, true]));
  if (Array.isArray(entries)) {
    for (const entry of entries) {
      const id = typeof entry === "string" ? entry : entry && typeof entry === "object" && typeof (entry as { id?: unknown }).id === "string" ? (entry as { id: string }).id : null;
      if (!id) continue;
      shown.delete(id);
      shown.set(id, !(entry && typeof entry === "object" && (entry as { $hidden?: unknown }).$hidden === true));
    }
  }
  return [...shown].filter(([, visible]) => visible).map(([id]) => id);
}
