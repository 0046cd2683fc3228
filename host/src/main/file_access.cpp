#include "main/file_access.h"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qel::host {

namespace fs = std::filesystem;

std::string os_error_text(int error_number) {
    return std::system_category().message(error_number) + " (os error " + std::to_string(error_number) + ")";
}

namespace {

// Closes the descriptor when the scope ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now so a failing close (a late write error) is seen.
    int close_checked() {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

Result<std::vector<std::uint8_t>> read_file_bytes(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return Result<std::vector<std::uint8_t>>::failure(os_error_text(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return Result<std::vector<std::uint8_t>>::failure(os_error_text(errno));
    if (S_ISDIR(info.st_mode))
        return Result<std::vector<std::uint8_t>>::failure(os_error_text(EISDIR));

    std::vector<std::uint8_t> bytes;
    bytes.reserve(S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0);
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Result<std::vector<std::uint8_t>>::failure(os_error_text(errno));
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return Result<std::vector<std::uint8_t>>::success(std::move(bytes));
}

Result<std::string> read_file_text(const std::string& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes)
        return Result<std::string>::failure(bytes.error());
    std::string text(bytes.value().begin(), bytes.value().end());
    const char* end = nullptr;
    if (!g_utf8_validate_len(text.data(), text.size(), &end)) {
        return Result<std::string>::failure("stream did not contain valid UTF-8 (invalid byte at offset " +
                                            std::to_string(end - text.data()) + ")");
    }
    return Result<std::string>::success(std::move(text));
}

std::string atomic_write_temp_path(const std::string& target, long process_id) {
    fs::path path(target);
    std::string name = path.has_filename() ? path.filename().string() : std::string();
    if (name.empty() || name == "." || name == ".." || !g_utf8_validate(name.data(), name.size(), nullptr))
        name = "file";
    fs::path temp = path.parent_path() / ("." + name + ".qel-tmp-" + std::to_string(process_id));
    return temp.string();
}

std::optional<std::string> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (path.empty())
        return os_error_text(ENOENT);
    fs::path target(path);
    fs::path parent = target.parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec)
            return os_error_text(ec.value());
    }

    const std::string temp = atomic_write_temp_path(path, static_cast<long>(::getpid()));
    // A leftover from an interrupted write, or anything planted at this name,
    // is removed rather than written through; O_EXCL | O_NOFOLLOW then refuses
    // whatever appears there before the file is ours.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
        return os_error_text(errno);
    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid())
        return os_error_text(errno);

    auto fail = [&](int error_number) -> std::optional<std::string> {
        ::unlink(temp.c_str());
        return os_error_text(error_number);
    };
    if (!write_all(fd.get(), bytes))
        return fail(errno);
    if (::fsync(fd.get()) != 0)
        return fail(errno);
    if (fd.close_checked() != 0)
        return fail(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail(errno);
    return std::nullopt;
}

} // namespace qel::host
