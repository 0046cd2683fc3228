/*
 * Reads files whole, by range or as checked UTF-8 text, and writes them atomically through a
 * hidden temporary sibling. AtomicFileWriter::create makes the parent folders, removes temporary
 * files left by ended processes of the same user, and opens the new file exclusively with the
 * target's mode and owner. append and write_at fill that file, and commit flushes, closes and
 * renames it over the target; a failure or an uncommitted destruction unlinks it. Temporary names
 * embed the writing process id, which lets remove_dead_temp_files tell abandoned leftovers from
 * files still in use.
 */
#include "main/file_access.h"

#include "main/posix_io.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qel::host {

namespace fs = std::filesystem;

namespace {
// Separates the target's name from the owning process id in every temporary name; temp_file_owner
// searches for the same marker.
constexpr std::string_view kTempMarker = ".qel-tmp-";
} // namespace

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
    // Regular files reserve their size up front. Other files, such as pipes or /proc entries that
    // report size 0, grow as read until end of file.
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
    // Any change of device, inode, size or modification time changes this text. Nanoseconds are
    // printed without padding, so the value suits equality checks only, not ordering.
    range.version = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
                    std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
                    std::to_string(info.st_mtim.tv_nsec);
    // With a 60-byte file, offset 10 and length 100 read 50 bytes; offset 100 reads nothing and
    // succeeds with an empty range.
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
    // Drops the unread tail when pread reached end of file early.
    range.bytes.resize(done);
    return Result<FileRange>::success(std::move(range));
}

Result<std::string> read_file_text(const std::string& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes)
        return Result<std::string>::failure(bytes.error());
    std::string text(bytes.value().begin(), bytes.value().end());
    const char* end = nullptr;
    // `end` points at the first invalid byte, so its distance from the start is the reported
    // offset; a file whose third byte breaks the encoding reports offset 2.
    if (!g_utf8_validate_len(text.data(), text.size(), &end)) {
        return Result<std::string>::failure("stream did not contain valid UTF-8 (invalid byte at offset " +
                                            std::to_string(end - text.data()) + ")");
    }
    return Result<std::string>::success(std::move(text));
}

std::string atomic_write_temp_prefix(const std::string& target, long process_id) {
    fs::path path(target);
    // An empty name (a target ending in a slash), ".", ".." or a non-UTF-8 name becomes "file".
    // With process 42, "/data/notes.txt" gives "/data/.notes.txt.qel-tmp-42", and a bare
    // "notes.txt" gives ".notes.txt.qel-tmp-42".
    std::string name = path.has_filename() ? path.filename().string() : std::string();
    if (name.empty() || name == "." || name == ".." || !g_utf8_validate(name.data(), name.size(), nullptr))
        name = "file";
    fs::path temp = path.parent_path() / ("." + name + std::string(kTempMarker) + std::to_string(process_id));
    return temp.string();
}

