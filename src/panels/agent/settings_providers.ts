import { createCustomProvider, readCustomProviders, type CustomProvider, type CustomProviderError, type CustomProviderInput } from "../../agent/routing/custom_providers";
import { PROVIDERS } from "../../agent/routing/providers";

// The providers the settings screen takes a key and base URL for: the
// built-in ones with an API endpoint, then the user's own.

export interface SettingsProviderChoice {
  readonly id: string;
  readonly label: string;
  readonly defaultBaseUrl: string;
  readonly custom: boolean;
}

export function settingsProviderChoices(storedCustom: unknown): SettingsProviderChoice[] {
  const builtIn = PROVIDERS.filter((provider) => provider.defaultBaseUrl).map((provider) => ({ id: provider.id, label: provider.label, defaultBaseUrl: provider.defaultBaseUrl!, custom: false }));
  const custom = readCustomProviders(storedCustom).map((provider) => ({ id: provider.id, label: provider.label, defaultBaseUrl: provider.defaultBaseUrl, custom: true }));
  return [...builtIn, ...custom];
}

/** The stored list with this provider added; one of the same id is replaced, so adding again edits it. */
export function addCustomProvider(
  storedCustom: unknown,
  input: CustomProviderInput,
  now?: () => number,
  random?: () => number,
): { ok: true; list: CustomProvider[]; provider: CustomProvider } | { ok: false; error: CustomProviderError } {
  const made = createCustomProvider(input, now, random);
  if (!made.ok) return made;
  const list = readCustomProviders(storedCustom).filter((provider) => provider.id !== made.provider.id);
  return { ok: true, list: [...list, made.provider], provider: made.provider };
}
