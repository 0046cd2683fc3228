#pragma once

#include "main/command_table.h"
#include "main/host_state.h"

namespace qel::host {

// Registers every command that needs no window: platform facts, files,
// pending project files, the local engine, agent CLIs and updates. Dialogs
// and window controls are added by the window that owns them.
// `companion_environment` goes to the local engine the commands start.
void register_host_commands(CommandTable& table, HostState& state,
                            std::vector<std::string> companion_environment = {});

} // namespace qel::host
