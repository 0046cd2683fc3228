#pragma once

#include <string>
#include <string_view>

namespace qel::host {

inline constexpr std::string_view kBridgeHandlerName = "qelHost";
inline constexpr std::string_view kFileTransferPath = "/__host/file";
inline constexpr std::string_view kTokenHeader = "X-Qel-Host-Token";
inline constexpr std::string_view kFilePathHeader = "X-Qel-File-Path";

// The script injected into the application's top-level page before its own
// scripts run. It defines `window.__QEL_HOST__`: `invoke(command, args)`
// (a promise of the JSON result, rejected with the error string) and the
// binary file path `readFileBytes` / `writeFileBytes`, which move bytes as
// request and response bodies instead of JSON arrays of numbers.
std::string page_bridge_script(std::string_view token);

} // namespace qel::host
