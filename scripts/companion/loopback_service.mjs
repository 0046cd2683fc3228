// What the local engine and the CLI bridge share: the launch secret and the
// challenge/proof exchange built on it, the Host and Origin checks that keep
// other web pages out, plain JSON answers the host's socket probe can read,
// and the watches on the process that started them (its lifeline pipe and its
// process id).
import { createHmac, randomBytes, timingSafeEqual } from "node:crypto";
import { closeSync, readSync } from "node:fs";
import { createServer } from "node:http";
import { Socket } from "node:net";

export const SECRET_VARIABLE = "QEL_COMPANION_SECRET";
/** Names the inherited pipe the host writes the secret to (the number only). */
export const SECRET_FD_VARIABLE = "QEL_COMPANION_SECRET_FD";
const SECRET_PIPE_LIMIT = 512;

/**
 * How much a companion service's HTTP server holds at once: beyond
 * `maxConnections` new connections are dropped on arrival, and a caller that
 * has not sent its headers within `headersTimeout` (or its whole request within
 * `requestTimeout`) is cut off, so slow or idle connections cannot pile up.
 */
export const SERVER_LIMITS = { maxConnections: 256, headersTimeout: 5000, requestTimeout: 30000, connectionsCheckingInterval: 1000 };

/**
 * An HTTP server with `SERVER_LIMITS` applied.
 * @param {import("node:http").RequestListener} handler
 */
export function createLoopbackServer(handler) {
  const { maxConnections, ...timeouts } = SERVER_LIMITS;
  const server = createServer(timeouts, handler);
  server.maxConnections = maxConnections;
  return server;
}

/** The application's own page, inside the desktop host. */
export const APP_ORIGIN = "qel://app";

/** This launch's secret from the environment, or null when the service runs without one. */
export function launchSecret(env = process.env) {
  const value = env[SECRET_VARIABLE];
  return typeof value === "string" && /^[0-9a-f]{32,256}$/i.test(value) ? value : null;
}

/** Names the same pipe as the host's lifeline: the host holds it open while it runs. */
export const LIFELINE_FD_VARIABLE = "QEL_COMPANION_LIFELINE_FD";

/** The secret pipe kept open as the host's lifeline, once the secret is read from it. */
let lifelineDescriptor = /** @type {number | null} */ (null);

/**
 * Reads the secret and removes it from this process's environment, so that
 * no program the service starts (agent tools, model runtimes) inherits it.
 */
export function takeLaunchSecret() {
  const descriptor = process.env[SECRET_FD_VARIABLE];
  const lifeline = descriptor !== undefined && process.env[LIFELINE_FD_VARIABLE] === descriptor;
  const secret = descriptor === undefined ? launchSecret(process.env) : readSecretPipe(descriptor, lifeline);
  delete process.env[SECRET_VARIABLE];
  delete process.env[SECRET_FD_VARIABLE];
  delete process.env[LIFELINE_FD_VARIABLE];
  return secret;
}

/**
 * The secret from the inherited pipe at `descriptor`, read once (at most a
 * few hundred bytes, up to its first newline or the end of the host's
 * writing). Without a lifeline the pipe is closed at once, so neither the
 * environment nor a later child holds it; a lifeline stays open for
 * `watchLifeline`.
 * @param {string} descriptor
 * @param {boolean} lifeline
 */
function readSecretPipe(descriptor, lifeline) {
  if (!/^\d{1,4}$/.test(descriptor)) return null;
  const fd = Number(descriptor);
  const buffer = Buffer.alloc(SECRET_PIPE_LIMIT);
  let length = 0;
  let keep = false;
  try {
    for (let n = 1; n > 0 && length < buffer.length && !buffer.subarray(0, length).includes(10); length += n)
      n = readSync(fd, buffer, length, buffer.length - length, null);
    keep = lifeline;
  } catch {
    return null;
  } finally {
    if (keep) lifelineDescriptor = fd;
    else {
      try {
        closeSync(fd);
      } catch {
        // Already closed: nothing is held.
      }
    }
  }
  const line = buffer.toString("utf8", 0, length).split("\n")[0];
  return launchSecret({ [SECRET_VARIABLE]: line.trim() });
}

