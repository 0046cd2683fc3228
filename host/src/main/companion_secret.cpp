/*
 * Keeps the launch's companion secret out of child environments and in one private file.
 * hand_secret_through_pipe rewrites a child's SpawnOptions so the secret travels on a pipe at a
 * fixed descriptor that also serves as the child's lifeline. RuntimeSecretFile::write checks the
 * folder with private_folder, writes the secret and bridge port to a temporary file and renames it
 * into place. The destructor reads the file back with read_small_file and removes it only while it
 * still holds this launch's text.
 */
#include "main/companion_secret.h"

#include "main/posix_io.h"
#include "main/process_runner.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel::host {

namespace {

// mkdir tolerates EEXIST, but a missing parent fails with ENOENT, which is returned. lstat rather
// than stat makes a symlink show up as a link and fail the S_ISDIR test.
Result<Done> private_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return Result<Done>::failure(os_error_text(errno));
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return Result<Done>::failure(os_error_text(errno));
    // The file itself is readable by the user only; a link, another owner or
    // write access for others would let someone else swap it.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0)
        return Result<Done>::failure(folder.string() + " is not a folder only this user can change");
    return Result<Done>::success({});
}

std::string read_small_file(const std::filesystem::path& path) {
    // O_NOFOLLOW keeps a link at the path from being followed. Any open failure returns an empty
    // string, which never equals the nonempty text_ the destructor compares.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return {};
    std::string text;
    char buffer[256];
    ssize_t n;
    // The 4096-byte cap keeps a large file at the path from being read whole; the comparison only
    // needs the few bytes this launch wrote.
    while ((n = retry_on_eintr([&] { return ::read(fd.get(), buffer, sizeof buffer); })) > 0 &&
           text.size() < 4096)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

} // namespace

// An empty secret produces no entry, so hand_secret_through_pipe later finds nothing to move and
// sets up no pipe.
std::vector<std::string> companion_secret_environment(std::string_view secret) {
    if (secret.empty())
        return {};
    return {environment_entry(kCompanionSecretVariable, secret)};
}

void hand_secret_through_pipe(SpawnOptions& options) {
    const std::string_view name = kCompanionSecretVariable;
    // A secret the host itself inherited never reaches the child either.
    options.environment_removals.emplace_back(kCompanionSecretVariable);
    options.environment_removals.emplace_back(kCompanionLifelineFdVariable);
    auto& entries = options.environment_overrides;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        // Only an exact "NAME=" prefix matches, so an entry such as QEL_COMPANION_SECRET_FD=3,
        // whose name merely starts with the secret's name, is not taken.
        if (entry->size() > name.size() && entry->starts_with(name) && (*entry)[name.size()] == '=') {
            // The newline ends the secret for the reader; for example, QEL_COMPANION_SECRET=abc
            // gives pipe input "abc\n".
            options.secret_pipe_input = entry->substr(name.size() + 1) + "\n";
            options.secret_pipe_lifeline = true;
            // Erasing invalidates the iterator, hence the return right after; only the first
            // matching entry is moved.
            entries.erase(entry);
            const std::string descriptor = std::to_string(kSecretPipeDescriptor);
            entries.push_back(environment_entry(kCompanionSecretFdVariable, descriptor));
            // Both variables name the same descriptor, so one pipe carries the secret and later
            // reports the host's end.
            entries.push_back(environment_entry(kCompanionLifelineFdVariable, descriptor));
            return;
        }
    }
}

Result<RuntimeSecretFile> RuntimeSecretFile::write(const std::filesystem::path& folder,
                                                   std::string_view secret, std::uint16_t cli_bridge_port) {
    if (auto checked = private_folder(folder); !checked)
        return Result<RuntimeSecretFile>::failure(checked.error());
    // Written under a fresh name (created 0600 by mkstemp), then renamed over
    // the old file, so a reader never sees a partial secret.
    std::string temporary = (folder / ".companion-secret-XXXXXX").string();
    // mkostemp rewrites the XXXXXX inside temporary in place, and that final name is the one
    // rename and unlink use below.
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd)
        return Result<RuntimeSecretFile>::failure(os_error_text(errno));
    std::string text = std::string(secret) + "\n" + std::to_string(cli_bridge_port) + "\n";
    // If fchmod fails, nothing is written and the temporary file is unlinked below.
    auto written = ::fchmod(fd.get(), 0600) == 0 ? write_all(fd.get(), text)
                                                 : Result<Done>::failure(os_error_text(errno));
    // Closing counts as part of the write, so a failure reported at close also aborts the rename.
    if (written)
        written = fd.close();
    const std::filesystem::path path = folder / kCompanionSecretFileName;
    // rename replaces any older file in one step within the folder, and leaves the old one in
    // place if it fails.
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0)
        written = Result<Done>::failure(os_error_text(errno));
    if (!written) {
        ::unlink(temporary.c_str());
        return Result<RuntimeSecretFile>::failure(written.error());
    }
    // The whole text, port included, is kept. A later launch with the same secret but another port
    // therefore counts as a different owner.
    return Result<RuntimeSecretFile>::success(RuntimeSecretFile(path, std::move(text)));
}

// The moved-from object is left with empty members, so its destructor returns without touching the
// file.
RuntimeSecretFile::RuntimeSecretFile(RuntimeSecretFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), text_(std::exchange(other.text_, {})) {}

RuntimeSecretFile::~RuntimeSecretFile() {
    if (path_.empty() || text_.empty())
        return;
    // A second launch may have written its own secret meanwhile; that one stays.
    if (read_small_file(path_) == text_)
        ::unlink(path_.c_str());
}

} // namespace qel::host
