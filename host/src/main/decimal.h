#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qel::host {

// An unsigned decimal with an optional leading "+"; nullopt on any other
// character, an empty text or overflow.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

} // namespace qel::host
