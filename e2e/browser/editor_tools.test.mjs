// A new user's first poster in headless Chromium at 1440 × 900, by real
// pointer and key input only: the edge cases of moving, resizing, turning,
// drawing, tool keys, opacity digits and nudging in order, then a marquee,
// a typed text, and a drop of two pictures and a bad file. The document and
// the history are checked after each step; screenshots go to a temporary
// folder named in the output.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { useBrowserSession } from "../support/browser_session.mjs";
import { pollUntil } from "../support/poll.mjs";

const session = useBrowserSession();
const shots = mkdtempSync(join(tmpdir(), "qel-editor-tools-"));

// A real PNG, byte by byte.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes) => {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const u32 = (v) => [(v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255];
const chunk = (type, data) => {
  const body = [...Buffer.from(type, "latin1"), ...data];
  return [...u32(data.length), ...body, ...u32(crc32(body))];
};
function png(width, height, rgb) {
  const rows = [];
  for (let y = 0; y < height; y++) {
    rows.push(0);
    for (let x = 0; x < width; x++) rows.push(...rgb);
  }
  const header = [...u32(width), ...u32(height), 8, 2, 0, 0, 0];
  return Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, ...chunk("IHDR", header), ...chunk("IDAT", [...deflateSync(Buffer.from(rows))]), ...chunk("IEND", [])]);
}

