/*
 * Answers the two desktop-update commands from the shared update state by reading its phase under
 * the state's lock. Each lambda copies out only what the command needs, and the outcome is built
 * after the lock is released; an empty result from with_lock is answered with the state's poison
 * text. Registration captures `updates` by reference, so that object must outlive the command
 * table.
 */
#include "desktop_updates/desktop_updates.h"

#include "main/command_outcome.h"
#include "main/command_table.h"

namespace qel::host {

const char* update_phase_name(UpdatePhase phase) {
    switch (phase) {
    case UpdatePhase::Idle:
        return "idle";
    case UpdatePhase::Available:
        return "available";
    case UpdatePhase::Downloaded:
        return "downloaded";
    case UpdatePhase::Installing:
        return "installing";
    }
    // Reached only for a value outside the four named phases, which is then reported as idle.
    return "idle";
}

CommandOutcome desktop_update_status(DesktopUpdates& updates) {
    auto name =
        updates.with_lock([](DesktopUpdateState& s) { return std::string(update_phase_name(s.phase)); });
    if (!name)
        return CommandOutcome::failure(updates.poison_error());
    return CommandOutcome::success(*name);
}

CommandOutcome install_desktop_update(DesktopUpdates& updates) {
    auto downloaded =
        updates.with_lock([](DesktopUpdateState& s) { return s.phase == UpdatePhase::Downloaded; });
    if (!downloaded)
        return CommandOutcome::failure(updates.poison_error());
    // Every path through this function returns a failure; only the message tells whether an update
    // was downloaded.
    if (!*downloaded)
        return CommandOutcome::failure("The desktop update has not finished downloading");
    // No installer is wired into this build yet; the downloaded update stays
    // in place so nothing is lost.
    return CommandOutcome::failure("The desktop updater is not available in this build");
}

void start_update_loop(DesktopUpdates&) {}

void register_desktop_update_commands(CommandTable& table, DesktopUpdates& updates) {
    table.add_sync("desktop_update_status", {},
                   [&updates](const Json&) { return desktop_update_status(updates); });
    // Registered as asynchronous, but the reply is sent before the handler returns.
    table.add_async("install_desktop_update", {}, [&updates](const Json&, CommandTable::Reply reply) {
        reply(install_desktop_update(updates));
    });
}

} // namespace qel::host
