/*
 * Detects the agent command-line tools listed in an embedded JSON table and starts the script that
 * bridges them. The table is parsed once into known_clis, and check_cli_id accepts only names from
 * it. detect_cli searches the search directories for a tool's executables and runs the one found
 * with --version, and the two commands registered on the CommandTable return those records.
 * launch_cli_bridge locates the bridge script near the executable and runs it under node on a
 * detached thread.
 */
#include "main/cli_detection.h"

#include "main/command_outcome.h"
#include "main/command_table.h"
#include "main/companion_secret.h"
#include "main/embedded_sources.h"
#include "main/search_path.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>

namespace qel::host {

namespace {

// A plain command name: no path, no option, nothing a shell would read
// (lower case letters and digits, then also "-", "_" and "."; 64 at most).
bool plain_name(const std::string& name) {
    // The first character must be a lower-case letter or digit, which rules out a leading '-', '.'
    // or '_': "-rf" and ".a" fail, "a-1" passes.
    auto lower_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (name.empty() || name.size() > 64 || !lower_or_digit(name[0]))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [&](char c) { return lower_or_digit(c) || c == '-' || c == '_' || c == '.'; });
}

// An id names its own executables; an executable name names only itself.
std::vector<std::string> executables_for(const std::string& id) {
    // Falls back to the id itself, so an executable name such as agy is looked up alone and never
    // under its tool's other names.
    for (const auto& cli : known_clis()) {
        if (id == cli.id)
            return cli.executables;
    }
    return {id};
}

Json cli_record(const std::string& id, const std::optional<std::string>& bin_path,
                const std::optional<std::string>& version) {
    // installed, authenticated, ready and available all equal whether an executable was found, and
    // binPath and path carry the same value.
    const bool installed = bin_path.has_value();
    Json path = bin_path ? Json(*bin_path) : Json(nullptr);
    return Json{
        {"id", id},
        {"status", installed ? "ready" : "not_installed"},
        {"installed", installed},
        {"authenticated", installed},
        {"ready", installed},
        {"available", installed},
        {"binPath", path},
        {"path", path},
        {"version", version ? Json(*version) : Json(nullptr)},
    };
}

} // namespace

Result<std::vector<KnownCli>> parse_cli_table(std::string_view json) {
    using Table = Result<std::vector<KnownCli>>;
    // Parsing with exceptions turned off yields a discarded value on malformed text instead of
    // throwing.
    const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array())
        return Table::failure("the agent CLI table is not a JSON array");
    std::vector<KnownCli> clis;
    for (const auto& entry : parsed) {
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string() ||
            !entry.contains("executables") || !entry["executables"].is_array() ||
            entry["executables"].empty())
            return Table::failure("each agent CLI needs an id and a list of executables");
        KnownCli cli{entry["id"].get<std::string>(), {}};
        if (!plain_name(cli.id))
            return Table::failure("agent CLI id `" + cli.id + "` is not a plain name");
        // Each entry is compared against every earlier one, so a repeated id fails at its second
        // occurrence.
        for (const auto& cli_seen : clis) {
            if (cli_seen.id == cli.id)
                return Table::failure("agent CLI id `" + cli.id + "` appears twice");
        }
        for (const auto& executable : entry["executables"]) {
            if (!executable.is_string() || !plain_name(executable.get<std::string>()))
                return Table::failure("an executable of `" + cli.id + "` is not a plain name");
            cli.executables.push_back(executable.get<std::string>());
        }
        clis.push_back(std::move(cli));
    }
    return Table::success(std::move(clis));
}

const std::vector<KnownCli>& known_clis() {
    // A function-local static is initialised once, thread-safely; a damaged table is reported on
    // stderr once and leaves every id unknown.
    static const std::vector<KnownCli> clis = [] {
        auto table = parse_cli_table(embedded_agent_cli_table());
        if (!table) {
            std::fprintf(stderr, "QEL Dozaze: %s; no agent CLI is detected\n", table.error().c_str());
            return std::vector<KnownCli>{};
        }
        return std::move(table.value());
    }();
    return clis;
}

std::optional<std::string> check_cli_id(const std::string& id) {
    for (const auto& cli : known_clis()) {
        if (id == cli.id)
            return std::nullopt;
        for (const auto& executable : cli.executables) {
            if (id == executable)
                return std::nullopt;
        }
    }
    std::string ids;
    std::string other_names;
    // The message lists every id, then the executable names that are not also ids; for "sh" that
    // tail is agy, dsh.
    for (const auto& cli : known_clis()) {
        ids += (ids.empty() ? "" : ", ") + cli.id;
        for (const auto& executable : cli.executables) {
            if (std::none_of(known_clis().begin(), known_clis().end(),
                             [&](const KnownCli& other) { return other.id == executable; }))
                other_names += (other_names.empty() ? "" : ", ") + executable;
        }
    }
    std::string message = "unknown CLI id `" + id + "`: expected one of " + ids;
    if (!other_names.empty())
        message += " (or the executable names " + other_names + ")";
    return message;
}

