// Browser mode reaches the CLI bridge: `node mcp/browser_session.mjs` starts
// a bridge with a fresh secret and writes a private pairing page; the
// interface in Chromium opened through it proves the secret and offers its
// canvas, and the SDK's own Client over `node mcp/cli-bridge.mjs --stdio`
// builds, styles and captures a poster with a picture from the web there; the
// page's own Ctrl+Z takes the picture, the style and the whole build back,
// each in one step.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { useBrowserSession } from "../support/browser_session.mjs";
import { bridgeScript } from "../support/companion.mjs";
import { createServer } from "node:http";
import { decodePng, solidPng } from "../support/png_pixels.mjs";
import { repoRoot } from "../support/paths.mjs";
import { pollUntil } from "../support/poll.mjs";
import { freeLoopbackPort } from "../support/ports.mjs";

const session = useBrowserSession();

/** The browser-mode bridge as a person starts it, in a runtime folder of the test's own (started once the UI server is up). */
let bridge;

async function mcpClient() {
  const transport = new StdioClientTransport({
    command: process.execPath,
    args: [bridgeScript, "--stdio"],
    env: { PATH: process.env.PATH, HOME: bridge.runtime, XDG_RUNTIME_DIR: bridge.runtime },
    stderr: "pipe",
  });
  const client = new Client({ name: "e2e", version: "1.0.0" });
  await client.connect(transport);
  return client;
}

const textOf = (result) => result.content.filter((part) => part.type === "text").map((part) => part.text).join("");

async function call(client, name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, undefined, `${name} failed: ${textOf(result)}`);
  return JSON.parse(textOf(result));
}

