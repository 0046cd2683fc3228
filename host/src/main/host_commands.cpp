#include "main/host_commands.h"

#include "main/app_config.h"
#include "main/cli_detection.h"
#include "main/command_outcome.h"
#include "main/file_access.h"
#include "main/hardware_info.h"

namespace qel::host {

namespace {

CommandOutcome from_write_error(const std::optional<std::string>& error) {
    return error ? CommandOutcome::failure(*error) : CommandOutcome::success(nullptr);
}

void register_file_commands(CommandTable& table) {
    table.add_sync("read_file_text", {{"filePath", ArgKind::String}}, [](const Json& args) {
        auto text = read_file_text(args.at("filePath").get<std::string>());
        return text ? CommandOutcome::success(std::move(text.value()))
                    : CommandOutcome::failure(text.error());
    });
    table.add_sync(
        "write_file_text", {{"filePath", ArgKind::String}, {"content", ArgKind::String}},
        [](const Json& args) {
            const std::string& content = args.at("content").get_ref<const std::string&>();
            auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
            return from_write_error(write_file_atomically(args.at("filePath").get<std::string>(), bytes));
        });
    table.add_sync("read_file_bytes", {{"filePath", ArgKind::String}}, [](const Json& args) {
        auto bytes = read_file_bytes(args.at("filePath").get<std::string>());
        return bytes ? CommandOutcome::success(Json(bytes.value())) : CommandOutcome::failure(bytes.error());
    });
    table.add_sync(
        "write_file_bytes", {{"filePath", ArgKind::String}, {"bytes", ArgKind::Bytes}}, [](const Json& args) {
            const Json& array = args.at("bytes");
            std::vector<std::uint8_t> bytes;
            bytes.reserve(array.size());
            for (const Json& item : array)
                bytes.push_back(static_cast<std::uint8_t>(item.get<unsigned>()));
            return from_write_error(write_file_atomically(args.at("filePath").get<std::string>(), bytes));
        });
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
    register_file_commands(table);
    register_local_engine_commands(table, state.engine, engine_config_for(companions));
    register_cli_commands(table);
    register_desktop_update_commands(table, state.desktop_updates);
}

} // namespace qel::host
