#!/usr/bin/env node
// The local engine: a loopback HTTP service for the application's local
// features (models, jobs, assets). It listens on 127.0.0.1 only. Status and
// catalogue reads are public; everything that changes state or runs work needs
// a bearer token, which /auth/handshake issues only to a caller that proves
// the launch secret the desktop host passed on the pipe QEL_COMPANION_SECRET_FD
// names (QEL_COMPANION_SECRET when started by hand). The
// engine proves the same secret back to a caller that sends a challenge of
// its own, so callers can tell it from a program that took its port.
//
// Environment: QEL_LOCAL_ENGINE_PORT (default 1234; 0 picks a free port),
// QEL_LOCAL_ENGINE_MODELS_ROOT, QEL_LOCAL_ENGINE_ASSETS_DIR (default: the
// "local-engine-assets" folder beside this script), QEL_LOCAL_ENGINE_PARENT_PID.
// It ends when the host closes its lifeline (QEL_COMPANION_LIFELINE_FD, the
// secret pipe kept open) or its parent process is gone.
import { statSync, realpathSync, createReadStream } from "node:fs";
import { cpus, homedir, totalmem, arch } from "node:os";
import { dirname, isAbsolute, join, sep } from "node:path";
import { fileURLToPath } from "node:url";
import {
  ChallengeBook,
  admitRequest,
  clientChallengeValid,
  createLoopbackServer,
  launchSecret,
  newToken,
  takeLaunchSecret,
  portFrom,
  readJsonBody,
  sendJson,
  serviceProofFor,
  watchLifeline,
  watchParent,
} from "./companion/loopback_service.mjs";

export const SERVICE = "qel-local-engine";
export const VERSION = "1.0.0";
/** The engine's usual port; the desktop host passes its own in QEL_LOCAL_ENGINE_PORT. */
export const DEFAULT_PORT = 1234;
const CAPABILITY_NAMES = ["llm", "image", "video", "3d", "matting", "repair", "vectorize", "upscale"];
const here = dirname(fileURLToPath(import.meta.url));

/** @param {NodeJS.ProcessEnv} env */
function defaultModelsRoot(env) {
  const data = env.XDG_DATA_HOME || join(env.HOME || homedir(), ".local", "share");
  return join(data, "app.qeldozaze.desktop", "models");
}

/**
 * A bundled model file's path inside `folder`, or null for any name that is
 * not a plain file name there: separators, "..", absolute paths, hidden names
 * and links leading out of the folder are all refused.
 * @param {string} folder
 * @param {unknown} name
 */
export function assetPath(folder, name) {
  if (typeof name !== "string" || name === "" || name.length > 255) return null;
  if (name.includes("/") || name.includes("\\") || name.includes("\0") || name.startsWith(".")) return null;
  if (isAbsolute(name)) return null;
  try {
    const root = realpathSync(folder);
    const file = realpathSync(join(root, name));
    if (dirname(file) !== root || !file.startsWith(root + sep)) return null;
    return statSync(file).isFile() ? file : null;
  } catch {
    return null;
  }
}

function hardware() {
  return { arch: arch(), cpus: cpus().length, totalMemoryGb: Math.round((totalmem() / 2 ** 30) * 10) / 10 };
}

function runtimes() {
  return { node: { ready: true, version: process.versions.node }, onnx: { ready: false } };
}

function capabilities() {
  return Object.fromEntries(CAPABILITY_NAMES.map((name) => [name, { ready: false, readyModels: [] }]));
}

/** @typedef {import("node:http").IncomingMessage} Request */
/** @typedef {import("node:http").ServerResponse} Response */
/** @typedef {import("node:net").AddressInfo} AddressInfo */

const NOT_READY = { code: "model_not_ready", message: "No local model is installed for this capability." };

/**
 * Creates the engine's HTTP server (not yet listening); `secret` null issues no tokens.
 * @param {{ env?: NodeJS.ProcessEnv, secret?: string | null, port?: number }} [options]
 */
