/*
 * Turns the two port variables into the loopback addresses of the local engine and the CLI bridge.
 * companion_ports_from_environment reads both variables with getenv and passes them to
 * companion_ports_from. That function runs each value through port_or_default and parse_port,
 * stops at the first bad one, then refuses a shared port. An unset or empty variable yields the
 * default port, and each error names the variable that failed. CompanionPorts then formats the
 * http and ws addresses from the two numbers.
 */
#include "main/companion_ports.h"

#include <charconv>
#include <cstdlib>

namespace qel::host {

namespace {

// Built during static initialization from the two name constants; the tests compare against this
// exact text.
const std::string kSharedPortError =
    std::string(kEnginePortVariable) + " and " + kCliBridgePortVariable + " must name different ports";

// An unset variable becomes nullopt, while a set but empty one becomes an empty string;
// port_or_default treats both alike.
std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

Result<std::uint16_t> port_or_default(const char* variable, const std::optional<std::string>& value,
                                      std::uint16_t fallback) {
    // Because empty counts as unset, exporting the variable as an empty string restores the
    // product's port.
    if (!value || value->empty())
        return Result<std::uint16_t>::success(fallback);
    if (auto port = parse_port(*value))
        return Result<std::uint16_t>::success(*port);
    // For example, QEL_CLI_BRIDGE_PORT set to "4179x" yields "QEL_CLI_BRIDGE_PORT must be a port
    // number from 1 to 65535".
    std::string error = variable;
    return Result<std::uint16_t>::failure(error.append(" must be a port number from 1 to 65535"));
}

} // namespace

std::string CompanionPorts::engine_endpoint() const {
    return "http://127.0.0.1:" + std::to_string(engine);
}

std::string CompanionPorts::cli_bridge_url() const {
    return "ws://127.0.0.1:" + std::to_string(cli_bridge);
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
    // The value is parsed into unsigned rather than uint16_t so that 65536 and above reach the
    // range check instead of failing only as overflow.
    unsigned value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no sign, space or prefix, so "+80", " 80" and "0x50" all fail here.
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // stop != end rejects trailing characters such as "80 " or "8o", and value == 0 rejects "0".
    if (text.empty() || error != std::errc() || stop != end || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

Result<CompanionPorts> companion_ports_from(const std::optional<std::string>& engine_value,
                                            const std::optional<std::string>& cli_bridge_value) {
    // The engine is checked first, so when both values are bad only the engine's variable is
    // named.
    auto engine = port_or_default(kEnginePortVariable, engine_value, kDefaultEnginePort);
    if (!engine)
        return Result<CompanionPorts>::failure(engine.error());
    auto bridge = port_or_default(kCliBridgePortVariable, cli_bridge_value, kDefaultCliBridgePort);
    if (!bridge)
        return Result<CompanionPorts>::failure(bridge.error());
    // The comparison runs after defaults are applied, so an engine value of 4179 with the bridge
    // unset collides with the bridge's default.
    if (engine.value() == bridge.value())
        return Result<CompanionPorts>::failure(kSharedPortError);
    return Result<CompanionPorts>::success(CompanionPorts{engine.value(), bridge.value()});
}

Result<CompanionPorts> companion_ports_from_environment() {
    return companion_ports_from(environment_value(kEnginePortVariable),
                                environment_value(kCliBridgePortVariable));
}

} // namespace qel::host
