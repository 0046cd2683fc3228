// A program's connection to the CLI bridge: sends a challenge of its own,
// checks the bridge's answer to it, answers the bridge's challenge with the
// launch secret and speaks the invoke/result/event frames.
import WebSocket from "ws";
import { newClientChallenge, proofFor, serviceProofFor } from "../scripts/companion/loopback_service.mjs";
import { PROOF_PREFIX, PROTOCOL, SERVICE } from "./bridge_server.mjs";

const INVOKE_TIMEOUT_MS = 15000;

/** Something answers on the bridge's port but cannot prove the launch secret. */
export class UnprovenServiceError extends Error {
  /** @param {number} port */
  constructor(port) {
    super(`The program on 127.0.0.1:${port} is not this application's CLI bridge (it cannot prove the launch secret).`);
    this.name = "UnprovenServiceError";
  }
}

/** @typedef {{ resolve: (value: any) => void, reject: (error: Error) => void, timer: NodeJS.Timeout }} PendingInvoke */

export class BridgeClient {
  /** @param {WebSocket} ws */
  constructor(ws) {
    this.ws = ws;
    this.nextId = 0;
    /** @type {Map<string, PendingInvoke>} */
    this.pending = new Map();
    /** @type {Map<string, Array<(payload: any) => void>>} */
    this.listeners = new Map();
    this.closed = new Promise((resolve) => ws.once("close", resolve));
    ws.on("message", (data) => this.onFrame(data));
    ws.on("close", () => {
      for (const [, pending] of this.pending) {
        clearTimeout(pending.timer);
        pending.reject(new Error("The CLI bridge connection closed."));
      }
      this.pending.clear();
    });
  }

  /**
   * Connects to the bridge on 127.0.0.1:`port`. `origin` sets the Origin
   * header, as a web page would; programs send none.
   * @param {{ port: number, secret?: string | null, origin?: string, timeoutMs?: number }} options
   */
  static async connect({ port, secret, origin, timeoutMs = 3000 }) {
    const base = `http://127.0.0.1:${port}`;
    const clientChallenge = newClientChallenge();
    const answer = await fetch(`${base}/auth/challenge?client=${clientChallenge}`, {
      signal: AbortSignal.timeout(timeoutMs),
      headers: origin ? { Origin: origin } : {},
    });
    if (!answer.ok) throw Object.assign(new Error(`The CLI bridge refused a challenge (HTTP ${answer.status}).`), { status: answer.status });
    const { challenge, serviceProof } = /** @type {{ challenge?: unknown, serviceProof?: unknown }} */ (await answer.json());
    if (typeof challenge !== "string" || !/^[0-9a-f]+$/.test(challenge)) throw new Error("The CLI bridge sent no challenge.");
    const protocols = [PROTOCOL];
    if (secret) {
      // Whatever answers on the port must prove this launch's secret before it hears from us.
      if (typeof serviceProof !== "string" || serviceProof !== serviceProofFor(secret, SERVICE, clientChallenge)) {
        throw new UnprovenServiceError(port);
      }
      protocols.push(`${PROOF_PREFIX}${clientChallenge}.${challenge}.${proofFor(secret, SERVICE, challenge)}`);
    }
    const ws = new WebSocket(`ws://127.0.0.1:${port}/`, protocols, {
      handshakeTimeout: timeoutMs,
      headers: origin ? { Origin: origin } : {},
    });
    await new Promise((resolve, reject) => {
      ws.once("open", resolve);
      ws.once("unexpected-response", (_, response) => {
        ws.terminate();
        reject(Object.assign(new Error(`The CLI bridge refused the connection (HTTP ${response.statusCode}).`), { status: response.statusCode }));
      });
      ws.once("error", reject);
    });
    return new BridgeClient(ws);
  }

  get open() {
    return this.ws.readyState === WebSocket.OPEN;
  }

  /** @param {WebSocket.RawData} data */
  onFrame(data) {
    let frame;
    try {
      frame = JSON.parse(String(data));
    } catch {
      return;
    }
    if (frame?.type === "result" && this.pending.has(frame.id)) {
      const pending = /** @type {PendingInvoke} */ (this.pending.get(frame.id));
      this.pending.delete(frame.id);
      clearTimeout(pending.timer);
      if (frame.ok) pending.resolve(frame.value);
      else pending.reject(new Error(frame.error || "The CLI bridge call failed."));
    } else if (frame?.type === "event") {
      for (const listener of this.listeners.get(frame.channel) ?? []) listener(frame.payload);
    }
  }

  /**
   * Sends an invoke frame and resolves with its result's value (rejects with its error).
   * @param {string} channel
   * @param {unknown[]} [args]
   * @returns {Promise<any>}
   */
  invoke(channel, args = [], timeoutMs = INVOKE_TIMEOUT_MS) {
    const id = String(++this.nextId);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`The CLI bridge did not answer ${channel} in time.`));
      }, timeoutMs);
      this.pending.set(id, { resolve, reject, timer });
      this.ws.send(JSON.stringify({ type: "invoke", id, channel, args }));
    });
  }

  /**
   * @param {string} channel
   * @param {(payload: any) => void} listener
   */
  on(channel, listener) {
    const list = this.listeners.get(channel) ?? [];
    this.listeners.set(channel, [...list, listener]);
  }

  close() {
    this.ws.close();
    return this.closed;
  }
}