async function newDesign() {
  const page = await session.browser.newPage({ viewport: { width: 1440, height: 900 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(() => (window.__QEL_AUTOMATION__ = true));
  await page.goto(session.server.url);
  await page.getByTestId("new-document").click();
  await page.getByTestId("page-stage").waitFor();
  await pollUntil(() => page.evaluate(() => window.qelAutomation?.stage?.() ?? null), (s) => s !== null && s.stage !== null, { what: "the stage" });
  return { page, errors };
}

const stageState = (page) => page.evaluate(() => window.qelAutomation.stage());
const documentOf = (page) => page.evaluate(() => window.qelAutomation.currentDocument());
/** The entries up to the current one (an undone step that a new one replaces is not counted). */
const historyNames = async (page) => {
  const { history } = await stageState(page);
  const current = history.findIndex((e) => e.active);
  return history.slice(0, current + 1).map((e) => e.name.replace("editor.history.entry.", ""));
};
const nodeById = async (page, id) => (await documentOf(page)).nodes.find((n) => n.id === id);

/** Two frames for the page to lay itself out after the last step (a panel that changed size moves the stage). */
const settled = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

/** A document point on screen, as the stage shows it now. */
async function screenOf(page, x, y) {
  const { camera, stage } = await stageState(page);
  return [stage.left + camera.panX + x * camera.zoom, stage.top + camera.panY + y * camera.zoom];
}

/** A real drag in document units, in `steps` pointer moves, with keys held from before the press. */
async function drag(page, from, to, { keys = [], steps = 6 } = {}) {
  await settled(page);
  const [x1, y1] = await screenOf(page, ...from);
  const [x2, y2] = await screenOf(page, ...to);
  await page.mouse.move(x1, y1);
  for (const key of keys) await page.keyboard.down(key);
  await page.mouse.down();
  for (let i = 1; i <= steps; i++) await page.mouse.move(x1 + ((x2 - x1) * i) / steps, y1 + ((y2 - y1) * i) / steps);
  await page.mouse.up();
  for (const key of keys) await page.keyboard.up(key);
}

/** A drag along an arc about a centre, from one angle to another (degrees), at a radius (document units). */
async function sweep(page, centre, radius, fromDeg, toDeg, keys = []) {
  const at = (deg) => [centre[0] + radius * Math.cos((deg * Math.PI) / 180), centre[1] + radius * Math.sin((deg * Math.PI) / 180)];
  await settled(page);
  const first = await screenOf(page, ...at(fromDeg));
  await page.mouse.move(...first);
  for (const key of keys) await page.keyboard.down(key);
  await page.mouse.down();
  for (let i = 1; i <= 12; i++) await page.mouse.move(...(await screenOf(page, ...at(fromDeg + ((toDeg - fromDeg) * i) / 12))));
  await page.mouse.up();
  for (const key of keys) await page.keyboard.up(key);
}

/** Draws a rectangle with the R key and answers its id. */
async function rectangle(page, x, y, width, height) {
  await page.keyboard.press("r");
  const before = new Set((await documentOf(page)).nodes.map((n) => n.id));
  await drag(page, [x, y], [x + width, y + height]);
  const made = (await documentOf(page)).nodes.find((n) => !before.has(n.id));
  assert.ok(made, "a rectangle was drawn");
  return made.id;
}

/** Document numbers come through the camera's fractional pan: compared to a millionth. */
const rounded = (values) => values.map((v) => Math.round(v * 1e6) / 1e6);
const near = (a, b, what, tolerance = 1e-6) => assert.ok(Math.abs(a - b) <= tolerance, `${what}: ${a} is not ${b}`);

describe("a new user's poster, by hand", () => {
  test("the tools' edge cases, a marquee, typed text and dropped pictures, each step in the document and the history", async () => {
    const { page, errors } = await newDesign();
    // 100 % zoom: one document unit is one screen pixel. Snapping off so that moves land where the pointer puts them.
    await page.keyboard.press("Shift+0");
    await pollUntil(() => stageState(page), (s) => s.camera.zoom === 1, { what: "100 % zoom" });
    await page.keyboard.press("Control+Shift+Semicolon");
    assert.equal((await stageState(page)).snapping, false);
    // The middle button pans the page's origin to just inside the rulers.
    const { stage } = await stageState(page);
    const [ox, oy] = await screenOf(page, 0, 0);
    const [mx, my] = [stage.left + stage.width / 2, stage.top + stage.height / 2];
    await page.mouse.move(mx, my);
    await page.mouse.down({ button: "middle" });
    await page.mouse.move(mx + (stage.left + 60 - ox) / 2, my + (stage.top + 60 - oy) / 2);
    await page.mouse.move(mx + stage.left + 60 - ox, my + stage.top + 60 - oy);
    await page.mouse.up({ button: "middle" });
    const [px, py] = await screenOf(page, 0, 0);
    near(px, stage.left + 60, "the origin's place after the pan", 0.5);
    near(py, stage.top + 60, "the origin's place after the pan", 0.5);

    // The poster: a frame, and a rectangle inside it.
    await page.keyboard.press("f");
    await drag(page, [0, 0], [500, 700]);
    const frame = (await documentOf(page)).nodes[0];
    assert.equal(frame.isFrame, true);
    const a = await rectangle(page, 100, 100, 100, 50);
    assert.equal((await nodeById(page, a)).parentId, frame.id, "drawn inside the frame under the press");
    assert.deepEqual((await historyNames(page)).slice(-2), ["shape", "shape"]);
    await page.screenshot({ path: join(shots, "1-frame-and-rectangle.png") });

    // A press and a release 3 px away selects without moving; a 5 px drag moves.
    let entries = (await historyNames(page)).length;
    await drag(page, [150, 125], [153, 125]);
    near((await nodeById(page, a)).x, 100, "x after a 3 px drag");
    assert.equal((await historyNames(page)).length, entries);
    await drag(page, [150, 125], [155, 125]);
    near((await nodeById(page, a)).x, 105, "x after a 5 px drag");
    assert.equal((await historyNames(page)).length, entries + 1);

    // Shift-dragging 30 right and 10 down moves only horizontally.
    await drag(page, [155, 125], [185, 135], { keys: ["Shift"] });
    near((await nodeById(page, a)).x, 135, "x after the Shift-drag");
    near((await nodeById(page, a)).y, 100, "y after the Shift-drag");
    assert.deepEqual((await stageState(page)).selection, [a], "a Shift-drag keeps the node selected");

    // Alt-dragging leaves the source and moves a copy, in one entry.
    entries = (await historyNames(page)).length;
    await drag(page, [185, 125], [185, 325], { keys: ["Alt"] });
    let nodes = (await documentOf(page)).nodes;
    const copy = nodes.find((n) => n.kind === "rect" && n.id !== a);
    assert.deepEqual(rounded([(await nodeById(page, a)).y, copy.y]), [100, 300]);
    assert.equal((await historyNames(page)).length, entries + 1);
    assert.deepEqual((await stageState(page)).selection, [copy.id]);

    // Resizing from "se" with Shift on the 100 × 50 box by (40, 0) gives 140 × 70.
    await page.keyboard.press("Escape");
    await drag(page, [185, 125], [185, 125]);
    await drag(page, [235, 150], [275, 150], { keys: ["Shift"] });
    let node = await nodeById(page, a);
    assert.deepEqual(rounded([node.x, node.y, node.width, node.height]), [135, 100, 140, 70]);
    assert.equal((await historyNames(page)).at(-1), "transform");

    // Resizing past the opposite edge stops at 4 and does not mirror.
    await drag(page, [275, 170], [60, 20]);
    node = await nodeById(page, a);
    assert.deepEqual(rounded([node.x, node.y, node.width, node.height]), [135, 100, 4, 4]);
    await page.keyboard.press("Control+z");
    await pollUntil(() => nodeById(page, a), (n) => Math.abs(n.width - 140) < 1e-6, { what: "undo back to 140 wide" });
    await page.screenshot({ path: join(shots, "2-resized.png") });

    // Turning from the rotation zone: 92° pulls to 90°, 97° stays, Shift rounds 97° to 90°.
    const b = await rectangle(page, 300, 500, 100, 100);
    const centre = [350, 550];
    const r = Math.hypot(66, 66);
    for (const [turn, keys, expected] of [[92, [], 90], [97, [], 97], [97, ["Shift"], 90]]) {
      await sweep(page, centre, r, 45, 45 + turn, keys);
      near((await nodeById(page, b)).rotation, expected, `a ${turn}° sweep ${keys.join("")}`, 1e-3);
      await page.keyboard.press("Control+z");
      await pollUntil(() => nodeById(page, b), (n) => n.rotation === 0, { what: "undo of the turn" });
    }
    await sweep(page, centre, r, 45, 75);
    await page.screenshot({ path: join(shots, "3-turned.png") });

    // Drawing a rectangle with a click and no drag leaves no node and no entry.
    entries = (await historyNames(page)).length;
    const count = (await documentOf(page)).nodes.length;
    await page.keyboard.press("r");
    const [cx, cy] = await screenOf(page, 450, 100);
    await page.mouse.click(cx, cy);
    assert.equal((await documentOf(page)).nodes.length, count);
    assert.equal((await historyNames(page)).length, entries);

    // Dragging a node out of the frame, past the 12-unit inset, makes it top-level.
    await page.keyboard.press("v");
    await drag(page, [185, 325], [660, 325]);
    assert.equal((await nodeById(page, copy.id)).parentId ?? null, null);

    // R then R returns to the tool before; V twice keeps select.
    await page.keyboard.press("r");
    await page.keyboard.press("r");
    assert.equal((await stageState(page)).tool, "select");
    await page.keyboard.press("v");
    await page.keyboard.press("v");
    assert.equal((await stageState(page)).tool, "select");

    // Opacity digits: "5" then "0" within 800 ms is 50 %, one entry; "3" alone 30 %; "0" alone 100 %.
    await drag(page, [150, 125], [150, 125]);
    entries = (await historyNames(page)).length;
    await page.keyboard.press("5");
    await page.keyboard.press("0");
    await pollUntil(() => historyNames(page), (h) => h.length === entries + 1, { what: "one opacity entry" });
    assert.equal((await nodeById(page, a)).opacity, 0.5);
    for (const [digit, opacity] of [["3", 0.3], ["0", 1]]) {
      await page.keyboard.press(digit);
      await pollUntil(() => nodeById(page, a), (n) => n.opacity === opacity, { what: `opacity ${opacity}` });
      await page.waitForTimeout(900);
    }

    // Holding the right arrow for 20 repeats moves 20 units and makes one entry on release.
    entries = (await historyNames(page)).length;
    const x0 = (await nodeById(page, a)).x;
    for (let i = 0; i < 20; i++) await page.keyboard.down("ArrowRight");
    assert.equal((await historyNames(page)).length, entries, "no entry while the arrow is down");
    await page.keyboard.up("ArrowRight");
    near((await nodeById(page, a)).x, x0 + 20, "x after 20 nudges");
    assert.deepEqual((await historyNames(page)).slice(entries), ["transform"]);
    // Undo right after a nudge takes back the nudge, not the step before it.
    await page.keyboard.down("ArrowDown");
    await page.keyboard.press("Control+z");
    await page.keyboard.up("ArrowDown");
    await pollUntil(() => nodeById(page, a), (n) => Math.abs(n.x - x0 - 20) < 1e-6 && Math.abs(n.y - 100) < 1e-6, { what: "undo of the downward nudge only" });

    // A marquee on the empty board selects what it touches.
    await page.keyboard.press("Escape");
    await drag(page, [800, 250], [560, 360]);
    assert.deepEqual((await stageState(page)).selection, [copy.id]);

    // Text typed with letters and digits: one draw entry, back to select.
    await page.keyboard.press("Escape");
    await page.keyboard.press("t");
    const [tx, ty] = await screenOf(page, 100, 600);
    await page.mouse.click(tx, ty);
    await page.getByTestId("stage-text-editor").waitFor();
    entries = (await historyNames(page)).length;
    await page.keyboard.type("Summer Sale 2026, 50% off");
    // The typing never reached the shortcuts: no tool changed, no opacity, no entry.
    assert.equal((await stageState(page)).tool, "text");
    assert.equal((await historyNames(page)).length, entries);
    await page.screenshot({ path: join(shots, "4-typing.png") });
    await page.keyboard.press("Escape");
    const text = (await documentOf(page)).nodes.find((n) => n.kind === "text");
    assert.equal(text.text, "Summer Sale 2026, 50% off");
    assert.equal(text.parentId, frame.id);
    assert.ok(text.width > 100 && text.height > 10, `the box follows the text: ${text.width} × ${text.height}`);
    assert.deepEqual((await historyNames(page)).slice(entries), ["shape"]);
    assert.equal((await stageState(page)).tool, "select");

    // Two pictures and a bad file dropped on the frame: two image nodes in one entry, a notice for the bad one.
    entries = (await historyNames(page)).length;
    const files = [["red.png", png(200, 100, [220, 40, 40])], ["blue.png", png(60, 120, [40, 60, 220])], ["notes.png", Buffer.from("not a picture")]];
    const [dx, dy] = await screenOf(page, 250, 420);
    await page.evaluate(
      ([list, x, y]) => {
        const transfer = new DataTransfer();
        for (const [name, b64] of list) transfer.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name, { type: "image/png" }));
        const canvas = document.querySelector("[data-testid='page-stage']");
        for (const type of ["dragover", "drop"]) canvas.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true, clientX: x, clientY: y }));
      },
      [files.map(([name, bytes]) => [name, bytes.toString("base64")]), dx, dy],
    );
    const notice = page.getByTestId("workspace-notice");
    await notice.waitFor();
    assert.match(await notice.innerText(), /notes\.png/);
    const images = await pollUntil(async () => (await documentOf(page)).nodes.filter((n) => n.kind === "image"), (list) => list.length === 2, { what: "two image nodes" });
    assert.deepEqual(images.map((n) => [n.name, ...rounded([n.width, n.height]), n.parentId]), [["red", 200, 100, frame.id], ["blue", 60, 120, frame.id]]);
    assert.ok(images.every((n) => /^img-[0-9a-f-]{36}$/.test(n.imageId)), "stored as assets");
    assert.deepEqual((await historyNames(page)).slice(entries), ["addLayer"]);
    assert.deepEqual((await stageState(page)).selection, images.map((n) => n.id));
    await page.screenshot({ path: join(shots, "5-poster.png") });

    // Picture data pasted (nothing in the layer clipboard): one more image, centred in the view, one entry; a pasted link is never fetched.
    entries = (await historyNames(page)).length;
    const requests = [];
    page.on("request", (request) => requests.push(request.url()));
    await page.evaluate(([b64]) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], "pasted.png", { type: "image/png" }));
      transfer.setData("text/plain", "https://example.invalid/picture.png");
      window.dispatchEvent(new ClipboardEvent("paste", { clipboardData: transfer, bubbles: true, cancelable: true }));
    }, [png(40, 40, [20, 160, 60]).toString("base64")]);
    const pasted = await pollUntil(async () => (await documentOf(page)).nodes.filter((n) => n.kind === "image"), (list) => list.length === 3, { what: "the pasted image node" });
    assert.deepEqual(rounded([pasted[2].width, pasted[2].height]), [40, 40]);
    assert.deepEqual((await historyNames(page)).slice(entries), ["addLayer"]);
    assert.deepEqual(requests.filter((url) => url.includes("example.invalid")), []);

    assert.deepEqual(errors, []);
    console.log(`screenshots: ${shots}`);
    await page.close();
  });
});

