// Provider keys typed in the agent's settings in the real host under Xvfb:
// they survive a restart of the host on the same profile, kept by the host in
// a file only the user can read (no keyring is reachable here), and none of
// them is ever written into the web view's storage on disk.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { startXvfb } from "../support/xvfb.mjs";
import { makeUserDirs, runHost } from "../support/host.mjs";
import { untilInPage, waitForApp } from "../support/page_scripts.mjs";

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
});

const BARE_KEY = "sk-bare-host-key-31";
const PROVIDER_KEY = "sk-provider-host-key-47";
const PROVIDER_URL = "https://marker-base-url.example/v1";
// A provider further down the list, with its own remembered key and address.
const OTHER_PROVIDER = "deepseek";
const OTHER_KEY = "sk-other-provider-key-59";
const OTHER_URL = "https://other-base-url.example/v1";

const openSettings = `
  ${waitForApp}
  ${untilInPage}
  const byId = (id) => document.querySelector('[data-testid="' + id + '"]');
  const type = (element, text) => {
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), "value").set;
    setter.call(element, text);
    element.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const pick = (id) => {
    const select = byId("agent-setting-provider");
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, id);
    select.dispatchEvent(new Event("change", { bubbles: true }));
  };
  const rememberBox = () => document.querySelector('.agent-settings-check input[type="checkbox"]');
  // A second start on the profile may reopen the design the first one left open.
  await until(() => byId("new-document") || byId("page-stage"));
  if (!byId("page-stage")) byId("new-document").click();
  await until(() => byId("page-stage"));
  byId("agent-button").click();
  await until(() => byId("agent-settings-open"));
  byId("agent-settings-open").click();
  await until(() => byId("agent-setting-model"));
`;

const typeKeys = `
  ${openSettings}
  type(byId("agent-setting-api-key"), ${JSON.stringify(BARE_KEY)});
  type(byId("agent-setting-provider-key"), ${JSON.stringify(PROVIDER_KEY)});
  type(byId("agent-setting-provider-url"), ${JSON.stringify(PROVIDER_URL)});
  if (!rememberBox().checked) rememberBox().click();
  await until(() => rememberBox().checked);
  const sessionNote = Boolean(byId("agent-settings-keys-session"));
  byId("agent-settings-save").click();
  // The screen closes once the host holds the keys.
  await until(() => byId("agent-input"));
  // A second provider's key and address, kept the same way.
  byId("agent-settings-open").click();
  await until(() => byId("agent-setting-provider"));
  pick(${JSON.stringify(OTHER_PROVIDER)});
  await until(() => byId("agent-setting-provider").value === ${JSON.stringify(OTHER_PROVIDER)});
  type(byId("agent-setting-provider-key"), ${JSON.stringify(OTHER_KEY)});
  type(byId("agent-setting-provider-url"), ${JSON.stringify(OTHER_URL)});
  if (!rememberBox().checked) rememberBox().click();
  await until(() => rememberBox().checked);
  byId("agent-settings-save").click();
  await until(() => byId("agent-input"));
  return { sessionNote };
`;

// The other provider is picked as soon as the screen shows, before the host may have answered: its
// fields must take its own remembered key, and the first provider's must come back when picked again.
const readKeys = `
  ${openSettings}
  const firstProvider = byId("agent-setting-provider").value;
  pick(${JSON.stringify(OTHER_PROVIDER)});
  await until(() => byId("agent-setting-api-key").value && byId("agent-setting-provider-key").value, 15000);
  const other = { key: byId("agent-setting-provider-key").value, url: byId("agent-setting-provider-url").value, remembered: rememberBox().checked };
  pick(firstProvider);
  await until(() => byId("agent-setting-provider").value === firstProvider && byId("agent-setting-provider-key").value !== other.key);
  return {
    bare: byId("agent-setting-api-key").value,
    provider: byId("agent-setting-provider-key").value,
    url: byId("agent-setting-provider-url").value,
    other,
    storage: JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }),
  };
`;

function filesUnder(folder) {
  const found = [];
  let entries;
  try {
    entries = readdirSync(folder, { withFileTypes: true });
  } catch (error) {
    // A folder the web view's storage process removed while it was being listed.
    if (error.code === "ENOENT") return found;
    throw error;
  }
  for (const entry of entries) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) found.push(...filesUnder(path));
    else if (entry.isFile()) found.push(path);
  }
  return found;
}

// Web storage may keep text as UTF-8 or UTF-16.
function filesHolding(files, text) {
  const needles = [Buffer.from(text, "utf8"), Buffer.from(text, "utf16le")];
  return files.filter((file) => {
    let bytes;
    try {
      bytes = readFileSync(file);
    } catch (error) {
      // The web view's storage process may still be removing its journal files.
      if (error.code === "ENOENT") return false;
      throw error;
    }
    return needles.some((needle) => bytes.includes(needle));
  });
}

describe("agent provider keys in the desktop host", () => {
  test("keys typed in settings for two providers come back after a restart, each in its own fields, and never reach the page's storage on disk", async () => {
    const userDirs = makeUserDirs();
    // No keyring on this display: the host's private file is what keeps the keys.
    userDirs.env.DBUS_SESSION_BUS_ADDRESS = undefined;
    const first = await runHost({ display: xvfb.display, script: typeKeys, userDirs, timeoutMs: 90000 });
    assert.equal(first.value.sessionNote, false, "the desktop window does not say keys last for the session only");

    const second = await runHost({ display: xvfb.display, script: readKeys, userDirs, timeoutMs: 90000 });
    assert.equal(second.value.bare, BARE_KEY);
    assert.equal(second.value.provider, PROVIDER_KEY);
    assert.equal(second.value.url, PROVIDER_URL);
    assert.deepEqual(second.value.other, { key: OTHER_KEY, url: OTHER_URL, remembered: true });
    for (const key of [BARE_KEY, PROVIDER_KEY, OTHER_KEY]) assert.ok(!second.value.storage.includes(key), "no key in the page's web storage");

    const secretsFile = join(userDirs.env.XDG_CONFIG_HOME, "app.qeldozaze.desktop", "provider-secrets.json");
    assert.equal(statSync(secretsFile).mode & 0o777, 0o600);
    const kept = JSON.parse(readFileSync(secretsFile, "utf8"));
    assert.equal(Object.values(kept).filter((value) => [BARE_KEY, PROVIDER_KEY, OTHER_KEY].includes(value)).length, 3);

    const pageFiles = [...filesUnder(userDirs.env.XDG_DATA_HOME), ...filesUnder(userDirs.env.XDG_CACHE_HOME)];
    // The remembered base URL shows the page's storage did reach the disk, so the search below looks at the right files.
    assert.ok(filesHolding(pageFiles, PROVIDER_URL).length > 0, "the remembered base URL is in the web view's storage files");
    assert.deepEqual(filesHolding(pageFiles, BARE_KEY), []);
    assert.deepEqual(filesHolding(pageFiles, PROVIDER_KEY), []);
    assert.deepEqual(filesHolding(pageFiles, OTHER_KEY), []);
    assert.deepEqual(filesHolding(filesUnder(userDirs.root).filter((file) => file !== secretsFile), PROVIDER_KEY), []);
  });
});
