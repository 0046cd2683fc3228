#pragma once

#include "main/command_outcome.h"
#include "main/managed_state.h"

#include <optional>
#include <sys/types.h>

namespace qel::host {

class CommandTable;

// The local engine process the host started most recently, if any.
struct EngineChild {
    pid_t pid = -1;
};
using ManagedEngine = ManagedState<std::optional<EngineChild>>;

inline constexpr const char* kLocalEngineEndpoint = "http://127.0.0.1:1234";

// The status record of an engine that is not serving.
Json stopped_engine_status();

// Start-up entry point: make sure the local engine runs, without waiting.
// Starting the engine arrives with the engine supervisor; nothing runs yet.
void start_engine_in_background(ManagedEngine& engine);

// Exit hook: stops the engine child the host started, if any.
void stop_managed_engine(ManagedEngine& engine);

void register_local_engine_commands(CommandTable& table, ManagedEngine& engine);

} // namespace qel::host