std::string atomic_write_temp_path(const std::string& target, long process_id) {
    std::uint8_t random[8];
    std::size_t filled = 0;
    // getrandom may return fewer bytes or be interrupted, so it loops until all 8 are filled.
    // EINTR retries, while any other failure or a zero return fills the rest from GLib's
    // generator.
    while (filled < sizeof random) {
        ssize_t n = ::getrandom(random + filled, sizeof random - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // No system randomness: GLib's generator still makes the name
            // differ from run to run.
            for (; filled < sizeof random; ++filled)
                random[filled] = static_cast<std::uint8_t>(g_random_int());
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string suffix = "-";
    // Each byte becomes two lowercase hex digits, high nibble first, so 8 bytes give 16 digits.
    for (std::uint8_t b : random) {
        suffix += kHex[b >> 4];
        suffix += kHex[b & 15];
    }
    return atomic_write_temp_prefix(target, process_id) + suffix;
}

namespace {

// The process id in one of this application's temporary names, or nullopt
// for any other name.
std::optional<long> temp_file_owner(std::string_view name) {
    // The name must start with a dot and have at least one character before the marker, which is
    // why the marker index must be at least 2. rfind takes the last marker, so a target name that
    // itself contains the marker still parses.
    if (name.size() < 2 || name.front() != '.')
        return std::nullopt;
    std::size_t marker = name.rfind(kTempMarker);
    if (marker == std::string_view::npos || marker < 2)
        return std::nullopt;
    std::string_view rest = name.substr(marker + kTempMarker.size());
    std::size_t digits = 0;
    // At most ten digits are taken, and they must end the name or be followed by '-'.
    // ".notes.txt.qel-tmp-42-3fa0" yields 42, while ".notes.txt.qel-tmp-42x" and an eleven-digit
    // run yield nothing.
    while (digits < rest.size() && digits < 10 && rest[digits] >= '0' && rest[digits] <= '9')
        ++digits;
    if (digits == 0 || (digits < rest.size() && rest[digits] != '-'))
        return std::nullopt;
    return std::stol(std::string(rest.substr(0, digits)));
}

bool process_has_ended(long process_id) {
    // This process and non-positive ids never count as ended, so temporary files of writers still
    // open in this process are kept.
    if (process_id <= 0 || process_id == static_cast<long>(::getpid()))
        return false;
    // EPERM means a process of another user holds the id: it runs.
    return ::kill(static_cast<pid_t>(process_id), 0) != 0 && errno == ESRCH;
}

// The permission bits of a new file: 0666 less this process's umask, read
// without changing it (umask() would race with other threads).
mode_t new_file_mode() {
    // 022 applies when /proc/self/status cannot be read or has no Umask line.
    mode_t mask = 022;
    if (auto status = read_file_bytes("/proc/self/status")) {
        std::string text(status.value().begin(), status.value().end());
        std::size_t at = text.find("\nUmask:");
        if (at != std::string::npos)
            mask = static_cast<mode_t>(std::strtoul(text.c_str() + at + 8, nullptr, 8)) & 0777;
    }
    return 0666 & ~mask;
}

} // namespace

std::size_t remove_dead_temp_files(const std::string& folder) {
    // An empty folder means the current directory, matching a target that has no parent folder.
    UniqueFd dir_fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_fd)
        return 0;
    // fdopendir takes over its descriptor, so it gets a duplicate; closedir closes that copy while
    // dir_fd stays open for fstatat and unlinkat.
    DIR* dir = ::fdopendir(::dup(dir_fd.get()));
    if (!dir)
        return 0;
    const uid_t me = ::geteuid();
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        auto owner = temp_file_owner(entry->d_name);
        // Other names and files of running processes are skipped before any stat.
        if (!owner || !process_has_ended(*owner))
            continue;
        struct stat info {};
        // Links are not followed. The entry must belong to the effective user and not be a
        // directory, and a symlink entry is removed itself, never its target.
        if (::fstatat(dir_fd.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != me ||
            S_ISDIR(info.st_mode))
            continue;
        if (::unlinkat(dir_fd.get(), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::optional<std::string> write_file_atomically(const std::string& path,
                                                 std::span<const std::uint8_t> bytes) {
    // Wraps the single span as a one-piece list for the general overload.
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
    // An empty target has no name to rename onto, reported as ENOENT.
    if (target.empty())
        return Result<AtomicFileWriter>::failure(os_error_text(ENOENT));
    fs::path parent = fs::path(target).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec)
            return Result<AtomicFileWriter>::failure(os_error_text(ec.value()));
    }
    // Cleanup runs before this writer's file exists, and process_has_ended spares this process's
    // own files in any case.
    remove_dead_temp_files(parent.string());
    // O_EXCL | O_NOFOLLOW refuses whatever appears at the name before the
    // file is ours. It starts private, so nobody can open it for reading
    // while it is still wider than the file it replaces.
    UniqueFd fd(::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return Result<AtomicFileWriter>::failure(os_error_text(errno));
    struct stat replaced {};
    mode_t mode = new_file_mode();
    // Mode and owner are copied only when the target is a regular file, otherwise new_file_mode
    // applies. stat follows symbolic links, so for a linked target they come from the file the
    // link points to.
    if (::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
        mode = replaced.st_mode & 07777;
        // Only root may give a file away; a group the user belongs to still
        // carries over, and otherwise the user's own owner is the best there is.
        if (::fchown(fd.get(), replaced.st_uid, replaced.st_gid) != 0)
            (void)::fchown(fd.get(), static_cast<uid_t>(-1), replaced.st_gid);
    }
    // The mode is set before any byte is written. No writer exists yet to clean up on failure, so
    // the file is unlinked here.
    if (::fchmod(fd.get(), mode) != 0) {
        int error = errno;
        ::unlink(temp_path.c_str());
        return Result<AtomicFileWriter>::failure(os_error_text(error));
    }
    return Result<AtomicFileWriter>::success(AtomicFileWriter(target, std::move(temp_path), std::move(fd)));
}

// The moved-from writer keeps no descriptor, so its destructor does not unlink the file that this
// writer now owns.
AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(std::move(other.fd_)) {}

// Only a writer that still holds its descriptor unlinks. fail resets the descriptor first, so a
// failed writer does not unlink twice.
AtomicFileWriter::~AtomicFileWriter() {
    if (fd_) {
        fd_.reset();
        ::unlink(temp_.c_str());
    }
}

// Afterwards fd_ is empty, so any later append, write_at or commit returns EBADF without touching
// disk.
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

// Writes at an absolute offset in the temporary file, so bytes already appended can be overwritten
// before commit.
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
    // fsync comes before rename so that, once the new name is visible, its content is already on
    // disk rather than possibly empty after a crash.
    if (::fsync(fd_.get()) != 0)
        return fail(os_error_text(errno));
    if (auto closed = fd_.close(); !closed)
        return fail(closed.error());
    // The rename replaces the target in one step because the temporary file lives in the target's
    // own folder, on the same file system.
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        return fail(os_error_text(errno));
    return std::nullopt;
}

} // namespace qel::host
