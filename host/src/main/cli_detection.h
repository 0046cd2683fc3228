#pragma once

#include "main/companion_ports.h"
#include "main/json_fwd.h"
#include "main/process_runner.h"
#include "main/result.h"
#include "main/search_path.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::host {

class CommandTable;

inline constexpr const char* kCliBridgeRelativePath = "mcp/cli-bridge.mjs";
inline constexpr const char* kCliBridgeParentPidVariable = "QEL_CLI_BRIDGE_PARENT_PID";

// An agent tool id and the executables that stand for it, tried in order.
struct KnownCli {
    std::string id;
    std::vector<std::string> executables;
};

// The agent CLI table (`mcp/agent_clis.json`, which the CLI bridge reads
// too): a JSON array of {"id", "executables"} in reporting order. Every id and
// executable must be a plain command name (a lower case letter or digit, then
// also "-", "_" and "."; 64 at most), since executables are looked up by name
// and run; ids are unique.
Result<std::vector<KnownCli>> parse_cli_table(std::string_view json);

// The table embedded at build time; empty (with a message) if it is damaged.
const std::vector<KnownCli>& known_clis();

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

// `ok` and `results`, keyed by the tool ids in the table's order.
Json check_all_clis(const CliDetectionConfig& config = {});

// The first line of "--version" output: lossy UTF-8, trimmed; nullopt when empty.
std::optional<std::string> version_line(const std::string& output);

// "mcp/cli-bridge.mjs" beside the executable or in its parent, if it is a regular file.
std::optional<std::string> find_cli_bridge_script(const std::optional<std::filesystem::path>& executable_dir);

// Starts `node script` with PATH set to the search directories, the host's
// process id in QEL_CLI_BRIDGE_PARENT_PID, `port` in QEL_CLI_BRIDGE_PORT and
// the entries of `environment` (the companion secret); standard input and
// output go to the null device, standard error is the host's.
Result<ChildProcess> start_cli_bridge(const std::string& node, const std::string& script,
                                      const std::vector<std::string>& search_dirs, std::uint16_t port,
                                      const std::vector<std::string>& environment = {});

// Start-up entry point: starts the bridge on `port` on a detached thread when
// its script (looked for from `executable_dir`) and `node` are found; silent
// otherwise, except for a failed process start.
void launch_cli_bridge(std::uint16_t port, std::vector<std::string> environment = {},
                       const std::optional<std::filesystem::path>& executable_dir = executable_directory());

void register_cli_commands(CommandTable& table, CliDetectionConfig config = {});

} // namespace qel::host
