/*
 * Decides the suggested file name and the starting folder for a save dialog from an optional name
 * and the user's documents folder.
 */
#include "main/save_dialog_plan.h"

#include <glib.h>

#include <filesystem>

namespace qel::host {

namespace fs = std::filesystem;

std::optional<SaveDialogPlan> plan_save_dialog(const std::optional<std::string>& default_name,
                                               const std::optional<std::string>& documents_dir) {
    const fs::path suggested(default_name.value_or("design.qel"));
    std::string file_name = suggested.filename().string();
    // "folder/" and "/" have an empty file-name part, "." and ".." are refused, and invalid UTF-8
    // also yields no plan.
    if (file_name.empty() || file_name == "." || file_name == ".." ||
        !g_utf8_validate(file_name.data(), static_cast<gssize>(file_name.size()), nullptr))
        return std::nullopt;

    SaveDialogPlan plan{file_name, std::nullopt};
    std::error_code ec;
    if (suggested.is_absolute()) {
        fs::path parent = suggested.parent_path();
        // An absolute name opens in its own folder only if that folder exists, and the folder is
        // never created here.
        if (fs::is_directory(parent, ec))
            plan.folder = parent.string();
    } else if (documents_dir && !documents_dir->empty()) {
        fs::path projects = fs::path(*documents_dir) / "QEL" / "Projects";
        // An error while creating or checking the projects folder just leaves folder unset, and
        // the plan is still returned.
        fs::create_directories(projects, ec);
        if (!ec && fs::is_directory(projects, ec))
            plan.folder = projects.string();
    }
    return plan;
}

} // namespace qel::host
