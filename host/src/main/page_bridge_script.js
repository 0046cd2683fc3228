// The page's side of the host bridge, injected into the application's
// top-level page before its own scripts run. The host embeds this file at
// build time and appends the call with this launch's values:
//   { handler, token, fileUrl, companionSecret, localEngineEndpoint,
//     cliBridgeUrl, tokenHeader, pathHeader }
// It defines `window.__QEL_HOST__`: `invoke(command, args)`, `readFileBytes`
// and `writeFileBytes` (bytes as HTTP bodies through `fileUrl`, or the JSON
// commands when it is empty) and the companion services' secret and addresses.
(function installHostBridge(config) {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[config.handler];
  if (!handler || window.top !== window) return;
  const { token, fileUrl, companionSecret, localEngineEndpoint, cliBridgeUrl } = config;
  const fetchFn = window.fetch.bind(window);
  const errorText = (e) => (typeof e === "string" ? e : e && typeof e.message === "string" ? e.message : String(e));
  const invoke = (command, args) =>
    handler
      .postMessage(JSON.stringify({ token, command: String(command), args: args === undefined ? {} : args }))
      .then((json) => JSON.parse(json), (e) => { throw errorText(e); });

  // Files move as HTTP bodies in parts, several requests at once: one request
  // answers a small file; larger ones are read and written in parallel parts.
  // The host refuses a part over MAX_PART_BYTES and an upload of more than
  // MAX_PARTS parts; up to PARALLEL parts are the fastest split.
  const FIRST_READ = 1 << 20;
  const PART = 2 << 20;
  const PARALLEL = 16;
  const MAX_PARTS = 64;
  const MAX_PART_BYTES = 64 << 20;
  const partCount = (size) =>
    Math.min(MAX_PARTS, Math.max(Math.min(PARALLEL, Math.ceil(size / PART)), Math.ceil(size / MAX_PART_BYTES)));
  const CHANGED = "the file changed while it was being read";
  const fileRequest = async (method, filePath, headers, body) => {
    let response;
    try {
      response = await fetchFn(fileUrl, {
        method,
        body,
        cache: "no-store",
        headers: { [config.tokenHeader]: token, [config.pathHeader]: encodeURIComponent(filePath), ...headers },
      });
    } catch (e) {
      throw errorText(e);
    }
    if (!response.ok) throw await response.text();
    return response;
  };
  const readRange = (filePath, offset, length, version) =>
    fileRequest("GET", filePath, {
      "X-Qel-Offset": String(offset),
      "X-Qel-Length": String(length),
      ...(version ? { "X-Qel-File-Version": version } : {}),
    });
  const readWhole = async (filePath) => {
    const first = await readRange(filePath, 0, FIRST_READ);
    const size = Number(first.headers.get("X-Qel-File-Size"));
    const version = first.headers.get("X-Qel-File-Version");
    const head = new Uint8Array(await first.arrayBuffer());
    if (size <= head.length) return head;
    const out = new Uint8Array(size);
    out.set(head, 0);
    const rest = size - head.length;
    const parts = partCount(rest);
    const partSize = Math.ceil(rest / parts);
    await Promise.all(Array.from({ length: parts }, async (_, i) => {
      const offset = head.length + i * partSize;
      const length = Math.min(partSize, size - offset);
      const bytes = new Uint8Array(await (await readRange(filePath, offset, length, version)).arrayBuffer());
      if (bytes.length !== length) throw CHANGED;
      out.set(bytes, offset);
    }));
    return out;
  };
  const checkPath = (filePath) => {
    if (typeof filePath !== "string" || filePath === "") throw "invalid args `filePath`: expected a non-empty string";
  };
  const readFileBytes = async (filePath) => {
    checkPath(filePath);
    if (!fileUrl) return new Uint8Array(await invoke("read_file_bytes", { filePath }));
    try {
      return await readWhole(filePath);
    } catch (e) {
      if (e !== CHANGED) throw e;
      return readWhole(filePath); // one more try, on a file that has settled
    }
  };
  const writeFileBytes = async (filePath, bytes) => {
    checkPath(filePath);
    if (!(bytes instanceof Uint8Array)) throw "invalid args `bytes`: expected a Uint8Array";
    if (!fileUrl) return invoke("write_file_bytes", { filePath, bytes: Array.from(bytes) });
    const size = bytes.length;
    const parts = Math.max(1, partCount(size));
    const partSize = Math.ceil(size / parts);
    const upload = crypto.randomUUID();
    await Promise.all(Array.from({ length: parts }, (_, i) => {
      const offset = i * partSize;
      return fileRequest("PUT", filePath, {
        "X-Qel-Upload-Id": upload,
        "X-Qel-Total-Size": String(size),
        "X-Qel-Part-Count": String(parts),
        "X-Qel-Offset": String(offset),
      }, bytes.subarray(offset, Math.min(size, offset + partSize)));
    }));
    return null;
  };
  Object.defineProperty(window, "__QEL_HOST__", {
    value: Object.freeze({ invoke, readFileBytes, writeFileBytes, companionSecret, localEngineEndpoint, cliBridgeUrl }),
    enumerable: false, configurable: false, writable: false,
  });
})
