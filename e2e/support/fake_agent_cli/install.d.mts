export function installFakeAgentClis(names: string[]): string;
