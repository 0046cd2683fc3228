// An MCP client reaches the canvas tools of the real application under Xvfb:
// the SDK's own Client starts `node mcp/cli-bridge.mjs --stdio`, which finds
// the launch's bridge through the secret file, lists the tools the page
// registered and calls them on the open design; the application's own undo
// takes the changes back.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BridgeClient } from "../../mcp/bridge_client.mjs";
import { startSquatter } from "../support/companion.mjs";
import { startXvfb } from "../support/xvfb.mjs";
import { chooseCompanionPorts, makeUserDirs, runHost } from "../support/host.mjs";
import { connectMcpClient, pathWithNode } from "../support/mcp_stdio_client.mjs";
import { pollUntil } from "../support/poll.mjs";
import { untilInPage, waitForApp } from "../support/page_scripts.mjs";
import { pressKey, waitForWindow } from "../support/x11.mjs";
import { decodePng, solidPng } from "../support/png_pixels.mjs";

// Node.js must be found on the PATH the host searches.

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
});

function hostUserDirs() {
  const userDirs = makeUserDirs();
  userDirs.env.PATH = pathWithNode;
  return userDirs;
}

/**
 * Runs the host until the test is done with it: `pageSteps` run in the page
 * first, then the page writes the ready file and stays up until the test
 * writes the done file. Resolves the run's result through `running`.
 */
function holdHost({ userDirs, ports, pageSteps = "", result = "null" }) {
  const work = mkdtempSync(join(tmpdir(), "qel-e2e-mcp-"));
  const readyFile = join(work, "ready");
  const doneFile = join(work, "done");
  const running = runHost({
    display: xvfb.display,
    userDirs,
    companionPorts: ports,
    timeoutMs: 120000,
    script: `${waitForApp}
      ${untilInPage}
      ${pageSteps}
      await window.__QEL_HOST__.invoke("write_file_text", { filePath: ${JSON.stringify(readyFile)}, content: "ready" });
      await until(() => window.__QEL_HOST__.invoke("read_file_text", { filePath: ${JSON.stringify(doneFile)} }).then(() => true, () => false), 90000);
      return ${result};`,
  });
  return {
    running,
    ready: () => pollUntil(() => existsSync(readyFile), Boolean, { timeoutMs: 60000, what: "the page to be ready" }),
    finish: () => writeFileSync(doneFile, "done"),
  };
}


const textOf = (result) => result.content.filter((part) => part.type === "text").map((part) => part.text).join("");

/** A successful call's JSON result. */
async function call(client, name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, undefined, `${name} failed: ${textOf(result)}`);
  return JSON.parse(textOf(result));
}

const layersOf = async (client) => (await call(client, "find_layers", {})).layers;