describe("options, eyedropper and the shortcut reference", () => {
  test("the tool-options bar sets what new shapes look like; the eyedropper picks a colour and hands back the tool; Ctrl+/ shows the keymap", async () => {
    const { page, errors } = await newDesign();
    await page.keyboard.press("f");
    const stage = (await stageState(page)).stage;
    const [cx, cy] = [stage.left + stage.width / 2, stage.top + stage.height / 2];
    await page.mouse.move(cx - 200, cy - 200);
    await page.mouse.down();
    await page.mouse.move(cx + 200, cy + 200, { steps: 4 });
    await page.mouse.up();

    // The rectangle tool's options: a stroke width typed in the bar.
    await page.keyboard.press("r");
    const width = page.getByTestId("tool-option-shapeStrokeWidth");
    await width.fill("6");
    await page.mouse.move(cx - 150, cy - 150);
    await page.mouse.down();
    await page.mouse.move(cx - 50, cy - 80, { steps: 4 });
    await page.mouse.up();
    const rect = (await documentOf(page)).nodes.find((n) => n.kind === "rect");
    assert.equal(rect.strokeWidth, 6);

    // The eyedropper on the white frame takes its colour, then the rectangle tool is back and draws in it.
    await page.keyboard.press("r");
    await page.keyboard.press("i");
    assert.equal((await stageState(page)).tool, "dropper");
    await page.mouse.click(cx + 120, cy + 120);
    assert.equal((await stageState(page)).tool, "rect");
    await page.mouse.move(cx + 20, cy + 20);
    await page.mouse.down();
    await page.mouse.move(cx + 90, cy + 90, { steps: 4 });
    await page.mouse.up();
    const picked = (await documentOf(page)).nodes.filter((n) => n.kind === "rect").at(-1);
    assert.equal(picked.fill, "#FFFFFF");

    // A family key held opens its members round the pointer; releasing it over one picks that tool, elsewhere nothing changes.
    await page.keyboard.press("v");
    await page.mouse.move(cx, cy);
    await page.keyboard.down("o");
    const star = page.getByTestId("family-member-star");
    await star.waitFor();
    await star.hover();
    await page.keyboard.up("o");
    await page.getByTestId("tool-family-menu").waitFor({ state: "detached" });
    assert.equal((await stageState(page)).tool, "star");
    await page.mouse.move(cx, cy);
    await page.keyboard.down("o");
    await page.getByTestId("tool-family-menu").waitFor();
    await page.keyboard.up("o");
    assert.equal((await stageState(page)).tool, "star", "released off every member: no change");
    // Tapped, the key follows the tool-key rules: O picks the ellipse, O again returns to the tool before.
    await page.keyboard.press("o");
    assert.equal((await stageState(page)).tool, "ellipse");
    await page.keyboard.press("o");
    assert.equal((await stageState(page)).tool, "star");

    // The reference lists the keys from the same table; Escape closes it.
    await page.keyboard.press("Control+/");
    const reference = page.getByTestId("shortcut-reference");
    await reference.waitFor();
    const text = await reference.innerText();
    for (const expected of ["Undo", "Ctrl+Shift+Z", "Group", "Ctrl+G", "Zoom to fit", "Shift+1"]) assert.ok(text.includes(expected), `the reference shows ${expected}`);
    await page.screenshot({ path: join(shots, "6-shortcuts.png") });
    // Keys do not reach the canvas while it is open.
    await page.keyboard.press("r");
    assert.equal((await stageState(page)).tool, "star");
    await page.keyboard.press("Escape");
    await reference.waitFor({ state: "detached" });
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe("resizing a frame and cropping a picture by their handles", () => {
  test("a frame's east handle carries a child pinned to the right; Ctrl on an image's handle changes what it shows, not its scale", async () => {
    const { page, errors } = await newDesign();
    await page.keyboard.press("Shift+0");
    await pollUntil(() => stageState(page), (s) => s.camera.zoom === 1, { what: "100 % zoom" });
    await page.keyboard.press("Control+Shift+Semicolon");
    const { width: pageWidth, height: pageHeight } = await documentOf(page);
    const [cx, cy] = [Math.round(pageWidth / 2), Math.round(pageHeight / 2)];

    // A 300 × 200 frame round the middle of the page and a 40 × 40 square by its right edge, pinned to it.
    await page.keyboard.press("f");
    await drag(page, [cx - 150, cy - 100], [cx + 150, cy + 100]);
    const frame = (await documentOf(page)).nodes.find((n) => n.isFrame === true);
    const child = await rectangle(page, cx + 100, cy - 50, 40, 40);
    assert.equal((await nodeById(page, child)).parentId, frame.id);
    await page.getByTestId("constraint-horizontal").selectOption("right");
    assert.equal((await nodeById(page, child)).constraints.horizontal, "right");
    const pinnedAt = (await nodeById(page, child)).x;

    // The frame picked in the layers list, then its east handle dragged 100 to the right.
    await page.locator(`[data-layer-id="${frame.id}"]`).click();
    assert.deepEqual((await stageState(page)).selection, [frame.id]);
    let entries = (await historyNames(page)).length;
    await drag(page, [cx + 150, cy], [cx + 250, cy]);
    const grown = await nodeById(page, frame.id);
    near(grown.width, 400, "the frame's width", 0.01);
    const carried = await nodeById(page, child);
    // Pinned to the right edge: it moves with that edge and keeps its size (a scaled child would be 53.3 wide).
    near(carried.x - grown.x - grown.width, pinnedAt - frame.x - frame.width, "the pinned child's distance to the right edge", 0.01);
    near(carried.width, 40, "the pinned child's width", 0.01);
    assert.equal((await historyNames(page)).length, entries + 1, "one entry for the frame and its contents");
    await page.screenshot({ path: join(shots, "7-frame-resized.png") });
    await page.keyboard.press("Control+z");
    near((await nodeById(page, child)).x, pinnedAt, "the child's x after one undo");
    near((await nodeById(page, frame.id)).width, 300, "the frame's width after one undo");

    // A 200 × 100 picture dropped below the frame; Ctrl on its east handle drawn 50 in shows its left 150 pixels.
    const [dx, dy] = await screenOf(page, cx, cy + 250);
    await page.evaluate(
      ([b64, x, y]) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], "strip.png", { type: "image/png" }));
        const canvas = document.querySelector("[data-testid='page-stage']");
        for (const type of ["dragover", "drop"]) canvas.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true, clientX: x, clientY: y }));
      },
      [png(200, 100, [30, 150, 90]).toString("base64"), dx, dy],
    );
    const image = await pollUntil(async () => (await documentOf(page)).nodes.find((n) => n.kind === "image"), (n) => n !== undefined, { what: "the dropped image" });
    assert.deepEqual(rounded([image.width, image.height]), [200, 100]);
    // The stage has the picture once it has been drawn; the handle reads its size from there.
    await settled(page);
    await settled(page);
    entries = (await historyNames(page)).length;
    await drag(page, [image.x + 200, image.y + 50], [image.x + 150, image.y + 50], { keys: ["Control"] });
    const cropped = await nodeById(page, image.id);
    for (const [got, wanted, what] of [[cropped.x, image.x, "x"], [cropped.y, image.y, "y"], [cropped.width, 150, "width"], [cropped.height, 100, "height"]]) near(got, wanted, `the cropped image's ${what}`, 0.01);
    // One picture pixel a unit: the crop keeps the left 150 of the 200.
    for (const [got, wanted, what] of [[cropped.crop.x, 0, "x"], [cropped.crop.y, 0, "y"], [cropped.crop.width, 150, "width"], [cropped.crop.height, 100, "height"]]) near(got, wanted, `the crop's ${what}`, 0.01);
    // Without Ctrl the same handle scales the picture: the crop stays as it is.
    await drag(page, [image.x + 150, image.y + 50], [image.x + 180, image.y + 50]);
    const scaled = await nodeById(page, image.id);
    near(scaled.width, 180, "the scaled width", 0.01);
    assert.deepEqual(scaled.crop, cropped.crop);
    assert.equal((await historyNames(page)).length, entries + 2);
    await page.screenshot({ path: join(shots, "8-image-cropped.png") });
    assert.deepEqual(errors, []);
    await page.close();
  });
});
