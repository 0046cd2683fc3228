#pragma once

#include "main/companion_ports.h"
#include "main/engine_probe.h"
#include "main/json_fwd.h"
#include "main/managed_state.h"
#include "main/process_runner.h"
#include "main/search_path.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace qel::host {

class CommandTable;

// The local engine process the host started most recently, if any.
struct EngineChild {
    ChildProcess process;
};
using ManagedEngine = ManagedState<std::optional<EngineChild>>;

inline constexpr const char* kEngineScriptVariable = "QEL_LOCAL_ENGINE_SCRIPT";
inline constexpr const char* kEngineScriptRelativePath = "scripts/qel-local-engine.mjs";
// The engine the host starts ends by itself once this process is gone, so a
// host that dies without its exit hook leaves no engine holding a stale secret.
inline constexpr const char* kEngineParentPidVariable = "QEL_LOCAL_ENGINE_PARENT_PID";

struct EngineSupervisorConfig {
    EngineAddress address;
    // How long `ensure_running` waits for a fresh engine: rounds of one interval each.
    int wait_rounds = 25;
    std::chrono::milliseconds wait_interval{200};
    // The host executable's folder; the engine script is looked for there and in its parent.
    std::optional<std::filesystem::path> executable_dir = executable_directory();
    // Entries ("NAME=value") added to the engine's inherited environment, such as the companion secret;
    // the engine's port (QEL_LOCAL_ENGINE_PORT) is always the address's.
    std::vector<std::string> child_environment;
    // This launch's secret. When set, a program answering on the port counts as
    // the engine only once it proves the secret; otherwise it is reported as a
    // foreign program holding the port. Without one nothing can be proved.
    std::string secret;
};

// The supervisor's settings for the engine of this launch: its port and environment.
EngineSupervisorConfig engine_config_for(const CompanionLaunch& companions);

// The engine script: the QEL_LOCAL_ENGINE_SCRIPT value, then beside the
// executable, then in its parent; the first regular file wins. The working
// directory is never searched, so a folder the host was started in cannot
// supply code for it to run.
std::optional<std::string> find_engine_script(const std::optional<std::string>& variable,
                                              const std::optional<std::filesystem::path>& executable_dir);

// Finds, starts, reports and stops the local engine. Copies share the one
// `ManagedEngine`, whose lock is held only while checking and spawning.
class EngineSupervisor {
  public:
    explicit EngineSupervisor(ManagedEngine& engine, EngineSupervisorConfig config = {})
        : engine_(&engine), config_(std::move(config)) {}

    // The engine status record; never fails. Mode "reused" for an engine that
    // proved the secret, "foreign" for another program on the port, "stopped".
    Json status() const;
    // The status once serving, else a start and up to `wait_rounds` polls; or the start-failure record.
    Json ensure_running() const;
    // Stops the host's own child, then reports; an engine started by others is untouched.
    Json stop() const;

    // Starts the engine when nothing serves, without waiting or reporting.
    void start_in_background() const;
    // Kills and reaps the child the host started, if any.
    void stop_child() const;

  private:
    Json stopped_status() const;
    Json foreign_status() const;
    Json start_failure(const std::string& error) const;
    void start_engine(const std::string& node, const std::string& script) const;

    ManagedEngine* engine_;
    EngineSupervisorConfig config_;
};

// Start-up entry point: make sure the local engine runs, without waiting.
void start_engine_in_background(ManagedEngine& engine, EngineSupervisorConfig config);

// Exit hook: stops the engine child the host started, if any.
void stop_managed_engine(ManagedEngine& engine);

void register_local_engine_commands(CommandTable& table, ManagedEngine& engine,
                                    EngineSupervisorConfig config = {});

} // namespace qel::host