describe("MCP clients on the application's canvas", () => {
  test("list the registered tools, draw and rename a shape, and the application's undo takes both back", async () => {
    const userDirs = hostUserDirs();
    const ports = await chooseCompanionPorts();
    const host = holdHost({
      userDirs,
      ports,
      pageSteps: `
        document.querySelector('[data-testid="new-document"]').click();
        if (!(await until(() => window.qelAutomation.currentDocument()))) throw new Error("no design opened");`,
      result: "window.qelAutomation.currentDocument().nodes.length",
    });
    let client;
    try {
      await host.ready();
      const secret = readFileSync(join(userDirs.env.XDG_CACHE_HOME, "app.qeldozaze.desktop", "companion-secret"), "utf8").split("\n")[0];
      const agent = await BridgeClient.connect({ port: ports.cliBridge, secret });
      // The canvas carries the open design's id once the design store has one.
      const canvas = await pollUntil(async () => (await agent.invoke("qel:mcp-status")).canvas, (c) => typeof c?.documentId === "string", {
        timeoutMs: 30000,
        what: "the canvas registered with the open design",
      });
      await agent.close();

      client = await connectMcpClient(userDirs);
      const { tools } = await client.listTools();
      assert.deepEqual(
        tools.map((tool) => tool.name),
        canvas.tools.map((tool) => tool.function.name),
      );
      for (const [index, tool] of tools.entries()) {
        assert.deepEqual(tool.inputSchema, canvas.tools[index].function.parameters, `${tool.name}'s JSON Schema`);
        assert.equal(tool.description, canvas.tools[index].function.description);
      }
      for (const name of ["dozaze_shape", "rename_layer", "find_layers", "undo"]) assert.ok(tools.some((tool) => tool.name === name), name);

      const made = await call(client, "dozaze_shape", { kind: "rect", x: 120, y: 80, width: 160, height: 90, name: "Card" });
      assert.equal(made.ok, true);
      assert.deepEqual(
        (await layersOf(client)).map((layer) => [layer.id, layer.name, layer.bounds]),
        [[made.layerId, "Card", { x: 120, y: 80, width: 160, height: 90 }]],
      );
      assert.deepEqual(await call(client, "rename_layer", { layerId: made.layerId, name: "Hero card" }), { ok: true, layerId: made.layerId, name: "Hero card" });

      // A person presses Ctrl+Z in the window: the rename goes, the shape stays.
      await pressKey(xvfb.display, await waitForWindow(xvfb.display, "QEL Dozaze"), "ctrl+z");
      const afterKey = await pollUntil(() => layersOf(client), (layers) => layers[0]?.name === "Card", { what: "the rename to be undone" });
      assert.deepEqual(afterKey.map((layer) => layer.id), [made.layerId]);
      // The agent's own undo takes the shape.
      assert.equal((await call(client, "undo", {})).ok, true);
      assert.deepEqual(await layersOf(client), []);

      const unknown = await client.callTool({ name: "paint_mona_lisa", arguments: {} });
      assert.equal(unknown.isError, true);
      assert.equal(textOf(unknown), "unknown tool: paint_mona_lisa");
      const refused = await client.callTool({ name: "rename_layer", arguments: { layerId: "ghost", name: "x" } });
      assert.equal(refused.isError, true);
      assert.equal(textOf(refused), 'agentNodeNotFound: Layer "ghost" does not exist');
    } finally {
      await client?.close();
      host.finish();
    }
    const { value, output } = await host.running;
    assert.equal(value, 0, "the application's document is empty again");
    assert.doesNotMatch(output, /\[mcp link\]/);
  });

  test("build a poster in one step, style it, place a picture, capture it, and one undo in the application takes the whole build back", async () => {
    const userDirs = hostUserDirs();
    const ports = await chooseCompanionPorts();
    const host = holdHost({
      userDirs,
      ports,
      pageSteps: `
        document.querySelector('[data-testid="new-document"]').click();
        if (!(await until(() => window.qelAutomation.currentDocument()))) throw new Error("no design opened");`,
      result: "window.qelAutomation.currentDocument().nodes.length",
    });
    let client;
    try {
      await host.ready();
      client = await connectMcpClient(userDirs);
      await pollUntil(async () => (await client.listTools()).tools.map((tool) => tool.name), (names) => names.includes("build_layout") && names.includes("capture_canvas"), {
        timeoutMs: 30000,
        what: "the canvas tools to be registered",
      });
      const built = await call(client, "build_layout", {
        nodes: [
          {
            type: "frame", name: "Poster", x: 0, y: 0, width: 600, height: 800, fill: "#1e293b",
            children: [
              { type: "rect", name: "Band", x: 40, y: 40, width: 520, height: 160, fill: "#334155", cornerRadius: 16 },
              { type: "text", name: "Title", x: 60, y: 80, width: 480, height: 60, text: "Summer Sale", fontSize: 48, color: "#ffffff", fontWeight: "bold" },
              { type: "ellipse", name: "Sun", x: 200, y: 300, width: 200, height: 200, fill: "#facc15" },
              { type: "line", name: "Rule", x: 40, y: 560, width: 520, height: 0, stroke: "#94a3b8", strokeWidth: 4 },
              { type: "icon", name: "star", x: 270, y: 600, width: 60, height: 60, color: "#ffffff" },
            ],
          },
        ],
      });
      assert.equal(built.count, 6);
      const idOf = (name) => built.created.find((layer) => layer.name === name).id;
      await call(client, "mutate_layer_style", { layerId: idOf("Band"), patch: { fill: "#f97316" } });
      const photo = `data:image/png;base64,${solidPng(40, 20, [0x38, 0xbd, 0xf8]).toString("base64")}`;
      const placed = await call(client, "place_image", { url: photo, parentId: idOf("Poster"), x: 420, y: 700, width: 120 });
      assert.deepEqual([placed.width, placed.height], [120, 60]);

      const capture = await client.callTool({ name: "capture_canvas", arguments: { layerId: idOf("Poster") } });
      assert.equal(capture.isError, undefined, textOf(capture));
      const answer = JSON.parse(textOf(capture));
      assert.deepEqual([answer.ok, answer.width, answer.height], [true, 600, 800]);
      const image = capture.content.find((part) => part.type === "image");
      assert.equal(image?.mimeType, "image/png");
      assert.equal(answer.dataUrl, `data:image/png;base64,${image.data}`);
      const png = decodePng(Buffer.from(image.data, "base64"));
      assert.deepEqual([png.width, png.height], [600, 800]);
      const near = (x, y, [r, g, b]) => {
        const [pr, pg, pb, pa] = png.pixel(x, y);
        return pa === 255 && Math.abs(pr - r) <= 2 && Math.abs(pg - g) <= 2 && Math.abs(pb - b) <= 2;
      };
      assert.ok(near(10, 700, [0x1e, 0x29, 0x3b]), `poster background at (10, 700): ${png.pixel(10, 700)}`);
      assert.ok(near(50, 190, [0xf9, 0x73, 0x16]), `styled band at (50, 190): ${png.pixel(50, 190)}`);
      assert.ok(near(300, 400, [0xfa, 0xcc, 0x15]), `sun at (300, 400): ${png.pixel(300, 400)}`);
      assert.ok(near(300, 560, [0x94, 0xa3, 0xb8]), `the rule, a pen line, at (300, 560): ${png.pixel(300, 560)}`);
      assert.ok(near(480, 730, [0x38, 0xbd, 0xf8]), `the placed picture at (480, 730): ${png.pixel(480, 730)}`);

      // The person's Ctrl+Z: the picture goes first, then the style, then the whole build in one step.
      const window = await waitForWindow(xvfb.display, "QEL Dozaze");
      await pressKey(xvfb.display, window, "ctrl+z");
      await pollUntil(async () => (await call(client, "find_layers", { kind: "image" })).layers, (layers) => layers.length === 0, { what: "the picture to be undone" });
      await pressKey(xvfb.display, window, "ctrl+z");
      await pollUntil(() => call(client, "inspect_layer_tree", { layerId: idOf("Band"), depth: 0 }), (tree) => tree.root?.fills?.[0] === "#334155", { what: "the style to be undone" });
      await pressKey(xvfb.display, window, "ctrl+z");
      await pollUntil(() => layersOf(client), (layers) => layers.length === 0, { what: "the build to be undone in one step" });

      // A wide page comes back at most 1024 px on its longest side.
      await call(client, "resize_document", { width: 4000, height: 1000 });
      const wide = await client.callTool({ name: "capture_canvas", arguments: { maxSize: 0 } });
      const wideAnswer = JSON.parse(textOf(wide));
      const widePng = decodePng(Buffer.from(wide.content.find((part) => part.type === "image").data, "base64"));
      assert.deepEqual([wideAnswer.width, wideAnswer.height, widePng.width, widePng.height], [1024, 256, 1024, 256]);
      assert.equal((await call(client, "undo", {})).ok, true);
    } finally {
      await client?.close();
      host.finish();
    }
    const { value, output } = await host.running;
    assert.equal(value, 0, "the application's document is empty again");
    assert.doesNotMatch(output, /\[mcp link\]/);
  });

  test("while another program holds the bridge's port the window says so, and the canvas is not offered to it", async () => {
    const squatter = await startSquatter({ service: "qel-cli-bridge" });
    try {
      const { value } = await runHost({
        display: xvfb.display,
        userDirs: hostUserDirs(),
        companionPorts: { ...(await chooseCompanionPorts()), cliBridge: squatter.port },
        script: `${waitForApp}
          ${untilInPage}
          return (await until(() => document.querySelector('[data-testid="mcp-link-status"]')?.textContent, 30000)) ?? null;`,
      });
      assert.match(value ?? "", /^Another program holds the CLI bridge's port, so MCP clients cannot reach this canvas/);
      assert.ok(!squatter.seen.includes("upgrade"), `no socket was opened to the other program: ${squatter.seen.join(", ")}`);
    } finally {
      await squatter.stop();
    }
  });

  test("with the link turned off in the settings the page offers no canvas, and calls come back as errors", async () => {
    const userDirs = hostUserDirs();
    // The settings store keeps each value as JSON in the page's storage, which outlives the run.
    await runHost({
      display: xvfb.display,
      userDirs,
      script: `${waitForApp}
        localStorage.setItem("qel.mcpLink", JSON.stringify("off"));
        return true;`,
    });
    const ports = await chooseCompanionPorts();
    const host = holdHost({ userDirs, ports, result: 'localStorage.getItem("qel.mcpLink")' });
    let client;
    try {
      await host.ready();
      client = await connectMcpClient(userDirs);
      assert.deepEqual((await client.listTools()).tools, []);
      const result = await client.callTool({ name: "dozaze_shape", arguments: { kind: "rect", x: 0, y: 0, width: 10, height: 10 } });
      assert.equal(result.isError, true);
      assert.match(textOf(result), /^No canvas is open/);
    } finally {
      await client?.close();
      host.finish();
    }
    assert.equal((await host.running).value, '"off"');
  });
});
