#pragma once

// The JSON and command outcome names that declarations need, without the cost
// of <nlohmann/json.hpp>: a header that only declares functions taking or
// returning them includes this, and the .cpp that builds or reads the values
// includes main/command_outcome.h.
#include <nlohmann/json_fwd.hpp>

namespace qel::host {

// Ordered, so records reach the page with their members in the order built.
using Json = nlohmann::ordered_json;

class CommandOutcome;

} // namespace qel::host
