#pragma once

#include "main/json_fwd.h"
#include "main/managed_state.h"

#include <string>
#include <vector>

namespace qel::host {

// Project files named on the command line, waiting for the page to open them.
using PendingQelFiles = ManagedState<std::vector<std::string>>;

// Keeps the arguments (program path excluded) whose extension is "qel" in
// any ASCII case and that resolve to an existing regular file, as absolute
// canonical paths in argument order. Anything else is ignored silently.
std::vector<std::string> collect_pending_qel_files(const std::vector<std::string>& arguments);

// `take_pending_qel_files`: the whole list, which is left empty.
CommandOutcome take_pending_qel_files(PendingQelFiles& pending);

} // namespace qel::host
