#pragma once

#include "main/json_fwd.h"

#include <cstdint>
#include <string_view>

namespace qel::host {

// Installed memory in GiB, rounded half away from zero, from the text of
// /proc/meminfo; 0 when the "MemTotal:" line is missing or malformed.
std::uint64_t total_memory_gb_from_meminfo(std::string_view meminfo);

// The `get_hardware_info` record for this machine.
Json hardware_info(std::string_view meminfo_path = "/proc/meminfo");

} // namespace qel::host