/** A page opened at the pairing page's address, with a new design open. */
async function pairedPage({ reducedMotion = "no-preference" } = {}) {
  const page = await session.browser.newPage({ viewport: { width: 1440, height: 900 }, reducedMotion });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(() => (window.__QEL_AUTOMATION__ = true));
  const address = /url=([^"]+)"/.exec(readFileSync(join(bridge.folder, "browser-pairing.html"), "utf8"))[1];
  await page.goto(address);
  await page.getByTestId("new-document").click();
  await page.getByTestId("page-stage").waitFor();
  return { page, errors };
}

describe("browser mode and MCP clients", () => {
  before(async () => {
    const runtime = mkdtempSync(join(tmpdir(), "qel-e2e-browser-mcp-"));
    const port = await freeLoopbackPort();
    const child = spawn(process.execPath, [join(repoRoot, "mcp/browser_session.mjs")], {
      env: { PATH: process.env.PATH, HOME: runtime, XDG_RUNTIME_DIR: runtime, QEL_CLI_BRIDGE_PORT: String(port), QEL_UI_ORIGIN: new URL(session.server.url).origin },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let output = "";
    child.stdout.on("data", (chunk) => (output += chunk));
    child.stderr.on("data", (chunk) => (output += chunk));
    await pollUntil(() => output, (text) => text.includes("to pair the page"), { what: `the browser-mode bridge:\n${output}`, timeoutMs: 15000 });
    bridge = { child, runtime, port, output: () => output, folder: join(runtime, "app.qeldozaze.desktop") };
  });
  after(async () => {
    if (bridge?.child.exitCode === null) {
      const exited = new Promise((resolve) => bridge.child.once("exit", resolve));
      bridge.child.kill("SIGTERM");
      await exited;
    }
  });

  test("a page opened through the pairing page offers its canvas; a poster with a picture from the web is built, styled and captured, and Ctrl+Z takes each step back whole", async () => {
    const pairingFile = join(bridge.folder, "browser-pairing.html");
    for (const file of [pairingFile, join(bridge.folder, "companion-secret")]) assert.equal(statSync(file).mode & 0o777, 0o600, `${file} is private`);
    const secret = readFileSync(join(bridge.folder, "companion-secret"), "utf8").split("\n")[0];
    assert.doesNotMatch(bridge.output(), new RegExp(secret), "the secret is never printed");

    const { page, errors } = await pairedPage();
    assert.equal(await page.evaluate(() => location.hash), "", "the pairing leaves the address at once");

    const client = await mcpClient();
    try {
      await pollUntil(async () => (await client.listTools()).tools.map((tool) => tool.name), (names) => names.includes("build_layout"), {
        timeoutMs: 30000,
        what: "the page to register its canvas",
      });
      const built = await call(client, "build_layout", {
        nodes: [
          {
            type: "frame", name: "Poster", x: 0, y: 0, width: 400, height: 500, fill: "#0f172a",
            children: [
              { type: "rect", name: "Band", x: 20, y: 20, width: 360, height: 100, fill: "#334155" },
              { type: "text", name: "Title", x: 40, y: 40, width: 320, height: 50, text: "Open Day", fontSize: 40, color: "#ffffff" },
              { type: "ellipse", name: "Dot", x: 150, y: 250, width: 100, height: 100, fill: "#22c55e" },
              { type: "line", name: "Rule", x: 20, y: 200, width: 360, height: 0, stroke: "#facc15", strokeWidth: 6 },
            ],
          },
        ],
      });
      const idOf = (name) => built.created.find((layer) => layer.name === name).id;
      await call(client, "mutate_layer_style", { layerId: idOf("Band"), patch: { fill: "#e11d48" } });
      // A picture from the web, fetched by the page itself, into the poster.
      const photo = solidPng(64, 32, [0x38, 0xbd, 0xf8]);
      const pictures = createServer((req, res) => res.writeHead(200, { "content-type": "image/png", "access-control-allow-origin": "*" }).end(photo));
      await new Promise((resolve) => pictures.listen(0, "127.0.0.1", resolve));
      const placed = await call(client, "place_image", { url: `http://127.0.0.1:${pictures.address().port}/photo.png`, parentId: idOf("Poster"), x: 40, y: 400, width: 128 }).finally(
        () => new Promise((resolve) => pictures.close(resolve)),
      );
      assert.deepEqual([placed.width, placed.height, placed.parentId, placed.mime], [128, 64, idOf("Poster"), "image/png"]);
      const capture = await client.callTool({ name: "capture_canvas", arguments: { layerId: idOf("Poster") } });
      const image = capture.content.find((part) => part.type === "image");
      const png = decodePng(Buffer.from(image.data, "base64"));
      assert.deepEqual([png.width, png.height], [400, 500]);
      assert.deepEqual(png.pixel(30, 110).slice(0, 3), [0xe1, 0x1d, 0x48], "the styled band");
      assert.deepEqual(png.pixel(200, 300).slice(0, 3), [0x22, 0xc5, 0x5e], "the dot");
      assert.deepEqual(png.pixel(5, 480).slice(0, 3), [0x0f, 0x17, 0x2a], "the poster's background");
      assert.deepEqual(png.pixel(100, 430).slice(0, 3), [0x38, 0xbd, 0xf8], "the placed picture");
      assert.deepEqual(png.pixel(200, 200).slice(0, 3), [0xfa, 0xcc, 0x15], "the rule, a pen line");
      // One layer alone at twice its size, on a transparent background.
      const exported = await call(client, "export_layers", { layerIds: [idOf("Dot")], scale: 2, includeDataUrl: true });
      const dot = decodePng(Buffer.from(exported.dataUrl.replace("data:image/png;base64,", ""), "base64"));
      assert.deepEqual([exported.width, exported.height, dot.width, dot.height], [200, 200, 200, 200]);
      assert.deepEqual(dot.pixel(100, 100), [0x22, 0xc5, 0x5e, 255], "the dot's middle");
      assert.equal(dot.pixel(2, 2)[3], 0, "the corner outside the dot is transparent");
      const preview = await call(client, "export_layers", { layerIds: [idOf("Dot")] });
      assert.deepEqual([preview.base64Length > 64, preview.preview.length, "dataUrl" in preview], [true, 64, false]);

      await page.keyboard.press("Control+z");
      await pollUntil(async () => (await call(client, "find_layers", { kind: "image" })).layers, (layers) => layers.length === 0, { what: "the picture to be undone" });
      await page.keyboard.press("Control+z");
      await pollUntil(() => call(client, "inspect_layer_tree", { layerId: idOf("Band"), depth: 0 }), (tree) => tree.root?.fills?.[0] === "#334155", { what: "the style to be undone" });
      await page.keyboard.press("Control+z");
      await pollUntil(async () => (await call(client, "find_layers", {})).layers, (layers) => layers.length === 0, { what: "the build to be undone in one step" });

      // With the page gone there is no canvas: calls come back as errors, not protocol failures.
      await page.close();
      const orphan = await pollUntil(
        () => client.callTool({ name: "dozaze_shape", arguments: { kind: "rect", x: 0, y: 0, width: 10, height: 10 } }),
        (result) => result.isError === true && /^No canvas is open/.test(textOf(result)),
        { what: "the canvas to be withdrawn" },
      );
      assert.match(textOf(orphan), /^No canvas is open/);
    } finally {
      await client.close();
    }
    assert.deepEqual(errors, []);
  });
  test("the agent's cursor follows an MCP call onto the canvas under the tool's fixed label, and jumps without travelling under reduced motion", async () => {
    const client = await mcpClient();
    try {
      for (const reducedMotion of ["no-preference", "reduce"]) {
        const { page, errors } = await pairedPage({ reducedMotion });
        await pollUntil(async () => (await client.listTools()).tools.length, (count) => count > 0, { what: "the page to register its canvas" });
        const made = await call(client, "dozaze_shape", { kind: "rect", x: 120, y: 80, width: 160, height: 90 });
        const cursor = await page.evaluate(() => {
          const element = document.querySelector(".agent-cursor");
          return element && { status: element.dataset.status, transition: getComputedStyle(element).transitionDuration, box: document.querySelector(".agent-drag-box") !== null };
        });
        // An MCP call with a spot carries the tool's fixed label, which the cursor keeps while the tool runs.
        assert.deepEqual(cursor, { status: "绘制图形...", transition: reducedMotion === "reduce" ? "0s, 0.2s" : "0.14s, 0.2s", box: true });
        // The layer the call made is outlined where the view shows it.
        const outline = await page.locator(".agent-layer-highlight").last().boundingBox();
        assert.ok(outline && outline.width > 0 && outline.height > 0, `an outline around ${made.layerId}`);
        await page.close();
        assert.deepEqual(errors, []);
      }
    } finally {
      await client.close();
    }
  });
});
