/*
 * Reports, starts and stops the local engine process for the command handlers and for the start-up
 * and exit hooks. `status` probes /health on the configured address; when a secret is configured,
 * the answerer must prove it or is reported as foreign. The capabilities and models probes then
 * fill the rest of the record. `ensure_running` and `start_in_background` look up node and the
 * engine script and hand them to `start_engine`, which spawns under the `ManagedEngine` lock and
 * records the child there. `stop_child` later takes the child out of that record and ends it. The
 * three registered commands each capture a copy of one supervisor, so they share that record.
 */
#include "main/local_engine_supervisor.h"

#include "main/command_outcome.h"
#include "main/command_table.h"
#include "main/companion_secret.h"

#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace qel::host {

namespace {

// Gives body's `key` member only when body is an object that has it, else the fallback. A failed
// probe (nullopt), an array body or a string body all fall back, so a "[1]" capabilities body
// yields null for both capabilities and runtimes.
Json member_or(const std::optional<Json>& body, const char* key, Json fallback) {
    if (body && body->is_object()) {
        auto it = body->find(key);
        if (it != body->end())
            return *it;
    }
    return fallback;
}

// An unset variable gives nullopt; a set but empty one gives an empty string, which
// `find_engine_script` skips.
std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace

EngineSupervisorConfig engine_config_for(const CompanionLaunch& companions) {
    EngineSupervisorConfig config;
    config.address.port = companions.ports.engine;
    config.child_environment = companions.environment;
    // The secret is the value of its entry ("QEL_COMPANION_SECRET=<secret>").
    const std::string_view name = kCompanionSecretVariable;
    // Requiring '=' right after the name keeps a longer variable sharing the prefix, such as the
    // secret's "_FD" companion, from matching. If the name appears twice, the last entry wins.
    for (const std::string& entry : companions.environment) {
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            config.secret = entry.substr(name.size() + 1);
    }
    return config;
}

std::optional<std::string> find_engine_script(const std::optional<std::string>& variable,
                                              const std::optional<std::filesystem::path>& executable_dir) {
    // Candidates are tried in order. A path that is a folder or names nothing falls through to the
    // next one rather than ending the search.
    std::vector<std::filesystem::path> candidates;
    if (variable && !variable->empty())
        candidates.emplace_back(*variable);
    if (executable_dir) {
        candidates.push_back(*executable_dir / kEngineScriptRelativePath);
        candidates.push_back(executable_dir->parent_path() / kEngineScriptRelativePath);
    }
    for (const auto& candidate : candidates) {
        if (names_regular_file(candidate))
            return candidate.string();
    }
    return std::nullopt;
}

Json EngineSupervisor::stopped_status() const {
    // Carries the same keys as the serving record, with nulls and an empty models array, so a
    // reader sees one shape whether or not an engine answers.
    return Json{
        {"serving", false},      {"mode", "stopped"},       {"endpoint", config_.address.endpoint()},
        {"health", nullptr},     {"capabilities", nullptr}, {"runtimes", nullptr},
        {"modelsRoot", nullptr}, {"models", Json::array()},
    };
}

Json EngineSupervisor::foreign_status() const {
    Json status = stopped_status();
    status["mode"] = "foreign";
    status["error"] =
        "Another program holds " + config_.address.host + ":" + std::to_string(config_.address.port) +
        ": it answers there but cannot prove this launch's secret, so it is not used as the local "
        "engine. Quit that program or give the engine another port (" +
        kEnginePortVariable + ").";
    return status;
}

Json EngineSupervisor::start_failure(const std::string& error) const {
    // Unlike the other records it has no mode, health or capabilities members, only these four.
    return Json{{"serving", false},
                {"error", error},
                {"endpoint", config_.address.endpoint()},
                {"models", Json::array()}};
}

Json EngineSupervisor::status() const {
    // With no /health answer nothing else is probed. The secret proof runs only when a secret is
    // configured. Failing capabilities or models probes leave serving true and only null or empty
    // their members.
    std::optional<Json> health = probe_engine(config_.address, "/health");
    if (!health)
        return stopped_status();
    if (!config_.secret.empty() && !engine_proves_secret(config_.address, config_.secret))
        return foreign_status();
    std::optional<Json> capabilities = probe_engine(config_.address, "/capabilities/models");
    std::optional<Json> models = probe_engine(config_.address, "/models");
    return Json{
        {"serving", true},
        {"mode", "reused"},
        {"endpoint", config_.address.endpoint()},
        {"health", *health},
        {"capabilities", member_or(capabilities, "capabilities", nullptr)},
        {"runtimes", member_or(capabilities, "runtimes", nullptr)},
        {"modelsRoot", member_or(models, "modelsRoot", nullptr)},
        {"models", member_or(models, "models", Json::array())},
    };
}

void EngineSupervisor::start_engine(const std::string& node, const std::string& script) const {
    // The lambda's bool result is discarded here. A failed spawn leaves any exited child recorded,
    // and the next call replaces it.
    engine_->with_lock([&](std::optional<EngineChild>& child) {
        // A live child (or one whose state cannot be read) is left to come up on its own.
        if (child && child->process.running() != false)
            return false;
        SpawnOptions options;
        options.environment_overrides = config_.child_environment;
        options.environment_overrides.push_back(
            environment_entry(kEngineParentPidVariable, std::to_string(::getpid())));
        // The engine listens where this supervisor probes, whatever the host inherited.
        options.environment_overrides.push_back(
            environment_entry(kEnginePortVariable, std::to_string(config_.address.port)));
        // Per the tests, the engine then finds the secret by reading descriptor 3 and sees
        // QEL_COMPANION_SECRET empty.
        hand_secret_through_pipe(options);
        auto spawned = ChildProcess::spawn({node, script}, options);
        if (!spawned)
            return false;
        child = EngineChild{std::move(spawned.value())};
        return true;
    });
}

Json EngineSupervisor::ensure_running() const {
    // The default wait is 25 rounds of 200 ms, about 5 s. Each round sleeps before polling, so the
    // first poll comes one interval after the spawn. It waits the full rounds even when the spawn
    // failed, then returns a plain status record with no error member.
    Json current = status();
    // A foreign program keeps the port: an engine started now could not listen there.
    if (current["serving"] == true || current["mode"] == "foreign")
        return current;
    const auto dirs = search_directories();
    auto node = find_executable("node", dirs);
    if (!node)
        return start_failure("node binary not found");
    auto script = find_engine_script(environment_value(kEngineScriptVariable), config_.executable_dir);
    if (!script)
        return start_failure("local engine script not found");
    start_engine(*node, *script);
    for (int round = 0; round < config_.wait_rounds; ++round) {
        std::this_thread::sleep_for(config_.wait_interval);
        current = status();
        if (current["serving"] == true)
            return current;
    }
    return status();
}

void EngineSupervisor::start_in_background() const {
    // Only /health is probed, with no secret check, so a foreign program on the port also prevents
    // a start. A missing node or script ends it silently.
    if (probe_engine(config_.address, "/health"))
        return;
    auto node = find_executable("node", search_directories());
    auto script = find_engine_script(environment_value(kEngineScriptVariable), config_.executable_dir);
    if (node && script)
        start_engine(*node, *script);
}

void EngineSupervisor::stop_child() const {
    // The child is taken out under the lock, and the kill and reap run after the lock is released,
    // so waiting for the process does not hold other users of the record.
    auto child = engine_->with_lock(
        [](std::optional<EngineChild>& current) { return std::exchange(current, std::nullopt); });
    if (child && *child)
        (*child)->process.kill_and_reap();
}

Json EngineSupervisor::stop() const {
    // After our child is gone, status shows whatever still answers, so an engine started by others
    // is still reported as "reused".
    stop_child();
    return status();
}

void start_engine_in_background(ManagedEngine& engine, EngineSupervisorConfig config) {
    EngineSupervisor(engine, std::move(config)).start_in_background();
}

void stop_managed_engine(ManagedEngine& engine) {
    // Only the `ManagedEngine` matters to `stop_child`, so the default config is enough.
    EngineSupervisor(engine).stop_child();
}

void register_local_engine_commands(CommandTable& table, ManagedEngine& engine,
                                    EngineSupervisorConfig config) {
    // Each lambda copies the supervisor, which keeps a pointer to `engine`, so the engine record
    // must outlive the table. Arguments are ignored, and every outcome is a success; failures
    // travel inside the record.
    const EngineSupervisor supervisor(engine, std::move(config));
    table.add_sync("local_engine_status", {},
                   [supervisor](const Json&) { return CommandOutcome::success(supervisor.status()); });
    table.add_sync("local_engine_ensure_running", {}, [supervisor](const Json&) {
        return CommandOutcome::success(supervisor.ensure_running());
    });
    table.add_sync("local_engine_stop", {},
                   [supervisor](const Json&) { return CommandOutcome::success(supervisor.stop()); });
}

} // namespace qel::host
