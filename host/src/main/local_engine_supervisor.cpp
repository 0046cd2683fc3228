#include "main/local_engine_supervisor.h"

#include "main/command_table.h"

#include <csignal>
#include <sys/wait.h>

namespace qel::host {

Json stopped_engine_status() {
    return Json{
        {"serving", false},      {"mode", "stopped"},       {"endpoint", kLocalEngineEndpoint},
        {"health", nullptr},     {"capabilities", nullptr}, {"runtimes", nullptr},
        {"modelsRoot", nullptr}, {"models", Json::array()},
    };
}

void start_engine_in_background(ManagedEngine&) {}

void stop_managed_engine(ManagedEngine& engine) {
    auto child =
        engine.with_lock([](std::optional<EngineChild>& c) { return std::exchange(c, std::nullopt); });
    if (child && *child) {
        ::kill((*child)->pid, SIGKILL);
        ::waitpid((*child)->pid, nullptr, 0);
    }
}

void register_local_engine_commands(CommandTable& table, ManagedEngine& engine) {
    table.add_sync("local_engine_status", {},
                   [](const Json&) { return CommandOutcome::success(stopped_engine_status()); });
    table.add_sync("local_engine_ensure_running", {}, [](const Json&) {
        // The engine script does not ship in this build, so there is nothing to start.
        return CommandOutcome::success(Json{{"serving", false},
                                            {"error", "local engine script not found"},
                                            {"endpoint", kLocalEngineEndpoint},
                                            {"models", Json::array()}});
    });
    table.add_sync("local_engine_stop", {}, [&engine](const Json&) {
        stop_managed_engine(engine);
        return CommandOutcome::success(stopped_engine_status());
    });
}

} // namespace qel::host
