#pragma once

#include "main/command_table.h"
#include "main/companion_ports.h"
#include "main/host_state.h"

namespace qel::host {

// Registers every command that needs no window: platform facts, files,
// pending project files, the local engine, agent CLIs and updates. Dialogs
// and window controls are added by the window that owns them.
// `companions` says where the local engine listens and what it is started with.
void register_host_commands(CommandTable& table, HostState& state, const CompanionLaunch& companions);

} // namespace qel::host
