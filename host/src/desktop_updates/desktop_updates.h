#pragma once

#include "main/json_fwd.h"
#include "main/managed_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel::host {

class CommandTable;

// The update a release manifest announced, with its verified bytes once
// downloaded.
struct DownloadedUpdate {
    std::string version;
    std::string url;
    std::string signature;
    std::vector<std::uint8_t> bytes;
};

enum class UpdatePhase { Idle, Available, Downloaded, Installing };

struct DesktopUpdateState {
    UpdatePhase phase = UpdatePhase::Idle;
    DownloadedUpdate downloaded; // meaningful only in the Downloaded phase
};

using DesktopUpdates = ManagedState<DesktopUpdateState>;

const char* update_phase_name(UpdatePhase phase);

// `desktop_update_status`: the phase's name, or the lock's poison text.
CommandOutcome desktop_update_status(DesktopUpdates& updates);

// `install_desktop_update`: refuses unless an update has been downloaded.
// Installing itself arrives with the updater facility.
CommandOutcome install_desktop_update(DesktopUpdates& updates);

// Start-up entry point for the background update loop. Checking is not
// configured in this build, so the state stays idle.
void start_update_loop(DesktopUpdates& updates);

void register_desktop_update_commands(CommandTable& table, DesktopUpdates& updates);

} // namespace qel::host
