#pragma once

#include "main/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::host {

// Where the companion services listen on loopback. The product's ports are
// fixed so that MCP clients and the page find them; the variables move them,
// for a test or a second copy of the application on the same machine. The
// host passes them on to the services it starts and hands the addresses to
// its page.
inline constexpr const char* kEnginePortVariable = "QEL_LOCAL_ENGINE_PORT";
inline constexpr const char* kCliBridgePortVariable = "QEL_CLI_BRIDGE_PORT";
inline constexpr std::uint16_t kDefaultEnginePort = 1234;
inline constexpr std::uint16_t kDefaultCliBridgePort = 4179;

struct CompanionPorts {
    std::uint16_t engine = kDefaultEnginePort;
    std::uint16_t cli_bridge = kDefaultCliBridgePort;

    // "http://127.0.0.1:<engine>".
    std::string engine_endpoint() const;
    // "ws://127.0.0.1:<cli_bridge>".
    std::string cli_bridge_url() const;
};

// What the host hands each companion service it starts.
struct CompanionLaunch {
    CompanionPorts ports;
    // Entries ("NAME=value") for their environment: the companion secret.
    std::vector<std::string> environment;
};

// A port variable's value: decimal 1 to 65535, nothing else. Port 0 ("any
// free port") is refused because the host must know where to look.
std::optional<std::uint16_t> parse_port(std::string_view text);

// The ports from the two variables (unset or empty: the product's port).
// Fails on the first value that is not a port, naming its variable, and when
// both services would share one port.
Result<CompanionPorts> companion_ports_from(const std::optional<std::string>& engine_value,
                                            const std::optional<std::string>& cli_bridge_value);

// The same from this process's environment.
Result<CompanionPorts> companion_ports_from_environment();

} // namespace qel::host
