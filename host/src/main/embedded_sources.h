#pragma once

#include <string_view>

namespace qel::host {

// Source files the host carries as text from build time, so each has one
// copy in the repository that its other readers share.

// host/src/main/page_bridge_script.js.
std::string_view embedded_page_bridge_script();

// mcp/agent_clis.json, which the CLI bridge reads at run time.
std::string_view embedded_agent_cli_table();

} // namespace qel::host