std::optional<std::string> version_line(const std::string& output) {
    std::unique_ptr<gchar, decltype(&g_free)> valid(
        g_utf8_make_valid(output.data(), static_cast<gssize>(output.size())), &g_free);
    std::string text(valid.get());
    // npos keeps text without a newline whole; a '\r' before the '\n' is removed by the trim
    // below.
    text = text.substr(0, text.find('\n'));
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    std::size_t first = text.find_first_not_of(kSpace);
    // A blank first line gives nullopt even when later lines have text, e.g. "  \nv4\n".
    if (first == std::string::npos)
        return std::nullopt;
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

Json detect_cli(const std::string& id, const CliDetectionConfig& config) {
    const auto dirs = search_directories();
    std::optional<std::string> found;
    // Executables form the outer loop, so an earlier executable in a later directory beats a later
    // one in an earlier directory.
    for (const auto& executable : executables_for(id)) {
        found = find_executable(executable, dirs);
        if (found)
            break;
    }
    if (!found)
        return cli_record(id, std::nullopt, std::nullopt);
    std::optional<std::string> version;
    auto run = run_captured({*found, "--version"}, config.version_timeout);
    // Only a zero exit counts and only stdout is read; a failed run, a timeout or a nonzero exit
    // leaves the tool installed without a version.
    if (run && run.value().exit_code == 0)
        version = version_line(run.value().stdout_text);
    return cli_record(id, found, version);
}

Json check_all_clis(const CliDetectionConfig& config) {
    Json results = Json::object();
    for (const auto& cli : known_clis())
        results[cli.id] = detect_cli(cli.id, config);
    return Json{{"ok", true}, {"results", results}};
}

std::optional<std::string>
find_cli_bridge_script(const std::optional<std::filesystem::path>& executable_dir) {
    if (!executable_dir)
        return std::nullopt;
    // The executable's own folder is tried before its parent; nothing higher is searched.
    for (const auto& dir : {*executable_dir, executable_dir->parent_path()}) {
        std::filesystem::path candidate = dir / kCliBridgeRelativePath;
        if (names_regular_file(candidate))
            return candidate.string();
    }
    return std::nullopt;
}

Result<ChildProcess> start_cli_bridge(const std::string& node, const std::string& script,
                                      const std::vector<std::string>& search_dirs, std::uint16_t port,
                                      const std::vector<std::string>& environment) {
    SpawnOptions options;
    // The tests show the port set here wins over a value the host inherited.
    options.environment_overrides = environment;
    options.environment_overrides.push_back(environment_entry(kCliBridgePortVariable, std::to_string(port)));
    options.stdout_to = ChildStream::Null;
    options.stderr_to = ChildStream::Inherit;
    // When the directories cannot be joined into one PATH, e.g. one contains ':', the child keeps
    // the host's PATH.
    if (auto path = join_search_path(search_dirs))
        options.environment_overrides.push_back(environment_entry("PATH", *path));
    options.environment_overrides.push_back(
        environment_entry(kCliBridgeParentPidVariable, std::to_string(::getpid())));
    // Runs on the finished options; per the tests, the secret then reaches the child on descriptor
    // 3 and not in its environment.
    hand_secret_through_pipe(options);
    return ChildProcess::spawn({node, script}, options);
}

void launch_cli_bridge(std::uint16_t port, std::vector<std::string> environment,
                       const std::optional<std::filesystem::path>& executable_dir) {
    auto script = find_cli_bridge_script(executable_dir);
    if (!script)
        return;
    // The lambda owns copies of the script, port and environment, since the thread outlives this
    // call.
    std::thread([script = *script, port, environment = std::move(environment)] {
        const auto dirs = search_directories();
        auto node = find_executable("node", dirs);
        if (!node)
            return;
        auto bridge = start_cli_bridge(*node, script, dirs, port, environment);
        if (!bridge) {
            std::fprintf(stderr, "QEL MCP bridge could not start: %s\n", bridge.error().c_str());
            return;
        }
        // The bridge ends by itself once the host is gone; waiting here only
        // collects its exit status so it does not linger as a zombie before then.
        bridge.value().wait();
    }).detach();
}

void register_cli_commands(CommandTable& table, CliDetectionConfig config) {
    table.add_sync("cli_check_all", {},
                   [config](const Json&) { return CommandOutcome::success(check_all_clis(config)); });
    table.add_sync("cli_check_status", {{"cliId", ArgKind::String}}, [config](const Json& args) {
        const std::string id = args.at("cliId").get<std::string>();
        // The id is checked against the table before anything runs, since detect_cli would
        // otherwise look up any name it is given.
        if (auto problem = check_cli_id(id))
            return CommandOutcome::failure(*problem);
        Json record = detect_cli(id, config);
        // ok is added beside the nine record fields, making ten keys.
        record["ok"] = true;
        return CommandOutcome::success(record);
    });
}

} // namespace qel::host