export function createEngine({ env = process.env, secret = launchSecret(env), port: configuredPort } = {}) {
  const challenges = new ChallengeBook();
  /** @type {Set<string>} */
  const tokens = new Set();
  const assetsDir = env.QEL_LOCAL_ENGINE_ASSETS_DIR || join(here, "local-engine-assets");
  let modelsRoot = env.QEL_LOCAL_ENGINE_MODELS_ROOT || defaultModelsRoot(env);
  let listeningPort = configuredPort;

  const health = () => ({
    ok: true,
    service: SERVICE,
    version: VERSION,
    platform: process.platform,
    modelsRoot,
    hardware: hardware(),
    runtimes: runtimes(),
  });
  const capabilityRecord = () => ({
    ok: true,
    service: SERVICE,
    capabilities: capabilities(),
    runtimes: runtimes(),
    hardware: hardware(),
    models: [],
  });
  const modelsRecord = () => ({ modelsRoot, models: [] });

  /** @param {Request} req */
  function authorised(req) {
    const header = req.headers.authorization;
    if (typeof header !== "string" || !header.startsWith("Bearer ")) return false;
    return tokens.has(header.slice("Bearer ".length).trim());
  }

  /**
   * @param {Request} req
   * @param {Response} res
   * @param {Record<string, string>} cors
   */
  async function handshake(req, res, cors) {
    const body = (await readJsonBody(req, 16 * 1024)) ?? {};
    if (!secret) return sendJson(res, 401, { ok: false, error: "handshake_unavailable" }, cors);
    const { challenge, proof, clientChallenge } = body && typeof body === "object" ? body : {};
    if (clientChallenge !== undefined && !clientChallengeValid(clientChallenge)) {
      return sendJson(res, 400, { ok: false, error: "bad_client_challenge" }, cors);
    }
    const binding = clientChallenge ?? "";
    if (challenge === undefined && proof === undefined) {
      // The first call of a handshake: the caller answers this challenge with
      // its proof, after checking the engine's answer to its own challenge.
      const answer = { ok: false, error: "handshake_proof_required", challenge: challenges.issue(binding) };
      if (clientChallenge) Object.assign(answer, { serviceProof: serviceProofFor(secret, SERVICE, clientChallenge) });
      return sendJson(res, 401, answer, cors);
    }
    if (!challenges.redeem(secret, SERVICE, challenge, proof, binding)) {
      return sendJson(res, 401, { ok: false, error: "handshake_refused" }, cors);
    }
    const token = newToken();
    tokens.add(token);
    return sendJson(res, 200, { ok: true, token }, cors);
  }

  /**
   * @param {Request} req
   * @param {Response} res
   * @param {Record<string, string>} cors
   */
  async function setModelsRoot(req, res, cors) {
    const body = await readJsonBody(req, 16 * 1024);
    const folder = body && typeof body.modelsRoot === "string" ? body.modelsRoot.trim() : "";
    let usable = false;
    try {
      usable = isAbsolute(folder) && statSync(folder).isDirectory();
    } catch {
      usable = false;
    }
    if (!usable) return sendJson(res, 400, { ok: false, error: "models_root_not_a_folder" }, cors);
    modelsRoot = folder;
    return sendJson(res, 200, { ok: true, modelsRoot }, cors);
  }

  /**
   * @param {Request} req
   * @param {Response} res
   * @param {string} name
   * @param {Record<string, string>} cors
   */
  function sendAsset(req, res, name, cors) {
    let decoded;
    try {
      decoded = decodeURIComponent(name);
    } catch {
      return sendJson(res, 400, { ok: false, error: "bad_asset_name" }, cors);
    }
    const file = assetPath(assetsDir, decoded);
    if (!file) return sendJson(res, 404, { ok: false, error: "asset_not_found" }, cors);
    const size = statSync(file).size;
    res.writeHead(200, {
      "Content-Type": "application/octet-stream",
      "Content-Length": String(size),
      "Cache-Control": "no-store",
      Connection: "close",
      ...cors,
    });
    if (req.method === "HEAD") return res.end();
    createReadStream(file).pipe(res);
  }

  /**
   * @param {Request} req
   * @param {Response} res
   */
  async function route(req, res) {
    const admitted = admitRequest(req, res, listeningPort);
    if (!admitted) return;
    const { cors, path } = admitted;
    const get = req.method === "GET" || req.method === "HEAD";
    const needsToken = () => {
      if (authorised(req)) return false;
      sendJson(res, 401, { ok: false, error: "unauthorized" }, cors);
      return true;
    };

    if (get && path === "/health") return sendJson(res, 200, health(), cors);
    if (get && (path === "/capabilities" || path === "/capabilities/models")) return sendJson(res, 200, capabilityRecord(), cors);
    if (get && path === "/models") return sendJson(res, 200, modelsRecord(), cors);
    if (req.method === "POST" && path === "/auth/handshake") return handshake(req, res, cors);
    if (get && path.startsWith("/assets/")) return sendAsset(req, res, path.slice("/assets/".length), cors);
    if (get && path === "/sdcpp/v1/capabilities") {
      return sendJson(res, 200, {
        supported_modes: [],
        current_mode: null,
        model: null,
        features_by_mode: {},
        features: [],
        output_formats_by_mode: {},
        output_formats: [],
      }, cors);
    }

    const model = /^\/models\/([^/]+)(?:\/(install|progress|cancel))?$/.exec(path);
    if (path === "/models/storage" && req.method === "POST") return needsToken() || setModelsRoot(req, res, cors);
    if (model && model[2] === "progress" && get) return sendJson(res, 404, { ok: false, error: "unknown_model" }, cors);
    if (model && ((model[2] && req.method === "POST") || (!model[2] && req.method === "DELETE"))) {
      return needsToken() || sendJson(res, 404, { ok: false, error: "unknown_model" }, cors);
    }
    if (path === "/jobs" && req.method === "POST") return needsToken() || sendJson(res, 503, { ok: false, error: NOT_READY }, cors);
    if ((/^\/jobs\/[^/]+$/.test(path) || /^\/sdcpp\/v1\/jobs\/[^/]+$/.test(path)) && get) {
      return needsToken() || sendJson(res, 404, { ok: false, job: null, error: { code: "job_not_found", message: "No such job." } }, cors);
    }
    if ((path === "/sdcpp/v1/img_gen" || path === "/sdcpp/v1/vid_gen") && req.method === "POST") {
      return needsToken() || sendJson(res, 503, { ok: false, error: NOT_READY }, cors);
    }
    if ((path === "/v1/chat/completions" || path === "/v1/unlimited-svg/chat/completions") && req.method === "POST") {
      return needsToken() || sendJson(res, 503, { error: { type: NOT_READY.code, message: NOT_READY.message } }, cors);
    }
    return sendJson(res, 404, { ok: false, error: "not_found" }, cors);
  }

  const server = createLoopbackServer((req, res) => {
    route(req, res).catch((error) => {
      if (!res.headersSent) sendJson(res, error.status ?? 500, { ok: false, error: error.status ? error.message : "internal_error" });
      else res.destroy();
    });
  });
  server.on("listening", () => {
    listeningPort = /** @type {AddressInfo} */ (server.address()).port;
  });
  return server;
}

async function main() {
  const port = portFrom(process.env.QEL_LOCAL_ENGINE_PORT, DEFAULT_PORT);
  const server = createEngine({ secret: takeLaunchSecret(), port });
  server.on("error", (/** @type {NodeJS.ErrnoException} */ error) => {
    process.stderr.write(`${SERVICE}: ${error.code === "EADDRINUSE" ? `port ${port} is already in use` : error.message}\n`);
    process.exit(1);
  });
  server.listen(port, "127.0.0.1", () => {
    process.stdout.write(`${SERVICE} listening on http://127.0.0.1:${/** @type {AddressInfo} */ (server.address()).port}\n`);
  });
  watchParent(Number(process.env.QEL_LOCAL_ENGINE_PARENT_PID), () => process.exit(0));
  watchLifeline(() => process.exit(0));
  for (const signal of ["SIGINT", "SIGTERM"]) process.on(signal, () => process.exit(0));
}

if (process.argv[1] && realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) void main();
