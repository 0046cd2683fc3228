#pragma once

#include "main/command_table.h"
#include "main/path_grants.h"
#include "main/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel::host {

// The project files of one folder of the workspace, by name only: the page
// builds paths from the folder it asked for and these names, so nothing a
// file system holds (a link, a strange name) can point it elsewhere.
struct WorkspaceListing {
    struct File {
        std::string name;
        std::uint64_t size = 0;
        std::int64_t modified_ms = 0;
    };
    std::vector<File> files;
    // First-level folders, without those whose names begin with "." or "__qel_".
    std::vector<std::string> folders;
};

// Whether `name` may be a file or folder name the page gives the host: one
// segment of valid UTF-8, no separators or control characters, no leading dot
// (so never "." or ".."), at most 255 bytes.
bool workspace_name_valid(const std::string& name);

// Lists the ".qel" files and the folders directly inside a granted folder.
// Links are left out, whatever they point at.
Result<WorkspaceListing> list_workspace_folder(const PathGrants& grants, const std::string& folder);

// Renames a granted project file within its folder, never over an existing
// file ("already_exists"); answers the new path.
Result<std::string> rename_workspace_file(const PathGrants& grants, const std::string& file,
                                          const std::string& new_name);

// Moves a granted project file into a granted folder (made when missing, its
// parent must exist) under its own name or the first free of "name-2.qel",
// "name-3.qel", …; never replaces a file. Answers the new path.
Result<std::string> move_workspace_file(const PathGrants& grants, const std::string& file,
                                        const std::string& folder);

// Deletes a granted project file (not a folder, not through a link).
Result<Done> delete_workspace_file(const PathGrants& grants, const std::string& file);

// The workspace commands: "workspace_folder_path" (the default workspace
// folder, made when missing), "list_workspace_folder", "rename_workspace_file",
// "move_workspace_file" and "delete_workspace_file".
void register_workspace_commands(CommandTable& table, const PathGrants& grants, std::string workspace_root);

} // namespace qel::host
