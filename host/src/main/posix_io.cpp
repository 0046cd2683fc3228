#include "main/posix_io.h"

#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace qel::host {

std::string os_error_text(int error_number) {
    return std::system_category().message(error_number) + " (os error " + std::to_string(error_number) + ")";
}

namespace {

// Feeds `write_some` the rest of the bytes until all are taken; a call that
// takes nothing is an error rather than a reason to spin.
template <class WriteSome> Result<Done> write_loop(std::size_t size, WriteSome write_some) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = retry_on_eintr([&] { return write_some(done); });
        if (n < 0)
            return Result<Done>::failure(os_error_text(errno));
        if (n == 0)
            return Result<Done>::failure(os_error_text(EIO));
        done += static_cast<std::size_t>(n);
    }
    return Result<Done>::success({});
}

} // namespace

void UniqueFd::reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

Result<Done> UniqueFd::close() {
    // POSIX leaves the descriptor closed even when close fails, so it is never retried.
    if (::close(release()) != 0)
        return Result<Done>::failure(os_error_text(errno));
    return Result<Done>::success({});
}

Result<Done> write_all(int fd, std::span<const std::uint8_t> bytes) {
    return write_loop(bytes.size(), [&](std::size_t done) {
        return ::write(fd, bytes.data() + done, bytes.size() - done);
    });
}

Result<Done> write_all(int fd, std::string_view text) {
    return write_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<Done> write_all_at(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    return write_loop(bytes.size(), [&](std::size_t done) {
        return ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    });
}

Result<Done> send_all(int fd, std::string_view bytes) {
    return write_loop(bytes.size(), [&](std::size_t done) {
        return ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    });
}

} // namespace qel::host
