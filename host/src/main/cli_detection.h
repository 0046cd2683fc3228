#pragma once

#include "main/command_outcome.h"
#include "main/process_runner.h"
#include "main/result.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qel::host {

class CommandTable;

inline constexpr const char* kCliBridgeRelativePath = "mcp/cli-bridge.mjs";
inline constexpr const char* kCliBridgeParentPidVariable = "QEL_CLI_BRIDGE_PARENT_PID";

struct CliDetectionConfig {
    // A tool that does not answer "--version" in time is killed and has no version.
    std::chrono::milliseconds version_timeout{5000};
};

// Nullopt for a known tool id or executable name ("codex", "agy", "dsh", ...),
// otherwise the error text: the id names the executable that is run, so only
// the known names are accepted.
std::optional<std::string> check_cli_id(const std::string& id);

// The CLI status record of one known id: the executable found in the search
// directories and its "--version" first line.
Json detect_cli(const std::string& id, const CliDetectionConfig& config = {});

// `ok` and `results`, keyed by the six tool ids in their reporting order.
Json check_all_clis(const CliDetectionConfig& config = {});

// The first line of "--version" output: lossy UTF-8, trimmed; nullopt when empty.
std::optional<std::string> version_line(const std::string& output);

// "mcp/cli-bridge.mjs" beside the executable or in its parent, if it is a regular file.
std::optional<std::string> find_cli_bridge_script(const std::optional<std::filesystem::path>& executable_dir);

// Starts `node script` with PATH set to the search directories, the host's
// process id in QEL_CLI_BRIDGE_PARENT_PID and the entries of `environment`
// (the companion secret); standard input and output go to the null device,
// standard error is the host's.
Result<ChildProcess> start_cli_bridge(const std::string& node, const std::string& script,
                                      const std::vector<std::string>& search_dirs,
                                      const std::vector<std::string>& environment = {});

// Start-up entry point: starts the bridge on a detached thread when its script
// and `node` are found; silent otherwise, except for a failed process start.
void launch_cli_bridge(std::vector<std::string> environment = {});

void register_cli_commands(CommandTable& table, CliDetectionConfig config = {});

} // namespace qel::host
