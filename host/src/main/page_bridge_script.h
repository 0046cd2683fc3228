#pragma once

#include <string>
#include <string_view>

namespace qel::host {

inline constexpr std::string_view kBridgeHandlerName = "qelHost";
inline constexpr std::string_view kFileTransferPath = "/file";
inline constexpr std::string_view kTokenHeader = "X-Qel-Host-Token";
inline constexpr std::string_view kFilePathHeader = "X-Qel-File-Path";

// What the page learns about this launch's companion services: the secret
// its clients prove ("" for none) and where the services listen.
struct PageCompanions {
    std::string secret;
    std::string local_engine_endpoint;
    std::string cli_bridge_url;
};

// This launch's values for the page's side of the bridge.
struct PageBridgeConfig {
    std::string token;
    // The fast path for file bytes; "" sends them through the JSON commands.
    std::string file_url;
    PageCompanions companions;
};

// The script injected into the application's top-level page before its own
// scripts run (`page_bridge_script.js`, embedded at build time, called with
// `config` as a JSON object). It defines `window.__QEL_HOST__`:
// `invoke(command, args)` (a promise of the JSON result, rejected with the
// error string), `readFileBytes` / `writeFileBytes`, which move bytes as HTTP
// bodies through `file_url`, and `companionSecret`, `localEngineEndpoint` and
// `cliBridgeUrl`, which tell the page's clients where the companion services
// of this launch listen and how to prove themselves to them.
std::string page_bridge_script(const PageBridgeConfig& config);

} // namespace qel::host
