#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qel::host {

// The directories searched for `node` and the agent command-line tools: every
// non-empty PATH entry in order, then the usual install folders of Node.js
// and the tools, each added once (compared component by component).
std::vector<std::string> search_directories(const std::string& path_variable, const std::string& home);

// The same, from the PATH, HOME and USERPROFILE of this process.
std::vector<std::string> search_directories();

// The first `dir/name` in `dirs` that is a regular file after following
// links. Execute permission is not checked.
std::optional<std::string> find_executable(const std::string& name, const std::vector<std::string>& dirs);

// The list joined with ":" for a child's PATH, or nullopt when an entry holds
// a ":" and the joined text would name other directories.
std::optional<std::string> join_search_path(const std::vector<std::string>& dirs);

// True when `path` names a regular file after following links.
bool names_regular_file(const std::filesystem::path& path);

// The folder holding the running executable, or nullopt when it cannot be read.
std::optional<std::filesystem::path> executable_directory();

} // namespace qel::host
