#include "main/file_access.h"

#include "main/posix_io.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qel::host {

namespace fs = std::filesystem;

Result<std::vector<std::uint8_t>> read_file_bytes(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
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
        ssize_t n = retry_on_eintr([&] { return ::read(fd.get(), chunk, sizeof chunk); });
        if (n < 0)
            return Result<std::vector<std::uint8_t>>::failure(os_error_text(errno));
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return Result<std::vector<std::uint8_t>>::success(std::move(bytes));
}

Result<FileRange> read_file_range(const std::string& path, std::uint64_t offset, std::uint64_t length) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return Result<FileRange>::failure(os_error_text(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return Result<FileRange>::failure(os_error_text(errno));
    if (!S_ISREG(info.st_mode))
        return Result<FileRange>::failure(os_error_text(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));

    FileRange range;
    range.file_size = static_cast<std::uint64_t>(info.st_size);
    range.version = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
                    std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
                    std::to_string(info.st_mtim.tv_nsec);
    std::uint64_t available = offset < range.file_size ? range.file_size - offset : 0;
    range.bytes.resize(static_cast<std::size_t>(std::min(length, available)));
    std::size_t done = 0;
    while (done < range.bytes.size()) {
        ssize_t n = retry_on_eintr([&] {
            return ::pread(fd.get(), range.bytes.data() + done, range.bytes.size() - done,
                           static_cast<off_t>(offset + done));
        });
        if (n < 0)
            return Result<FileRange>::failure(os_error_text(errno));
        if (n == 0)
            break; // the file shrank meanwhile; the version tells the caller
        done += static_cast<std::size_t>(n);
    }
    range.bytes.resize(done);
    return Result<FileRange>::success(std::move(range));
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

std::optional<std::string> write_file_atomically(const std::string& path,
                                                 std::span<const std::uint8_t> bytes) {
    const std::span<const std::uint8_t> whole[] = {bytes};
    return write_file_atomically(path, whole);
}

std::optional<std::string> write_file_atomically(const std::string& path,
                                                 std::span<const std::span<const std::uint8_t>> pieces) {
    auto writer = AtomicFileWriter::create(path, atomic_write_temp_path(path, static_cast<long>(::getpid())));
    if (!writer)
        return writer.error();
    for (std::span<const std::uint8_t> piece : pieces) {
        if (auto error = writer.value().append(piece))
            return error;
    }
    return writer.value().commit();
}

Result<AtomicFileWriter> AtomicFileWriter::create(const std::string& target, std::string temp_path) {
    if (target.empty())
        return Result<AtomicFileWriter>::failure(os_error_text(ENOENT));
    fs::path parent = fs::path(target).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec)
            return Result<AtomicFileWriter>::failure(os_error_text(ec.value()));
    }
    // A leftover from an interrupted write, or anything planted at this name,
    // is removed rather than written through; O_EXCL | O_NOFOLLOW then refuses
    // whatever appears there before the file is ours.
    if (::unlink(temp_path.c_str()) != 0 && errno != ENOENT)
        return Result<AtomicFileWriter>::failure(os_error_text(errno));
    UniqueFd fd(::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd)
        return Result<AtomicFileWriter>::failure(os_error_text(errno));
    return Result<AtomicFileWriter>::success(AtomicFileWriter(target, std::move(temp_path), std::move(fd)));
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(std::move(other.fd_)) {}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_) {
        fd_.reset();
        ::unlink(temp_.c_str());
    }
}

std::optional<std::string> AtomicFileWriter::fail(std::string error) {
    fd_.reset();
    ::unlink(temp_.c_str());
    return error;
}

std::optional<std::string> AtomicFileWriter::append(std::span<const std::uint8_t> bytes) {
    if (!fd_)
        return os_error_text(EBADF);
    if (auto written = write_all(fd_.get(), bytes); !written)
        return fail(written.error());
    return std::nullopt;
}

std::optional<std::string> AtomicFileWriter::write_at(std::uint64_t offset,
                                                      std::span<const std::uint8_t> bytes) {
    if (!fd_)
        return os_error_text(EBADF);
    if (auto written = write_all_at(fd_.get(), offset, bytes); !written)
        return fail(written.error());
    return std::nullopt;
}

std::optional<std::string> AtomicFileWriter::commit() {
    if (!fd_)
        return os_error_text(EBADF);
    if (::fsync(fd_.get()) != 0)
        return fail(os_error_text(errno));
    if (auto closed = fd_.close(); !closed)
        return fail(closed.error());
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        return fail(os_error_text(errno));
    return std::nullopt;
}

} // namespace qel::host
