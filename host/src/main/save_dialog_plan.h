#pragma once

#include <optional>
#include <string>

namespace qel::host {

// Where the save dialog opens and which name it suggests.
struct SaveDialogPlan {
    std::string file_name;
    std::optional<std::string> folder;
};

// From the suggested name (default "design.qel"): an absolute name opens in
// its own folder when that exists; a relative one in <documents>/QEL/Projects,
// created if missing. nullopt when the name has no file-name part, in which
// case no dialog is shown.
std::optional<SaveDialogPlan> plan_save_dialog(const std::optional<std::string>& default_name,
                                               const std::optional<std::string>& documents_dir);

} // namespace qel::host