/**
 * Calls `onGone` once the host's end of the lifeline pipe closes, which the
 * kernel does however the host ends (kill -9 included). Does nothing when the
 * host gave no lifeline. Returns a function that stops the watch.
 * @param {() => void} onGone
 */
export function watchLifeline(onGone) {
  if (lifelineDescriptor === null) return () => {};
  const pipe = new Socket({ fd: lifelineDescriptor, readable: true, writable: false });
  lifelineDescriptor = null;
  let watching = true;
  const gone = () => {
    if (!watching) return;
    watching = false;
    onGone();
  };
  // The host writes nothing after the secret; whatever arrives is dropped.
  pipe.on("data", () => {});
  pipe.on("end", gone);
  pipe.on("close", gone);
  pipe.on("error", gone);
  pipe.unref();
  return () => {
    watching = false;
    pipe.destroy();
  };
}

/**
 * The answer to a challenge: HMAC-SHA256 of "<service>:<challenge>" keyed with
 * the secret, as hex. The secret itself never crosses the wire, so whatever
 * listens on a port first learns nothing it could reuse elsewhere.
 * @param {string} secret
 * @param {string} service
 * @param {string} challenge
 */
export function proofFor(secret, service, challenge) {
  return createHmac("sha256", secret).update(`${service}:${challenge}`).digest("hex");
}

/**
 * The service's own answer to its caller's challenge, which proves to the
 * caller that it reached the launch's service and not a program that took
 * the port first. Its label differs from the caller's ("<service>/service"),
 * so no caller's proof can ever pass for it.
 * @param {string} secret
 * @param {string} service
 * @param {string} clientChallenge
 */
export function serviceProofFor(secret, service, clientChallenge) {
  return proofFor(secret, `${service}/service`, clientChallenge);
}

/** A caller's challenge: fresh random hex, long enough that it is never repeated. */
export function clientChallengeValid(/** @type {unknown} */ value) {
  return typeof value === "string" && /^[0-9a-f]{32,128}$/.test(value);
}

/** A fresh challenge for a caller to send; the answer is checked with serviceProofFor. */
export function newClientChallenge() {
  return randomBytes(24).toString("hex");
}

/**
 * @param {string} a
 * @param {string} b
 */
function sameText(a, b) {
  const left = Buffer.from(a, "utf8");
  const right = Buffer.from(b, "utf8");
  return left.length === right.length && timingSafeEqual(left, right);
}

const STAMP_DIGITS = 12;
const NONCE_DIGITS = 32;
const TAG_DIGITS = 32;
const CHALLENGE_PATTERN = new RegExp(`^[0-9a-f]{${STAMP_DIGITS + NONCE_DIGITS + TAG_DIGITS}}$`);

/**
 * Challenges that carry their own issue time and a tag under a key only this
 * process knows, bound to the caller's own challenge. Nothing is stored per
 * issued challenge, so no number of requests can push a real caller's
 * challenge out; only challenges answered correctly are remembered (until
 * they expire) so that each opens one door once.
 */
export class ChallengeBook {
  constructor({ ttlMs = 60000, now = () => Date.now() } = {}) {
    this.ttlMs = ttlMs;
    this.now = now;
    this.key = randomBytes(32);
    /** @type {Map<string, number>} challenge → when it expires */
    this.used = new Map();
  }

  /**
   * @param {string} binding the caller's challenge ("" when it sent none)
   * @param {string} stamp
   * @param {string} nonce
   */
  tag(binding, stamp, nonce) {
    return createHmac("sha256", this.key).update(`${binding}:${stamp}${nonce}`).digest("hex").slice(0, TAG_DIGITS);
  }

  /** @param {string} [binding] the caller's challenge, which the answer must come with */
  issue(binding = "") {
    const stamp = this.now().toString(16).padStart(STAMP_DIGITS, "0").slice(-STAMP_DIGITS);
    const nonce = randomBytes(NONCE_DIGITS / 2).toString("hex");
    return stamp + nonce + this.tag(binding, stamp, nonce);
  }

