import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { makeSecret } from "../../../e2e/support/companion.mjs";
import { authorisedProtocols, UnprovenBridgeError } from "./bridge_protocol";

// What the page makes of whatever answers on the bridge's port before it
// offers the canvas: a program that is not the bridge is told apart from a
// bridge that is busy for a moment, so the window can say the port is taken.

const answers: Record<string, (res: import("node:http").ServerResponse) => void> = {
  "/404": (res) => res.writeHead(404).end("not here"),
  "/html": (res) => res.writeHead(200, { "content-type": "text/html" }).end("<html>a web server</html>"),
  "/json": (res) => res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify({ ok: true })),
  "/busy": (res) => res.writeHead(503).end(),
};

let server: Server;
let port: number;
beforeAll(async () => {
  // Each case is a program on its own path prefix, reached as if it were the bridge's address.
  server = createServer((req, res) => answers[`/${(req.url ?? "").split("/")[1]}`]?.(res) ?? res.writeHead(500).end());
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  port = (server.address() as AddressInfo).port;
});
afterAll(() => new Promise((resolve) => server.close(resolve)));

/** Fetches as the page would, but under the case's path, so one server plays several programs. */
const fetchUnder = (prefix: string): typeof fetch => (input, init) => fetch(String(input).replace(`127.0.0.1:${port}/`, `127.0.0.1:${port}${prefix}/`), init);

describe("authorisedProtocols", () => {
  it.each([
    ["a server without the challenge address", "/404", true],
    ["a web page", "/html", true],
    ["JSON without a challenge", "/json", true],
    ["a bridge that is busy for a moment", "/busy", false],
  ])("%s is taken for another program: %s", async (_name, prefix, unproven) => {
    const attempt = authorisedProtocols(`ws://127.0.0.1:${port}`, makeSecret(), fetchUnder(prefix), 2000);
    const error = await attempt.then(() => null, (e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect(error instanceof UnprovenBridgeError).toBe(unproven);
  });
});
