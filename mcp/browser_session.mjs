#!/usr/bin/env node
// Browser mode's CLI bridge: with the interface served on loopback
// (scripts/serve.sh) there is no desktop host to make a launch secret and
// start the bridge, so this does both:
//
//   node mcp/browser_session.mjs
//
// It makes a fresh secret, starts the bridge on 127.0.0.1:4179
// (QEL_CLI_BRIDGE_PORT) admitting the interface's origin (QEL_UI_ORIGIN,
// default http://127.0.0.1:4173), and writes two private files (0600) in the
// user's runtime folder: the secret file MCP clients read, as the desktop
// host writes it, and a pairing page that opens the interface with the secret
// in the address's fragment (which browsers never send to a server). The
// secret is never printed, logged or put on a command line: only the pairing
// page's path is shown. Both files go when this process ends.
import { randomBytes } from "node:crypto";
import { existsSync, mkdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { connect } from "node:net";
import { dirname, join } from "node:path";
import { pathToFileURL } from "node:url";
import { loopbackPageOrigin, portFrom } from "../scripts/companion/loopback_service.mjs";
import { DEFAULT_PORT, SERVICE, createBridge } from "./bridge_server.mjs";
import { readLaunchSecret, secretFilePath } from "./stdio_server.mjs";

export const PAIRING_FILE = "browser-pairing.html";
const DEFAULT_UI_ORIGIN = "http://127.0.0.1:4173";

/**
 * Writes a private file whole or not at all: a file of its own, renamed into place.
 * @param {string} path
 * @param {string} text
 */
function writePrivate(path, text) {
  mkdirSync(dirname(path), { recursive: true, mode: 0o700 });
  const temporary = `${path}.${process.pid}.${randomBytes(6).toString("hex")}`;
  writeFileSync(temporary, text, { mode: 0o600, flag: "wx" });
  renameSync(temporary, path);
}

/**
 * Whether the secret file belongs to a running session: something listens on
 * the port it names. A file a crashed application left behind does not, and
 * is replaced.
 * @param {string} path
 * @returns {Promise<boolean>}
 */
async function secretFileLive(path) {
  const port = readLaunchSecret(path).port;
  if (typeof port !== "number") return false;
  return new Promise((resolve) => {
    const socket = connect({ host: "127.0.0.1", port });
    const done = (/** @type {boolean} */ live) => {
      socket.destroy();
      resolve(live);
    };
    socket.setTimeout(1000, () => done(true));
    socket.once("connect", () => done(true));
    socket.once("error", () => done(false));
  });
}

/**
 * The address that opens the interface paired with the bridge: the secret and the port in the fragment only.
 * @param {string} uiOrigin
 * @param {string} secret
 * @param {number} port
 */
export function pairingAddress(uiOrigin, secret, port) {
  return `${uiOrigin}/#qel-companion=${secret}&qel-bridge=${port}`;
}

/**
 * Starts the bridge and writes the secret and pairing files. The secret file
 * is left alone when another running session (the desktop application) keeps
 * one: MCP clients then need QEL_CLI_BRIDGE_PORT to reach this bridge.
 * @param {{ port?: number, uiOrigin?: string, env?: NodeJS.ProcessEnv }} [options]
 */
export async function startBrowserSession({ port = DEFAULT_PORT, uiOrigin = DEFAULT_UI_ORIGIN, env = process.env } = {}) {
  const origin = loopbackPageOrigin(uiOrigin);
  if (!origin) throw new Error(`QEL_UI_ORIGIN must be a loopback page origin such as ${DEFAULT_UI_ORIGIN}, not ${JSON.stringify(uiOrigin)}`);
  const secret = randomBytes(32).toString("hex");
  const server = createBridge({ secret, port, pageOrigins: [origin] });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(undefined));
  });
  const listening = /** @type {import("node:net").AddressInfo} */ (server.address()).port;
  const secretFile = secretFilePath(env);
  const ownsSecretFile = !existsSync(secretFile) || !(await secretFileLive(secretFile));
  if (ownsSecretFile) writePrivate(secretFile, `${secret}\n${listening}\n`);
  const pairingFile = join(dirname(secretFile), PAIRING_FILE);
  const address = pairingAddress(origin, secret, listening);
  writePrivate(
    pairingFile,
    `<!doctype html><meta charset="utf-8"><meta name="referrer" content="no-referrer"><meta http-equiv="refresh" content="0;url=${address}"><title>QEL Dozaze</title>\n`,
  );
  let stopped = false;
  const stop = () =>
    new Promise((resolve) => {
      if (stopped) return resolve(undefined);
      stopped = true;
      rmSync(pairingFile, { force: true });
      if (ownsSecretFile) rmSync(secretFile, { force: true });
      server.close(() => resolve(undefined));
      server.closeAllConnections?.();
    });
  return { port: listening, secretFile: ownsSecretFile ? secretFile : null, pairingFile, stop };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const port = portFrom(process.env.QEL_CLI_BRIDGE_PORT, DEFAULT_PORT);
  try {
    const session = await startBrowserSession({ port, uiOrigin: process.env.QEL_UI_ORIGIN ?? DEFAULT_UI_ORIGIN });
    process.stdout.write(`${SERVICE} listening on 127.0.0.1:${session.port}\n`);
    process.stdout.write(`Open ${pathToFileURL(session.pairingFile).href} in the browser to pair the page with this bridge.\n`);
    if (!session.secretFile) process.stdout.write(`The desktop application keeps the MCP secret file: set QEL_CLI_BRIDGE_PORT=${session.port} for MCP clients.\n`);
    const end = () => void session.stop().then(() => process.exit(0));
    for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) process.on(signal, end);
  } catch (/** @type {any} */ error) {
    process.stderr.write(`${SERVICE}: ${error.code === "EADDRINUSE" ? `port ${port} is already in use` : error.message}\n`);
    process.exit(1);
  }
}
