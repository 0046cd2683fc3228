#pragma once

#include "main/result.h"

#include <cerrno>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace qel::host {

// Owns one file descriptor (or socket) and closes it when dropped.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);
    // Closes now and reports the outcome, which for a written file can be the
    // first sign of a failed write.
    Result<Done> close();

  private:
    int fd_ = -1;
};

// Runs `call` again for as long as it fails with EINTR; returns its last result.
template <class Call> auto retry_on_eintr(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR)
        result = call();
    return result;
}

// Writes every byte, across short writes and interruptions; the error is the
// system's text for what stopped it.
Result<Done> write_all(int fd, std::span<const std::uint8_t> bytes);
Result<Done> write_all(int fd, std::string_view text);

// The same at a file offset (pwrite), leaving the file position alone.
Result<Done> write_all_at(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// The same over a socket: a peer that has gone is an error, never SIGPIPE.
Result<Done> send_all(int fd, std::string_view bytes);

} // namespace qel::host
