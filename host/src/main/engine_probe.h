#pragma once

#include "main/companion_ports.h"
#include "main/json_fwd.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::host {

// Where the local engine listens, and how long a probe may wait on it.
struct EngineAddress {
    std::string host = "127.0.0.1";
    std::uint16_t port = kDefaultEnginePort;
    std::chrono::milliseconds connect_timeout{800};
    std::chrono::milliseconds read_timeout{1500};
    std::chrono::milliseconds write_timeout{800};

    // "http://<host>:<port>".
    std::string endpoint() const;
};

// A larger answer is not an engine status; it is refused rather than read on.
inline constexpr std::size_t kProbeAnswerLimit = 8 * 1024 * 1024;

// One "GET path" over a plain socket, read until the engine closes the
// connection. Yields the JSON body of a "200" answer and nothing on any
// failure (refused, timed out, other status, bad UTF-8 or JSON, chunked body).
std::optional<Json> probe_engine(const EngineAddress& address, std::string_view path);

// The same decision over an answer already read, for the checks above; an
// answer with another status line ("401") yields its body when asked for.
std::optional<Json> parse_probe_answer(std::string_view answer, std::string_view status = "200");

// The engine's own answer to a challenge of the host's: HMAC-SHA256 of
// "qel-local-engine/service:<challenge>" keyed with the launch secret, as hex.
std::string engine_service_proof(std::string_view secret, std::string_view challenge);

// True when whatever answers at `address` proves `secret`: the host sends a
// fresh challenge in the first call of the engine's handshake and checks the
// engine's answer to it. A program that merely took the port cannot.
bool engine_proves_secret(const EngineAddress& address, std::string_view secret);

} // namespace qel::host
