#include "main/cli_detection.h"

#include "main/command_table.h"

namespace qel::host {

namespace {

// The order in which `cli_check_all` reports the known tools.
constexpr const char* kKnownCliIds[] = {"codex",  "claude", "antigravity", "deepseek-harness",
                                        "gemini", "kimi"};

} // namespace

Json missing_cli_status(const std::string& id) {
    return Json{
        {"id", id},           {"status", "not_installed"}, {"installed", false}, {"authenticated", false},
        {"ready", false},     {"available", false},        {"binPath", nullptr}, {"path", nullptr},
        {"version", nullptr},
    };
}

void launch_cli_bridge() {}

void register_cli_commands(CommandTable& table) {
    table.add_sync("cli_check_all", {}, [](const Json&) {
        Json results = Json::object();
        for (const char* id : kKnownCliIds)
            results[id] = missing_cli_status(id);
        return CommandOutcome::success(Json{{"ok", true}, {"results", results}});
    });
    table.add_sync("cli_check_status", {{"cliId", ArgKind::String}}, [](const Json& args) {
        Json record = missing_cli_status(args.at("cliId").get<std::string>());
        record["ok"] = true;
        return CommandOutcome::success(record);
    });
}

} // namespace qel::host