  /**
   * True when `proof` answers a challenge this book issued to the caller
   * named by `binding` within its lifetime, for the first time.
   * @param {string | null | undefined} secret
   * @param {string} service
   * @param {unknown} challenge
   * @param {unknown} proof
   * @param {string} [binding]
   */
  redeem(secret, service, challenge, proof, binding = "") {
    if (!secret || typeof challenge !== "string" || typeof proof !== "string" || !CHALLENGE_PATTERN.test(challenge)) return false;
    const stamp = challenge.slice(0, STAMP_DIGITS);
    const nonce = challenge.slice(STAMP_DIGITS, STAMP_DIGITS + NONCE_DIGITS);
    if (!sameText(challenge.slice(STAMP_DIGITS + NONCE_DIGITS), this.tag(binding, stamp, nonce))) return false;
    const at = this.now();
    const issued = Number.parseInt(stamp, 16);
    if (issued > at || at - issued > this.ttlMs) return false;
    for (const [seen, expires] of this.used) if (expires < at) this.used.delete(seen);
    if (this.used.has(challenge) || !sameText(proof, proofFor(secret, service, challenge))) return false;
    this.used.set(challenge, issued + this.ttlMs);
    return true;
  }
}

/** A random bearer token. */
export function newToken() {
  return randomBytes(32).toString("hex");
}

/**
 * Only requests addressed to this service by its loopback name pass, so a web
 * page cannot reach it through a host name of its own that resolves to 127.0.0.1.
 * @param {string | undefined} hostHeader
 * @param {number | undefined} port undefined until the service listens: nothing passes
 */
export function hostAllowed(hostHeader, port) {
  if (typeof hostHeader !== "string") return false;
  const host = hostHeader.toLowerCase();
  return host === `127.0.0.1:${port}` || host === `localhost:${port}`;
}

/**
 * Origins whose pages may read the answers: the application inside the host,
 * and the same interface served on loopback for development (Vite on 5173)
 * and browser mode (4173). Those loopback pages hold no secret, so they can
 * read public status but never get a token.
 */
export const PAGE_ORIGINS = new Set([
  APP_ORIGIN,
  "http://127.0.0.1:5173",
  "http://localhost:5173",
  "http://127.0.0.1:4173",
  "http://localhost:4173",
]);

/**
 * A request without an Origin comes from a program, not from a web page.
 * @param {string | undefined} origin
 * @param {ReadonlySet<string>} [allowed]
 */
export function originAllowed(origin, allowed = PAGE_ORIGINS) {
  return origin === undefined || allowed.has(origin);
}

/**
 * @param {string | undefined} origin
 * @param {ReadonlySet<string>} [allowed]
 * @returns {Record<string, string>}
 */
export function corsHeaders(origin, allowed = PAGE_ORIGINS) {
  if (origin === undefined || !allowed.has(origin)) return {};
  return {
    "Access-Control-Allow-Origin": origin,
    Vary: "Origin",
  };
}

/**
 * Answers a CORS preflight from an allowed origin; others get 403.
 * @param {import("node:http").IncomingMessage} req
 * @param {import("node:http").ServerResponse} res
 * @param {ReadonlySet<string>} [allowed]
 */
export function answerPreflight(req, res, allowed = PAGE_ORIGINS) {
  const origin = req.headers.origin;
  if (origin === undefined || !allowed.has(origin)) return sendJson(res, 403, { ok: false, error: "origin_refused" });
  res.writeHead(204, {
    ...corsHeaders(origin, allowed),
    "Access-Control-Allow-Methods": "GET, POST, DELETE, OPTIONS",
    "Access-Control-Allow-Headers": "Content-Type, Authorization, X-Qel-Client, X-Qel-Pair-Code",
    "Access-Control-Max-Age": "600",
    "Content-Length": "0",
    Connection: "close",
  });
  res.end();
}

/**
 * The checks every request to a loopback service passes first: addressed to
 * this service by its loopback name, from a program or an allowed page; a
 * preflight is answered here. Returns the CORS headers and path to answer
 * with, or null when the request has been answered already.
 * @param {import("node:http").IncomingMessage} req
 * @param {import("node:http").ServerResponse} res
 * @param {number | undefined} port
 * @param {Set<string>} [allowed] the page origins admitted (default: the application's and the loopback UI's)
 * @returns {{ cors: Record<string, string>, path: string } | null}
 */
