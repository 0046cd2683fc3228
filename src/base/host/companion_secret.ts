// The launch secret of the companion services (local engine, CLI bridge).
// Inside the desktop host the injected bridge script hands it to this page
// only; in browser mode there is none, and the services then give the page
// public status but no token and no bridge connection.
const encoder = new TextEncoder();

export function companionSecret(): string | null {
  if (typeof window === "undefined") return null;
  const secret = window.__QEL_HOST__?.companionSecret;
  return typeof secret === "string" && secret !== "" ? secret : null;
}

/**
 * The answer to a service's challenge: HMAC-SHA256 of "<service>:<challenge>"
 * keyed with the secret, as hex. Only the answer crosses the wire, never the
 * secret, and each challenge is good for one answer.
 */
export async function proveSecret(secret: string, service: string, challenge: string): Promise<string> {
  const key = await crypto.subtle.importKey("raw", encoder.encode(secret), { name: "HMAC", hash: "SHA-256" }, false, ["sign"]);
  const signature = await crypto.subtle.sign("HMAC", key, encoder.encode(`${service}:${challenge}`));
  return Array.from(new Uint8Array(signature), (b) => b.toString(16).padStart(2, "0")).join("");
}

/** A fresh challenge of the page's own, which a service answers to prove it holds the secret. */
export function newClientChallenge(): string {
  return Array.from(crypto.getRandomValues(new Uint8Array(24)), (b) => b.toString(16).padStart(2, "0")).join("");
}

/**
 * True when `answer` is the service's proof of the secret for the page's
 * challenge: HMAC-SHA256 of "<service>/service:<challenge>". Its label differs
 * from the page's own proofs, so nothing the page sends can be played back as one.
 */
export async function serviceProved(secret: string, service: string, clientChallenge: string, answer: unknown): Promise<boolean> {
  return typeof answer === "string" && answer === (await proveSecret(secret, `${service}/service`, clientChallenge));
}
