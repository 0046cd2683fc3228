import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { AGENT_DEFAULTS, AGENT_SETTING, maxStepsSetting } from "../../agent/routing/agent_settings";
import { baseUrlAcceptable } from "../../agent/routing/agent_route";
import type { ProviderProtocol } from "../../agent/routing/custom_providers";
import { parseMcpServers } from "../../agent/loop/external_tools";
import { useTranslation } from "../../shell/i18n/use_translation";
import { getSetting, setSettingFromScreen } from "../../shell/settings/settings_store";
import { BARE_AGENT_KEY_ID, bareAgentKey, isProviderRemembered, loadProviderKeys, pageSecretHost, prepareProviderKeys, readProviderConfig, writeProviderConfig } from "./provider_configs";
import { addCustomProvider, settingsProviderChoices } from "./settings_providers";

// The agent's settings screen: the only place the model, keys and base URLs
// are entered. Keys are shown masked and never echoed anywhere else; the
// desktop host keeps remembered keys, a browser only for its session.

const text = (value: unknown) => (typeof value === "string" ? value : "");
const PROTOCOLS: readonly ProviderProtocol[] = ["openai", "dashscope", "gemini"];

export function AgentSettingsScreen({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const [model, setModel] = useState(() => text(getSetting(AGENT_SETTING.model)) || AGENT_DEFAULTS[AGENT_SETTING.model]);
  const [apiKey, setApiKey] = useState(() => bareAgentKey());
  const [baseUrl, setBaseUrl] = useState(() => text(getSetting(AGENT_SETTING.baseUrl)));
  const [maxSteps, setMaxSteps] = useState(() => String(maxStepsSetting(getSetting)));
  const [styleNote, setStyleNote] = useState(() => text(getSetting(AGENT_SETTING.styleNote)));
  const [mcpServers, setMcpServers] = useState(() => {
    const stored = getSetting(AGENT_SETTING.mcpServers);
    return Array.isArray(stored) && stored.length > 0 ? JSON.stringify(stored, null, 2) : "";
  });
  const [choices, setChoices] = useState(() => settingsProviderChoices(getSetting(AGENT_SETTING.customProviders)));
  const [providerId, setProviderId] = useState(choices[0]!.id);
  const [providerKey, setProviderKey] = useState(() => readProviderConfig(choices[0]!.id)?.apiKey ?? "");
  const [providerUrl, setProviderUrl] = useState(() => readProviderConfig(choices[0]!.id)?.baseUrl ?? "");
  const [remember, setRemember] = useState(() => isProviderRemembered(choices[0]!.id));
  const [customName, setCustomName] = useState("");
  const [customUrl, setCustomUrl] = useState("");
  const [customProtocol, setCustomProtocol] = useState<ProviderProtocol>("openai");
  const [customModels, setCustomModels] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  // The provider the fields show now, read when the host's answer arrives (the user may have picked another by then).
  const shownProvider = useRef(providerId);

  // The host answers with remembered keys after the first frame; the shown provider's empty fields take its own.
  useEffect(() => {
    let live = true;
    void prepareProviderKeys().then(() => {
      if (!live) return;
      setApiKey((typed) => typed || bareAgentKey());
      const config = readProviderConfig(shownProvider.current);
      setProviderKey((typed) => typed || (config?.apiKey ?? ""));
      setProviderUrl((typed) => typed || (config?.baseUrl ?? ""));
    });
    return () => {
      live = false;
    };
  }, []);

  const pickProvider = (id: string) => {
    const config = readProviderConfig(id);
    shownProvider.current = id;
    setProviderId(id);
    setProviderKey(config?.apiKey ?? "");
    setProviderUrl(config?.baseUrl ?? "");
    setRemember(isProviderRemembered(id));
  };

  // A new provider of the user's own is listed at once; its key is entered in the fields above and kept like any other.
  const addCustom = () => {
    const added = addCustomProvider(getSetting(AGENT_SETTING.customProviders), { name: customName, baseUrl: customUrl, protocol: customProtocol, models: customModels });
    if (!added.ok) return setProblem(t(`agent.settings.${added.error}`));
    setSettingFromScreen(AGENT_SETTING.customProviders, added.list);
    setChoices(settingsProviderChoices(added.list));
    setProblem(null);
    setCustomName("");
    setCustomUrl("");
    setCustomModels("");
    void loadProviderKeys([added.provider.id]).then(() => pickProvider(added.provider.id));
  };

  const save = (event: FormEvent) => {
    event.preventDefault();
    for (const url of [baseUrl, providerUrl]) {
      if (url.trim() && !baseUrlAcceptable(url.trim())) return setProblem(t("agent.settings.badBaseUrl"));
    }
    let servers: unknown = null;
    try {
      servers = mcpServers.trim() ? JSON.parse(mcpServers) : null;
    } catch {
      return setProblem(t("agent.settings.badMcpServers"));
    }
    if (!parseMcpServers(servers).ok) return setProblem(t("agent.settings.badMcpServers"));
    const steps = Number.parseInt(maxSteps, 10);
    setSettingFromScreen(AGENT_SETTING.model, model.trim() || null);
    setSettingFromScreen(AGENT_SETTING.baseUrl, baseUrl.trim() || null);
    setSettingFromScreen(AGENT_SETTING.maxSteps, Number.isInteger(steps) && steps >= 1 ? steps : null);
    setSettingFromScreen(AGENT_SETTING.styleNote, styleNote.trim() || null);
    setSettingFromScreen(AGENT_SETTING.mcpServers, Array.isArray(servers) && servers.length > 0 ? servers : null);
    const writes = [writeProviderConfig(BARE_AGENT_KEY_ID, apiKey.trim() ? { apiKey: apiKey.trim() } : {}, true)];
    if (providerKey.trim() || providerUrl.trim() || readProviderConfig(providerId)) {
      writes.push(writeProviderConfig(providerId, { ...(providerKey.trim() ? { apiKey: providerKey.trim() } : {}), ...(providerUrl.trim() ? { baseUrl: providerUrl.trim() } : {}) }, remember));
    }
    setProblem(null);
    setSaving(true);
    // The screen closes once the host has the keys, so a restart right after finds them.
    void Promise.all(writes).finally(() => {
      setSaving(false);
      onClose();
    });
  };

  // Typing here never reaches the editor's shortcuts.
  const keep = (event: KeyboardEvent) => event.stopPropagation();

  return (
    <form className="agent-settings" data-testid="agent-settings" onSubmit={save} onKeyDown={keep}>
      <h2>{t("agent.settings.title")}</h2>
      <label>
        {t("agent.settings.model")}
        <input data-testid="agent-setting-model" value={model} onChange={(e) => setModel(e.target.value)} spellCheck={false} />
      </label>
      <label>
        {t("agent.settings.apiKey")}
        <input data-testid="agent-setting-api-key" type="password" autoComplete="off" value={apiKey} onChange={(e) => setApiKey(e.target.value)} />
      </label>
      <label>
        {t("agent.settings.baseUrl")}
        <input data-testid="agent-setting-base-url" value={baseUrl} placeholder="https://…/v1" onChange={(e) => setBaseUrl(e.target.value)} spellCheck={false} />
      </label>
      <label>
        {t("agent.settings.maxSteps")}
        <input data-testid="agent-setting-max-steps" type="number" min={1} value={maxSteps} onChange={(e) => setMaxSteps(e.target.value)} />
      </label>
      <label>
        {t("agent.settings.styleNote")}
        <textarea rows={2} value={styleNote} onChange={(e) => setStyleNote(e.target.value)} />
      </label>
      <label>
        {t("agent.settings.mcpServers")}
        <textarea data-testid="agent-setting-mcp-servers" rows={3} value={mcpServers} spellCheck={false} placeholder='[{"id": "notes", "type": "stdio", "command": "node", "args": ["server.mjs"]}]' onChange={(e) => setMcpServers(e.target.value)} />
      </label>
      <fieldset>
        <legend>{t("agent.settings.provider")}</legend>
        <select data-testid="agent-setting-provider" value={providerId} onChange={(e) => pickProvider(e.target.value)}>
          {choices.map((provider) => (
            <option key={provider.id} value={provider.id}>
              {provider.label}
            </option>
          ))}
        </select>
        <label>
          {t("agent.settings.apiKey")}
          <input data-testid="agent-setting-provider-key" type="password" autoComplete="off" value={providerKey} onChange={(e) => setProviderKey(e.target.value)} />
        </label>
        <label>
          {t("agent.settings.baseUrl")}
          <input data-testid="agent-setting-provider-url" value={providerUrl} placeholder={choices.find((p) => p.id === providerId)?.defaultBaseUrl} onChange={(e) => setProviderUrl(e.target.value)} spellCheck={false} />
        </label>
        <label className="agent-settings-check">
          <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} />
          {t("agent.settings.remember")}
        </label>
        {!pageSecretHost() && <p className="agent-settings-note" data-testid="agent-settings-keys-session">{t("agent.settings.keysSessionOnly")}</p>}
      </fieldset>
      <fieldset data-testid="agent-settings-custom-provider">
        <legend>{t("agent.settings.customProvider")}</legend>
        <label>
          {t("agent.settings.customName")}
          <input data-testid="agent-setting-custom-name" value={customName} onChange={(e) => setCustomName(e.target.value)} />
        </label>
        <label>
          {t("agent.settings.baseUrl")}
          <input data-testid="agent-setting-custom-url" value={customUrl} placeholder="https://…/v1" onChange={(e) => setCustomUrl(e.target.value)} spellCheck={false} />
        </label>
        <label>
          {t("agent.settings.customProtocol")}
          <select data-testid="agent-setting-custom-protocol" value={customProtocol} onChange={(e) => setCustomProtocol(e.target.value as ProviderProtocol)}>
            {PROTOCOLS.map((protocol) => (
              <option key={protocol} value={protocol}>
                {t(`agent.settings.protocol.${protocol}`)}
              </option>
            ))}
          </select>
        </label>
        <label>
          {t("agent.settings.customModels")}
          <input data-testid="agent-setting-custom-models" value={customModels} placeholder="model-id:Label, …" onChange={(e) => setCustomModels(e.target.value)} spellCheck={false} />
        </label>
        <button type="button" data-testid="agent-setting-custom-add" onClick={addCustom}>
          {t("agent.settings.customAdd")}
        </button>
      </fieldset>
      {problem && (
        <p className="agent-error" role="alert">
          {problem}
        </p>
      )}
      <div className="agent-settings-actions">
        <button type="button" onClick={onClose}>
          {t("agent.settings.back")}
        </button>
        <button type="submit" data-testid="agent-settings-save" disabled={saving}>
          {t("agent.settings.save")}
        </button>
      </div>
    </form>
  );
}
