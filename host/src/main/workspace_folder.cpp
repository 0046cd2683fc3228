/*
 * Lists, renames, moves and deletes project files in workspace folders, and registers these as
 * page commands. Every path first goes through PathGrants::check, and its resolved path is used
 * from then on. File operations accept only regular files, not links or folders. Renames and moves
 * use a no-replace rename, so an existing file is never overwritten. A move picks the first free
 * "-n" name, with n running from 2 to 10000. Each operation returns a Result, which answer turns
 * into a CommandOutcome for the command table.
 */
#include "main/workspace_folder.h"

#include "main/command_outcome.h"

#include <glib.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace qel::host {

namespace fs = std::filesystem;

namespace {

// A single name's limit, counted in bytes rather than characters.
constexpr std::size_t kMaxNameBytes = 255;
// Tries of the "-2" rule before a move gives up, so a folder full of copies
// cannot keep the host busy.
constexpr int kMaxFreeNameTries = 10000;

// Lets unique_ptr close the directory stream on every return path.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool ends_with_qel(const std::string& name) {
    // A name of four bytes or fewer has no base left, so ".qel" alone is refused; the test ignores
    // case, so "Plan.QEL" passes.
    if (name.size() <= 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".qel";
}

// The resolved path of a granted regular file; links and folders are refused.
Result<std::string> granted_file(const PathGrants& grants, const std::string& file) {
    // A refused grant is returned unchanged, keeping its own error text.
    auto path = grants.check(file);
    if (!path)
        return path;
    struct stat info {};
    // lstat does not follow a link, so a link to a project file is refused by the regular-file
    // check below.
    if (::lstat(path.value().c_str(), &info) != 0)
        return Result<std::string>::failure(errno == ENOENT ? "file_not_found" : os_error_text(errno));
    if (!S_ISREG(info.st_mode))
        return Result<std::string>::failure("not a project file: " + file);
    return path;
}

std::string parent_of(const std::string& path) {
    return fs::path(path).parent_path().string();
}

std::string name_of(const std::string& path) {
    return fs::path(path).filename().string();
}

// Renames without ever replacing what is at `to`; errno's text on failure.
int rename_no_replace(const std::string& from, const std::string& to) {
    // Returns 0 on success, otherwise the errno value, which callers map (EEXIST becomes
    // "already_exists").
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// The "-2" rule's n-th candidate for `name` (n ≥ 2): the number before the extension.
std::string numbered(const std::string& name, int n) {
    auto dot = name.rfind('.');
    // A dot at position 0 is not an extension: "plan.qel" with n 3 gives "plan-3.qel", while ".x"
    // and "notes" give ".x-3.qel" and "notes-3.qel".
    std::string base = dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name;
    std::string extension = dot != std::string::npos && dot > 0 ? name.substr(dot) : ".qel";
    return base + "-" + std::to_string(n) + extension;
}

} // namespace

bool workspace_name_valid(const std::string& name) {
    // The leading-dot test also refuses "." and "..", and hidden names.
    if (name.empty() || name.size() > kMaxNameBytes || name.front() == '.')
        return false;
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        // Control bytes, DEL and either slash would break a plain single path segment.
        return byte < 0x20 || byte == 0x7f || c == '/' || c == '\\';
    });
}

Result<WorkspaceListing> list_workspace_folder(const PathGrants& grants, const std::string& folder) {
    auto path = grants.check(folder);
    if (!path)
        return Result<WorkspaceListing>::failure(path.error());
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.value().c_str()));
    if (!dir) {
        // ENOENT and ENOTDIR get their own messages; other failures carry the system's text.
        return Result<WorkspaceListing>::failure(errno == ENOENT    ? "directory_not_found"
                                                 : errno == ENOTDIR ? "not a folder: " + folder
                                                                    : os_error_text(errno));
    }
    WorkspaceListing listing;
    // Entries are examined relative to the open folder, so each name is looked up in the folder
    // being read.
    const int fd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // Names the page could not take back as one plain segment are not shown.
        if (!workspace_name_valid(name))
            continue;
        struct stat info {};
        // Links are not followed, so a link is neither a file nor a folder here, and an entry that
        // cannot be examined is skipped.
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode) && ends_with_qel(name)) {
            listing.files.push_back(
                {name, static_cast<std::uint64_t>(info.st_size),
                 static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000});
        } else if (S_ISDIR(info.st_mode) && !name.starts_with("__qel_")) {
            listing.folders.push_back(name);
        }
    }
    // Plain byte order, so upper-case names sort before lower-case ones.
    std::sort(listing.files.begin(), listing.files.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    std::sort(listing.folders.begin(), listing.folders.end());
    return Result<WorkspaceListing>::success(std::move(listing));
}

