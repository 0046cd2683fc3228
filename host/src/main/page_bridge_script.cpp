#include "main/page_bridge_script.h"

#include "main/app_config.h"

namespace qel::host {

namespace {

constexpr std::string_view kTemplate = R"JS((() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[@HANDLER@];
  if (!handler || window.top !== window) return;
  const token = @TOKEN@;
  const fileUrl = @FILE_URL@;
  const fetchFn = window.fetch.bind(window);
  const errorText = (e) => (typeof e === "string" ? e : e && typeof e.message === "string" ? e.message : String(e));
  const invoke = (command, args) =>
    handler
      .postMessage(JSON.stringify({ token, command: String(command), args: args === undefined ? {} : args }))
      .then((json) => JSON.parse(json), (e) => { throw errorText(e); });
  const fileRequest = async (method, filePath, body) => {
    if (typeof filePath !== "string") throw "invalid args `filePath`: expected a string";
    let response;
    try {
      response = await fetchFn(fileUrl, {
        method,
        body,
        cache: "no-store",
        headers: { @TOKEN_HEADER@: token, @PATH_HEADER@: encodeURIComponent(filePath) },
      });
    } catch (e) {
      throw errorText(e);
    }
    if (!response.ok) throw await response.text();
    return response;
  };
  const readFileBytes = async (filePath) =>
    new Uint8Array(await (await fileRequest("GET", filePath)).arrayBuffer());
  const writeFileBytes = async (filePath, bytes) => {
    if (!(bytes instanceof Uint8Array)) throw "invalid args `bytes`: expected a Uint8Array";
    await fileRequest("PUT", filePath, bytes);
    return null;
  };
  Object.defineProperty(window, "__QEL_HOST__", {
    value: Object.freeze({ invoke, readFileBytes, writeFileBytes }),
    enumerable: false, configurable: false, writable: false,
  });
})();
)JS";

std::string js_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

} // namespace

std::string page_bridge_script(std::string_view token) {
    std::string script(kTemplate);
    replace_all(script, "@HANDLER@", js_string(kBridgeHandlerName));
    replace_all(script, "@TOKEN@", js_string(token));
    replace_all(script, "@FILE_URL@", js_string(std::string(config::kOrigin) + std::string(kFileTransferPath)));
    replace_all(script, "@TOKEN_HEADER@", js_string(kTokenHeader));
    replace_all(script, "@PATH_HEADER@", js_string(kFilePathHeader));
    return script;
}

} // namespace qel::host
