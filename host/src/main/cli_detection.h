#pragma once

#include "main/command_outcome.h"

#include <string>

namespace qel::host {

class CommandTable;

// The status record of a tool id for which no executable was found.
Json missing_cli_status(const std::string& id);

// Start-up entry point for the CLI bridge launcher. The bridge script does
// not ship in this build, so there is nothing to launch.
void launch_cli_bridge();

void register_cli_commands(CommandTable& table);

} // namespace qel::host
