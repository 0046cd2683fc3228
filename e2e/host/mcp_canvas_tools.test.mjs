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
import { startXvfb } from "../support/xvfb.mjs";
import { chooseCompanionPorts, makeUserDirs, runHost } from "../support/host.mjs";
import { connectMcpClient, pathWithNode } from "../support/mcp_stdio_client.mjs";
import { pollUntil } from "../support/poll.mjs";
import { untilInPage, waitForApp } from "../support/page_scripts.mjs";
import { pressKey, waitForWindow } from "../support/x11.mjs";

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
