#pragma once

#include <string>
#include <string_view>

namespace qel::host {

inline constexpr std::string_view kBridgeHandlerName = "qelHost";
inline constexpr std::string_view kFileTransferPath = "/file";
inline constexpr std::string_view kTokenHeader = "X-Qel-Host-Token";
inline constexpr std::string_view kFilePathHeader = "X-Qel-File-Path";

// The script injected into the application's top-level page before its own
// scripts run. It defines `window.__QEL_HOST__`: `invoke(command, args)`
// (a promise of the JSON result, rejected with the error string) and
// `readFileBytes` / `writeFileBytes`, which move bytes as HTTP bodies through
// `file_url` instead of JSON arrays of numbers (falling back to the JSON
// commands when `file_url` is empty), and `companionSecret`, this launch's
// secret for the local engine and the CLI bridge ("" when there is none).
std::string page_bridge_script(std::string_view token, std::string_view file_url,
                               std::string_view companion_secret = {});

} // namespace qel::host