Result<std::string> rename_workspace_file(const PathGrants& grants, const std::string& file,
                                          const std::string& new_name) {
    // The new name is checked before any file-system access, and it must keep a .qel ending.
    if (!workspace_name_valid(new_name) || !ends_with_qel(new_name))
        return Result<std::string>::failure("invalid_name");
    auto from = granted_file(grants, file);
    if (!from)
        return from;
    // Renaming to the current name succeeds without touching the file.
    if (name_of(from.value()) == new_name)
        return from;
    // The target is checked as a grant in its own right, in the same folder as the source.
    auto to = grants.check(parent_of(from.value()) + "/" + new_name);
    if (!to)
        return to;
    if (int error = rename_no_replace(from.value(), to.value()))
        return Result<std::string>::failure(error == EEXIST ? "already_exists" : os_error_text(error));
    return to;
}

Result<std::string> move_workspace_file(const PathGrants& grants, const std::string& file,
                                        const std::string& folder) {
    auto from = granted_file(grants, file);
    if (!from)
        return from;
    auto into = grants.check(folder);
    if (!into)
        return into;
    // Only the last folder level is created; a missing parent gives ENOENT and "folder_not_found",
    // and an existing folder is fine.
    if (::mkdir(into.value().c_str(), 0755) != 0 && errno != EEXIST)
        return Result<std::string>::failure(errno == ENOENT ? "folder_not_found" : os_error_text(errno));
    struct stat info {};
    // Whatever is there, new or existing, must be a real folder and not a link to one.
    if (::lstat(into.value().c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Result<std::string>::failure("not a folder: " + folder);
    const std::string name = name_of(from.value());
    // A move into the file's own folder is a no-op that returns the unchanged path; the two
    // resolved strings must match exactly.
    if (parent_of(from.value()) == into.value())
        return from;
    // Try 1 uses the name as it is, then "-2" upward: if "a.qel" and "a-2.qel" exist in the
    // target, the file lands as "a-3.qel". Any error other than EEXIST stops at once.
    for (int n = 1; n <= kMaxFreeNameTries; ++n) {
        const std::string target = into.value() + "/" + (n == 1 ? name : numbered(name, n));
        int error = rename_no_replace(from.value(), target);
        if (error == 0)
            return Result<std::string>::success(target);
        if (error != EEXIST)
            return Result<std::string>::failure(os_error_text(error));
    }
    // Reached only when all 10000 candidate names are taken.
    return Result<std::string>::failure("already_exists");
}

Result<Done> delete_workspace_file(const PathGrants& grants, const std::string& file) {
    auto path = granted_file(grants, file);
    if (!path)
        return Result<Done>::failure(path.error());
    // ENOENT here means the file vanished after it was checked.
    if (::unlink(path.value().c_str()) != 0)
        return Result<Done>::failure(errno == ENOENT ? "file_not_found" : os_error_text(errno));
    return Result<Done>::success({});
}

namespace {

// Maps success through `to_json` and passes a failure's text on unchanged.
template <class T, class Answer> CommandOutcome answer(Result<T> result, Answer to_json) {
    return result ? CommandOutcome::success(to_json(result.value()))
                  : CommandOutcome::failure(result.error());
}

Json path_json(const std::string& path) {
    return Json(path);
}

} // namespace

// `grants` is captured by reference, so it must outlive the table; the root is moved into its
// command.
void register_workspace_commands(CommandTable& table, const PathGrants& grants, std::string workspace_root) {
    table.add_sync("workspace_folder_path", {}, [root = std::move(workspace_root)](const Json&) {
        std::error_code error;
        // Creates the root and its parents on every call; an existing folder is not an error.
        fs::create_directories(root, error);
        return error ? CommandOutcome::failure(error.message()) : CommandOutcome::success(root);
    });
    table.add_sync("list_workspace_folder", {{"folderPath", ArgKind::String}}, [&grants](const Json& args) {
        return answer(list_workspace_folder(grants, args.at("folderPath").get<std::string>()),
                      [](const WorkspaceListing& listing) {
                          // Each file becomes {"name","size","modifiedAt"}, and folders go out as
                          // a sorted array of names.
                          Json files = Json::array();
                          for (const auto& file : listing.files)
                              files.push_back({{"name", file.name},
                                               {"size", file.size},
                                               {"modifiedAt", file.modified_ms}});
                          return Json{{"files", std::move(files)}, {"folders", listing.folders}};
                      });
    });
    table.add_sync("rename_workspace_file", {{"filePath", ArgKind::String}, {"newName", ArgKind::String}},
                   [&grants](const Json& args) {
                       return answer(rename_workspace_file(grants, args.at("filePath").get<std::string>(),
                                                           args.at("newName").get<std::string>()),
                                     path_json);
                   });
    table.add_sync("move_workspace_file", {{"filePath", ArgKind::String}, {"folderPath", ArgKind::String}},
                   [&grants](const Json& args) {
                       return answer(move_workspace_file(grants, args.at("filePath").get<std::string>(),
                                                         args.at("folderPath").get<std::string>()),
                                     path_json);
                   });
    table.add_sync("delete_workspace_file", {{"filePath", ArgKind::String}}, [&grants](const Json& args) {
        return answer(delete_workspace_file(grants, args.at("filePath").get<std::string>()),
                      [](const Done&) { return Json(nullptr); });
    });
}

} // namespace qel::host
