/*
 * Builds the list of folders searched for node and the agent tools: PATH entries split on ':' with
 * empty ones dropped, followed by fixed and home-based install folders that are not already
 * listed. Paths are compared component by component, so one folder written two ways is added once.
 * find_executable walks the list in order, and join_search_path turns it back into a PATH value
 * for a child process.
 */
#include "main/search_path.h"

#include <cstdlib>

namespace qel::host {

namespace {

std::string environment_text(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as empty, and callers treat that the same as set but empty.
    return value ? std::string(value) : std::string();
}

// Paths compared by their components, so "/a/b/", "/a//b" and "/a/b" are one.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    // Iterating a path yields its components, and a trailing separator gives an empty last one
    // that is skipped; for example "/a/b/" gives "/", "a", "b".
    for (const auto& part : std::filesystem::path(path)) {
        if (!part.empty())
            parts.push_back(part.string());
    }
    return parts;
}

bool contains_path(const std::vector<std::string>& dirs, const std::string& candidate) {
    const auto wanted = components(candidate);
    for (const auto& dir : dirs) {
        if (components(dir) == wanted)
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> search_directories(const std::string& path_variable, const std::string& home) {
    std::vector<std::string> dirs;
    std::size_t start = 0;
    // The <= runs one more pass after a trailing ':'; for example "/bin::/usr/bin:" (length 15)
    // keeps "/bin" and "/usr/bin" and skips the empty pieces at 5 and 15.
    while (start <= path_variable.size()) {
        std::size_t end = path_variable.find(':', start);
        if (end == std::string::npos)
            end = path_variable.size();
        if (end > start)
            dirs.push_back(path_variable.substr(start, end - start));
        start = end + 1;
    }
    // The Windows install folder "C:\\Program Files\\nodejs" is left out: on
    // Linux it would be a folder relative to the working directory.
    std::vector<std::string> candidates = {"/opt/homebrew/bin", "/usr/local/bin"};
    // Without a home the folders below would hang off "/", which is nobody's.
    if (!home.empty()) {
        // Each suffix is appended to home as plain text; a trailing '/' on home only doubles a
        // separator, which component comparison ignores.
        for (const char* below : {"\\AppData\\Roaming\\npm", "/.npm-global/bin", "/.local/bin",
                                  "/.gemini/antigravity/bin", "/.volta/bin", "/.bun/bin"})
            candidates.push_back(home + below);
    }
    for (const auto& candidate : candidates) {
        // A candidate already in PATH keeps its PATH position and is not added again.
        if (!contains_path(dirs, candidate))
            dirs.push_back(candidate);
    }
    return dirs;
}

std::vector<std::string> search_directories() {
    std::string home = environment_text("HOME");
    // USERPROFILE is tried only when HOME is unset or empty.
    if (home.empty())
        home = environment_text("USERPROFILE");
    return search_directories(environment_text("PATH"), home);
}

bool names_regular_file(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload turns a missing or unreadable path into false instead of throwing.
    return std::filesystem::is_regular_file(path, ec);
}

std::optional<std::string> find_executable(const std::string& name, const std::vector<std::string>& dirs) {
    for (const auto& dir : dirs) {
        std::filesystem::path candidate = std::filesystem::path(dir) / name;
        // The first match wins, so list order decides between copies of the same tool.
        if (names_regular_file(candidate))
            return candidate.string();
    }
    return std::nullopt;
}

std::optional<std::string> join_search_path(const std::vector<std::string>& dirs) {
    std::string joined;
    for (const auto& dir : dirs) {
        // A ':' inside one entry would split it into two folders in the child's PATH, so the whole
        // list is refused.
        if (dir.find(':') != std::string::npos)
            return std::nullopt;
        if (!joined.empty())
            joined += ':';
        joined += dir;
    }
    return joined;
}

std::optional<std::filesystem::path> executable_directory() {
    std::error_code ec;
    // On Linux /proc/self/exe is a link to the running binary; if it cannot be read, the result is
    // nullopt.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !self.has_parent_path())
        return std::nullopt;
    return self.parent_path();
}

} // namespace qel::host