export function admitRequest(req, res, port, allowed = PAGE_ORIGINS) {
  const origin = req.headers.origin;
  if (!hostAllowed(req.headers.host, port)) {
    sendJson(res, 403, { ok: false, error: "host_refused" });
    return null;
  }
  if (!originAllowed(origin, allowed)) {
    sendJson(res, 403, { ok: false, error: "origin_refused" });
    return null;
  }
  if (req.method === "OPTIONS") {
    answerPreflight(req, res, allowed);
    return null;
  }
  return { cors: corsHeaders(origin, allowed), path: new URL(req.url ?? "/", "http://127.0.0.1").pathname };
}

/**
 * A loopback page origin ("http://127.0.0.1:<port>" or "http://localhost:<port>"),
 * exactly; null for anything else, so a setting can never admit an outside site.
 * @param {unknown} text
 * @returns {string | null}
 */
export function loopbackPageOrigin(text) {
  if (typeof text !== "string") return null;
  const match = /^http:\/\/(127\.0\.0\.1|localhost):(\d{1,5})$/.exec(text.trim());
  if (!match) return null;
  const port = Number(match[2]);
  return port >= 1 && port <= 65535 ? `http://${match[1]}:${port}` : null;
}

/**
 * One JSON answer with its length and "Connection: close": the host's probe
 * reads until the connection closes and cannot decode a chunked body.
 * @param {import("node:http").ServerResponse} res
 * @param {number} status
 * @param {unknown} body
 * @param {Record<string, string>} [headers]
 */
export function sendJson(res, status, body, headers = {}) {
  const bytes = Buffer.from(JSON.stringify(body), "utf8");
  res.writeHead(status, {
    "Content-Type": "application/json; charset=utf-8",
    "Content-Length": String(bytes.length),
    "Cache-Control": "no-store",
    Connection: "close",
    ...headers,
  });
  res.end(bytes);
}

/**
 * The request body as JSON (null when empty); rejects past `limit` bytes or on bad JSON.
 * @param {import("node:http").IncomingMessage} req
 * @returns {Promise<any>} what JSON.parse gives; callers check its shape
 */
export function readJsonBody(req, limit = 1 << 20) {
  return new Promise((resolve, reject) => {
    /** @type {Buffer[]} */
    const chunks = [];
    let size = 0;
    req.on("data", (/** @type {Buffer} */ chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(Object.assign(new Error("request body too large"), { status: 413 }));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => {
      const text = Buffer.concat(chunks).toString("utf8").trim();
      if (!text) return resolve(null);
      try {
        resolve(JSON.parse(text));
      } catch {
        reject(Object.assign(new Error("request body is not JSON"), { status: 400 }));
      }
    });
    req.on("error", reject);
  });
}

/**
 * Calls `onGone` once the process `pid` has ended. When it is this process's
 * parent, being handed to another parent counts as its end too, which also
 * covers a pid that the system has already given to a new process.
 * @param {number} pid
 * @param {() => void} onGone
 */
export function watchParent(pid, onGone, intervalMs = 1000) {
  if (!Number.isInteger(pid) || pid <= 1) return () => {};
  const wasParent = process.ppid === pid;
  const timer = setInterval(() => {
    let gone = wasParent && process.ppid !== pid;
    if (!gone) {
      try {
        process.kill(pid, 0);
      } catch (error) {
        gone = /** @type {NodeJS.ErrnoException} */ (error).code === "ESRCH";
      }
    }
    if (gone) {
      clearInterval(timer);
      onGone();
    }
  }, intervalMs);
  timer.unref?.();
  return () => clearInterval(timer);
}

/**
 * A port from the environment, or the fallback; 0 asks the system for a free one.
 * @param {string | undefined} value
 * @param {number} fallback
 */
export function portFrom(value, fallback) {
  if (value === undefined || value === "") return fallback;
  const port = Number(value);
  return Number.isInteger(port) && port >= 0 && port < 65536 ? port : fallback;
}
