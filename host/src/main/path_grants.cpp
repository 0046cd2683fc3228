/*
 * Decides which file paths the page's commands may touch. Every path is first made canonical: its
 * longest existing leading part is resolved by realpath, and the rest must be plain names. check
 * then allows a path that is a granted file or lies inside a granted folder, unless it lies inside
 * a withheld folder. Grants marked lasting also go into kept lists capped at kMaxKept, which are
 * written as JSON to the store set by keep_in; keep_in loads them back and withholds the store's
 * own folder. A lock guards the lists, while canonical runs outside it.
 */
#include "main/path_grants.h"

#include "main/file_access.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace qel::host {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> real_path(const std::string& path) {
    // A null buffer makes realpath allocate the result, which free releases.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    // A path that does not exist yields nullopt, and canonical then tries a shorter prefix.
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

// The character after the folder must be '/', so "/home/ab" is not inside "/home/a". Everything is
// inside "/".
bool inside(const std::string& path, const std::string& folder) {
    if (folder == "/")
        return true;
    return path == folder ||
           (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

std::vector<std::string> string_list(const nlohmann::json& store, const char* key) {
    std::vector<std::string> out;
    auto list = store.find(key);
    if (list == store.end() || !list->is_array())
        return out;
    // Entries that are not strings, are empty or are not absolute are skipped.
    for (const auto& item : *list) {
        if (item.is_string() && !item.get_ref<const std::string&>().empty() &&
            item.get_ref<const std::string&>().front() == '/')
            out.push_back(item.get<std::string>());
    }
    return out;
}

} // namespace

std::optional<std::string> PathGrants::canonical(const std::string& path) {
    // Empty or relative paths are rejected outright.
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    std::vector<std::string> parts;
    // A trailing slash yields an empty last component, which is skipped.
    for (const auto& part : fs::path(path).relative_path())
        if (!part.empty())
            parts.push_back(part.string());
    // The longest leading part that exists is resolved by the system; what
    // follows it must be plain names, since ".." after a link means something
    // other than it seems.
    for (std::size_t existing = parts.size() + 1; existing-- > 0;) {
        std::string prefix = "/";
        for (std::size_t i = 0; i < existing; ++i)
            prefix += (i ? "/" : "") + parts[i];
        auto resolved = real_path(prefix);
        if (!resolved)
            continue;
        std::string out = *resolved;
        for (std::size_t i = existing; i < parts.size(); ++i) {
            if (parts[i] == "." || parts[i] == "..")
                return std::nullopt;
            // This avoids producing "//" when the resolved prefix is "/".
            out += (out == "/" ? "" : "/") + parts[i];
        }
        return out;
    }
    // This is reached only when even "/" cannot be resolved.
    return std::nullopt;
}

void PathGrants::keep_in(std::string store_path) {
    // never_grant takes the lock itself, so it is called before this function locks. Withholding
    // the store's folder keeps the grants file out of reach even when a parent folder is granted.
    never_grant(fs::path(store_path).parent_path().string());
    std::lock_guard lock(mutex_);
    store_path_ = std::move(store_path);
    auto text = read_file_text(store_path_);
    // A missing or unreadable store leaves the lists empty but keeps store_path_, so the next
    // lasting grant creates the store.
    if (!text)
        return;
    auto store = nlohmann::json::parse(text.value(), nullptr, false);
    if (!store.is_object())
        return;
    files_kept_ = string_list(store, "files");
    folders_kept_ = string_list(store, "folders");
    files_.insert(files_.end(), files_kept_.begin(), files_kept_.end());
    folders_.insert(folders_.end(), folders_kept_.begin(), folders_kept_.end());
}

void PathGrants::never_grant(const std::string& folder) {
    auto resolved = canonical(folder);
    // "/" is never withheld, since that would refuse every path.
    if (!resolved || *resolved == "/")
        return;
    std::lock_guard lock(mutex_);
    withheld_.push_back(*resolved);
}

void PathGrants::grant_file(const std::string& path, bool lasting) {
    add(files_, path, lasting);
}

void PathGrants::grant_folder(const std::string& path, bool lasting) {
    add(folders_, path, lasting);
}

void PathGrants::add(std::vector<std::string>& list, const std::string& path, bool lasting) {
    auto resolved = canonical(path);
    if (!resolved)
        return;
    std::lock_guard lock(mutex_);
    // A path already granted is not added twice.
    if (std::find(list.begin(), list.end(), *resolved) == list.end())
        list.push_back(*resolved);
    if (!lasting)
        return;
    // The kept list is chosen by comparing the list's address with files_.
    auto& kept = &list == &files_ ? files_kept_ : folders_kept_;
    // Erasing and then appending moves a re-granted path to the end, so the list runs from oldest
    // to newest. Trimming drops from the front: with kMaxKept entries already kept, one new grant
    // removes the first.
    std::erase(kept, *resolved);
    kept.push_back(*resolved);
    if (kept.size() > kMaxKept)
        kept.erase(kept.begin(), kept.begin() + static_cast<long>(kept.size() - kMaxKept));
    save_locked();
}

void PathGrants::save_locked() const {
    // Without a store path, lasting grants are kept in memory only.
    if (store_path_.empty())
        return;
    nlohmann::json store = {{"files", files_kept_}, {"folders", folders_kept_}};
    std::string text = store.dump(2);
    (void)write_file_atomically(store_path_,
                                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// On success, the canonical path is returned, so callers act on the resolved form rather than on
// the text they passed in.
Result<std::string> PathGrants::check(const std::string& path) const {
    auto resolved = canonical(path);
    if (!resolved) {
        return Result<std::string>::failure("the file path must be absolute, without \".\" or \"..\": " +
                                            path);
    }
    std::lock_guard lock(mutex_);
    // The host's own folders (the grants themselves among them) stay out of
    // reach even inside a granted folder, such as a home folder chosen whole.
    if (std::any_of(withheld_.begin(), withheld_.end(),
                    [&](const std::string& folder) { return inside(*resolved, folder); }))
        return Result<std::string>::failure("access to " + path +
                                            " is not granted: it belongs to the application");
    // Files must match exactly; folders cover everything beneath them.
    bool granted = std::find(files_.begin(), files_.end(), *resolved) != files_.end() ||
                   std::any_of(folders_.begin(), folders_.end(),
                               [&](const std::string& folder) { return inside(*resolved, folder); });
    if (!granted) {
        return Result<std::string>::failure(
            "access to " + path +
            " is not granted: choose the file or its folder in a file dialog first, or keep it in the "
            "workspace folder");
    }
    return Result<std::string>::success(*resolved);
}

} // namespace qel::host
