#pragma once

#include "main/result.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace qel::host {

// The files and folders the page's file commands may touch. Only the host
// adds to it, never the page: a file or folder the user chose in a host
// dialog, a project file named on the command line, the workspace folder,
// and what earlier launches were granted (kept in a file of the host's own).
// Without it, one piece of injected markup in the page would be full read
// and write access to the user's files.
//
// Paths are compared in canonical form: symbolic links and ".." are resolved
// before the check, so a link inside a granted folder cannot lead out of it,
// and the command then acts on the resolved path it was granted.
class PathGrants {
  public:
    // How many granted files and folders are kept across launches; the
    // oldest are forgotten first.
    static constexpr std::size_t kMaxKept = 256;

    PathGrants() = default;
    PathGrants(const PathGrants&) = delete;
    PathGrants& operator=(const PathGrants&) = delete;

    // Loads the grants of earlier launches from `store_path` and keeps every
    // later lasting grant there. A missing or unreadable store is an empty
    // one. The store's folder is never granted, whatever contains it.
    void keep_in(std::string store_path);

    // A folder of the host's own (its web storage, its caches) that no grant
    // reaches, whatever folder contains it.
    void never_grant(const std::string& folder);

    // A file the user chose or named: that file alone. `lasting` grants are
    // written to the store.
    void grant_file(const std::string& path, bool lasting = true);
    // A folder the user chose (or the workspace folder): everything inside it.
    void grant_folder(const std::string& path, bool lasting = true);

    // The canonical path to act on when `path` is granted, else the error the
    // page shows. Paths must be absolute.
    Result<std::string> check(const std::string& path) const;

    // The canonical form of an absolute path whose file may not exist yet:
    // its existing part resolved, the rest appended; nullopt for a relative
    // path or a "." or ".." in the part that does not exist.
    static std::optional<std::string> canonical(const std::string& path);

  private:
    void add(std::vector<std::string>& list, const std::string& path, bool lasting);
    void save_locked() const;

    mutable std::mutex mutex_;
    std::string store_path_;
    std::vector<std::string> withheld_; // canonical folders no grant reaches
    // Canonical paths; `*_kept_` are the lasting ones, oldest first.
    std::vector<std::string> files_;
    std::vector<std::string> folders_;
    std::vector<std::string> files_kept_;
    std::vector<std::string> folders_kept_;
};

} // namespace qel::host
