import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { connect } from "node:net";
import { join } from "node:path";
import { DEFAULT_PORT as BRIDGE_PRODUCT_PORT } from "../../mcp/bridge_server.mjs";
import { DEFAULT_PORT as ENGINE_PRODUCT_PORT } from "../../scripts/qel-local-engine.mjs";
import { repoRoot } from "./paths.mjs";

export const engineScript = join(repoRoot, "scripts/qel-local-engine.mjs");
export const bridgeScript = join(repoRoot, "mcp/cli-bridge.mjs");

export function makeSecret() {
  return randomBytes(32).toString("hex");
}

/**
 * Starts a companion service (`node script`) on a free loopback port and
 * resolves once it reports where it listens. Its output is kept in `output()`.
 * A `secret` reaches it as the host hands it over: on an inherited pipe at
 * descriptor 3, which QEL_COMPANION_SECRET_FD names.
 */
export async function startService(script, { env = {}, portVariable, args = [], secret } = {}) {
  const secretPipe = secret === undefined ? {} : { QEL_COMPANION_SECRET_FD: "3" };
  const child = spawn(process.execPath, [script, ...args], {
    env: { ...process.env, [portVariable]: "0", ...secretPipe, ...env },
    stdio: secret === undefined ? ["ignore", "pipe", "pipe"] : ["ignore", "pipe", "pipe", "pipe"],
  });
  if (secret !== undefined) /** @type {import("node:stream").Writable} */ (child.stdio[3]).end(secret);
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${script} did not start:\n${output}`)), 10000);
    const check = () => {
      const match = /listening on (?:http:\/\/)?127\.0\.0\.1:(\d+)/.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    };
    child.stdout.on("data", check);
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`${script} exited with ${code}:\n${output}`));
    });
  });
  return {
    child,
    port,
    output: () => output,
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) return resolve();
        child.once("exit", resolve);
        child.kill("SIGTERM");
      }),
  };
}

/** The product's ports of the local engine and the CLI bridge. */
export const PRODUCT_PORTS = { engine: ENGINE_PRODUCT_PORT, cliBridge: BRIDGE_PRODUCT_PORT };

/**
 * Another copy of the application, as the suites see it: a real local engine
 * and CLI bridge with a secret of their own on the product's ports, each
 * started only when its port is free (otherwise something foreign holds it
 * already). Suites that run with these in place depend on neither port.
 * `stop()` ends what this started; `started` names which ports it took.
 */
export async function occupyProductPorts() {
  const secret = makeSecret();
  const services = [];
  const started = [];
  for (const [name, start, port] of [
    ["engine", startEngine, PRODUCT_PORTS.engine],
    ["cliBridge", startBridge, PRODUCT_PORTS.cliBridge],
  ]) {
    try {
      const variable = name === "engine" ? "QEL_LOCAL_ENGINE_PORT" : "QEL_CLI_BRIDGE_PORT";
      services.push(await start({ secret, env: { [variable]: String(port) } }));
      started.push(name);
    } catch (error) {
      if (!/already in use/.test(String(error))) throw error;
    }
  }
  return { started, stop: () => Promise.all(services.map((service) => service.stop())) };
}

export const startEngine = (options = {}) => startService(engineScript, { ...options, portVariable: "QEL_LOCAL_ENGINE_PORT" });
export const startBridge = (options = {}) => startService(bridgeScript, { ...options, portVariable: "QEL_CLI_BRIDGE_PORT" });

/**
 * Opens `count` connections to a service on `port` that each send the start
 * of a request and never finish its headers, and resolves once the service
 * has closed every one: `dropped` closed with no answer (refused on arrival
 * beyond the connection limit), `timedOut` answered 408 at the headers time-out.
 * Rejects after `timeoutMs`, ending whatever is still open.
 */
export function holdSlowConnections(port, count, timeoutMs = 20000) {
  return new Promise((resolve, reject) => {
    const sockets = [];
    const tally = { dropped: 0, timedOut: 0, other: 0 };
    let closed = 0;
    const timer = setTimeout(() => {
      for (const socket of sockets) socket.destroy();
      reject(new Error(`${count - closed} slow connections were still open after ${timeoutMs} ms`));
    }, timeoutMs);
    for (let i = 0; i < count; i++) {
      const socket = connect(port, "127.0.0.1", () => socket.write(`GET /health HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Slow: `));
      sockets.push(socket);
      let answer = "";
      socket.setEncoding("utf8");
      socket.on("data", (chunk) => (answer += chunk));
      socket.on("error", () => {});
      socket.on("close", () => {
        if (answer === "") tally.dropped++;
        else if (answer.startsWith("HTTP/1.1 408")) tally.timedOut++;
        else tally.other++;
        if (++closed === count) {
          clearTimeout(timer);
          resolve(tally);
        }
      });
    }
  });
}

/** True while `pid` names a running process. */
export function processAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/**
 * A program that took a companion service's port first: it answers every
 * request with 200 and the fields a real service sends (a service name, a
 * challenge, a made-up proof), and accepts WebSocket upgrades, but it does not
 * hold the launch secret. `seen` lists what reached it ("GET /health",
 * "upgrade", "POST /auth/handshake {...}").
 */
export async function startSquatter({ service = "qel-local-engine" } = {}) {
  const { createServer } = await import("node:http");
  const seen = [];
  const fake = () => randomBytes(32).toString("hex");
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      seen.push(`${req.method} ${req.url}${body ? ` ${body}` : ""}`);
      const answer = JSON.stringify({ ok: true, service, version: "1.0.0", challenge: fake().slice(0, 48), serviceProof: fake(), token: "squatted" });
      res.writeHead(200, { "Content-Type": "application/json", "Content-Length": String(Buffer.byteLength(answer)), Connection: "close" });
      res.end(answer);
    });
  });
  server.on("upgrade", (req, socket) => {
    seen.push("upgrade");
    socket.destroy();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    port: server.address().port,
    seen,
    stop: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
