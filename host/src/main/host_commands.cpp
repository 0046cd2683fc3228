/*
 * Registers the host's windowless commands in a command table. File commands all pass through
 * on_granted_path, which checks the call's filePath against the path grants and hands only the
 * resolved path to the read or write; a refusal answers the check's error and touches nothing.
 * Writes go through write_file_atomically, whose optional error becomes a failure and whose
 * absence becomes a null success. Other groups are registered by their own functions from the
 * shared HostState, so the table's handlers hold references into that state and the grants.
 */
#include "main/host_commands.h"

#include "main/app_config.h"
#include "main/cli_detection.h"
#include "main/command_outcome.h"
#include "main/file_access.h"
#include "main/hardware_info.h"

namespace qel::host {

namespace {

CommandOutcome from_write_error(const std::optional<std::string>& error) {
    // An empty optional means the write succeeded, answered as null.
    return error ? CommandOutcome::failure(*error) : CommandOutcome::success(nullptr);
}

// Runs `act` on the granted, resolved form of the call's `filePath`, or
// answers why the path is refused.
template <class Act> CommandOutcome on_granted_path(const PathGrants& grants, const Json& args, Act act) {
    // The grant check comes before any file access, and act receives the checked path rather than
    // the raw argument.
    auto path = grants.check(args.at("filePath").get<std::string>());
    return path ? act(path.value()) : CommandOutcome::failure(path.error());
}

// The handlers capture the grants by reference, so the grants must outlive the table.
void register_file_commands(CommandTable& table, const PathGrants& grants) {
    table.add_sync("read_file_text", {{"filePath", ArgKind::String}}, [&grants](const Json& args) {
        return on_granted_path(grants, args, [](const std::string& path) {
            auto text = read_file_text(path);
            return text ? CommandOutcome::success(std::move(text.value()))
                        : CommandOutcome::failure(text.error());
        });
    });
    table.add_sync("write_file_text", {{"filePath", ArgKind::String}, {"content", ArgKind::String}},
                   [&grants](const Json& args) {
                       // Captures args by reference to read "content", which is viewed as bytes
                       // without copying the string.
                       return on_granted_path(grants, args, [&](const std::string& path) {
                           const std::string& content = args.at("content").get_ref<const std::string&>();
                           auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(content.data()),
                                                  content.size());
                           return from_write_error(write_file_atomically(path, bytes));
                       });
                   });
    table.add_sync("read_file_bytes", {{"filePath", ArgKind::String}}, [&grants](const Json& args) {
        return on_granted_path(grants, args, [](const std::string& path) {
            auto bytes = read_file_bytes(path);
            return bytes ? CommandOutcome::success(Json(bytes.value()))
                         : CommandOutcome::failure(bytes.error());
        });
    });
    table.add_sync("write_file_bytes", {{"filePath", ArgKind::String}, {"bytes", ArgKind::Bytes}},
                   [&grants](const Json& args) {
                       return on_granted_path(grants, args, [&](const std::string& path) {
                           const Json& array = args.at("bytes");
                           std::vector<std::uint8_t> bytes;
                           bytes.reserve(array.size());
                           // Each array item is read as unsigned and narrowed to one byte.
                           for (const Json& item : array)
                               bytes.push_back(static_cast<std::uint8_t>(item.get<unsigned>()));
                           return from_write_error(write_file_atomically(path, bytes));
                       });
                   });
    // Always fails, whatever the path, and does no grant check.
    table.add_sync("reveal_project_file", {{"filePath", ArgKind::String}},
                   [](const Json&) { return CommandOutcome::failure("Finder is only available on macOS."); });
}

} // namespace

void register_host_commands(CommandTable& table, HostState& state, const CompanionLaunch& companions) {
    table.add_sync("desktop_platform", {},
                   [](const Json&) { return CommandOutcome::success(config::kPlatform); });
    table.add_sync("desktop_version", {},
                   [](const Json&) { return CommandOutcome::success(config::kVersion); });
    table.add_sync("get_hardware_info", {},
                   [](const Json&) { return CommandOutcome::success(hardware_info()); });
    table.add_sync("take_pending_qel_files", {},
                   [&state](const Json&) { return take_pending_qel_files(state.pending_qel_files); });
    // File commands read the grants held in the shared state, so granting a folder there later
    // affects calls already registered.
    register_file_commands(table, state.grants);
    register_local_engine_commands(table, state.engine, engine_config_for(companions));
    register_cli_commands(table);
    register_provider_secret_commands(table, state.provider_secrets);
    register_desktop_update_commands(table, state.desktop_updates);
}

} // namespace qel::host
