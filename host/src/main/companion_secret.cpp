#include "main/companion_secret.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel::host {

namespace {

Result<bool> private_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return Result<bool>::failure(os_error_text(errno));
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return Result<bool>::failure(os_error_text(errno));
    // The file itself is readable by the user only; a link, another owner or
    // write access for others would let someone else swap it.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0)
        return Result<bool>::failure(folder.string() + " is not a folder only this user can change");
    return Result<bool>::success(true);
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string read_small_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 4096)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

} // namespace

std::vector<std::string> companion_secret_environment(std::string_view secret) {
    if (secret.empty())
        return {};
    return {std::string(kCompanionSecretVariable) + "=" + std::string(secret)};
}

Result<RuntimeSecretFile> RuntimeSecretFile::write(const std::filesystem::path& folder, std::string secret) {
    if (auto checked = private_folder(folder); !checked)
        return Result<RuntimeSecretFile>::failure(checked.error());
    // Written under a fresh name (created 0600 by mkstemp), then renamed over
    // the old file, so a reader never sees a partial secret.
    std::string temporary = (folder / ".companion-secret-XXXXXX").string();
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return Result<RuntimeSecretFile>::failure(os_error_text(errno));
    bool written = ::fchmod(fd, 0600) == 0 && write_all(fd, secret);
    int error = errno;
    written = ::close(fd) == 0 && written;
    const std::filesystem::path path = folder / kCompanionSecretFileName;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        if (written)
            error = errno;
        ::unlink(temporary.c_str());
        return Result<RuntimeSecretFile>::failure(os_error_text(error));
    }
    return Result<RuntimeSecretFile>::success(RuntimeSecretFile(path, std::move(secret)));
}

RuntimeSecretFile::RuntimeSecretFile(RuntimeSecretFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), secret_(std::exchange(other.secret_, {})) {}

RuntimeSecretFile::~RuntimeSecretFile() {
    if (path_.empty() || secret_.empty())
        return;
    // A second launch may have written its own secret meanwhile; that one stays.
    if (read_small_file(path_) == secret_)
        ::unlink(path_.c_str());
}

} // namespace qel::host
