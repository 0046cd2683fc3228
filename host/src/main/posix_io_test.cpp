/*
 * Tests UniqueFd ownership and the POSIX write helpers on pipes, a temporary file and a socket
 * pair, plus the EINTR retry loop.
 */
#include "main/posix_io.h"

#include "main/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qel::host {
namespace {

std::pair<UniqueFd, UniqueFd> make_pipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// F_GETFD fails once the descriptor is closed, so this tells whether a number is still open.
bool is_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesWhenDroppedAndHandsOverOnMove) {
    auto [read_end, write_end] = make_pipe();
    const int fd = read_end.get();
    {
        UniqueFd moved(std::move(read_end));
        // The moved-from object holds -1.
        EXPECT_FALSE(read_end);
        EXPECT_EQ(moved.get(), fd);
        EXPECT_TRUE(is_open(fd));
    }
    // The descriptor was closed when the object that took it over went out of scope.
    EXPECT_FALSE(is_open(fd));

    const int released = write_end.release();
    EXPECT_FALSE(write_end);
    // release() hands the number over without closing it.
    EXPECT_TRUE(is_open(released));
    UniqueFd again(released);
    ASSERT_TRUE(again.close());
    EXPECT_FALSE(again);
    EXPECT_FALSE(is_open(released));
}

TEST(WriteAll, DeliversEveryByteAcrossShortWrites) {
    // Far more than a pipe holds, so the writer is held up and writes in parts.
    std::string text(4 << 20, '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    auto [read_end, write_end] = make_pipe();
    std::string received;
    // The reader stops at end of file, which comes only when the write end is reset below.
    // Resetting it before join keeps the join from waiting forever.
    std::thread reader([&, fd = read_end.get()] {
        char buffer[7919]; // odd-sized reads, so writes return short
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<std::size_t>(n));
    });
    auto written = write_all(write_end.get(), text);
    write_end.reset();
    reader.join();
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(received.size(), text.size());
    // Compared with == rather than EXPECT_EQ, so a failure does not print megabytes of text.
    EXPECT_TRUE(received == text);
}

TEST(WriteAll, ReportsTheSystemsReason) {
    auto [read_end, write_end] = make_pipe();
    // Writing into a pipe's read end fails with EBADF, whose system text is reported with its
    // number.
    auto refused = write_all(read_end.get(), std::string_view("x"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Bad file descriptor (os error 9)");
    EXPECT_EQ(write_all(-1, std::string_view("x")).error(), "Bad file descriptor (os error 9)");
    // Nothing to write means no write call at all, so even descriptor -1 succeeds.
    EXPECT_TRUE(write_all(-1, std::string_view()));
}

TEST(WriteAllAt, WritesAtTheOffsetAndLeavesThePosition) {
    testing::TempDir dir;
    const std::string path = dir / "f.bin";
    testing::write_text(path, "0123456789");
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(fd);
    const std::string patch = "abc";
    ASSERT_TRUE(write_all_at(fd.get(), 4, std::span(reinterpret_cast<const std::uint8_t*>(patch.data()), 3)));
    // pwrite leaves the offset where open put it.
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0);
    fd.reset();
    EXPECT_EQ(testing::read_text(path), "0123abc789");
}

TEST(SendAll, APeerThatHasGoneIsAnErrorNotASignal) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    UniqueFd ours(ends[0]);
    ::close(ends[1]);
    // With SIGPIPE at its default this test process would end here on a plain write.
    auto previous = std::signal(SIGPIPE, SIG_DFL);
    auto sent = send_all(ours.get(), "hello");
    std::signal(SIGPIPE, previous);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "Broken pipe (os error 32)");
}

TEST(RetryOnEintr, CallsAgainOnlyWhileInterrupted) {
    int calls = 0;
    auto result = retry_on_eintr([&] {
        ++calls;
        // The first two calls fail with EINTR and are retried; the third fails with EAGAIN and is
        // returned as it is, with errno intact.
        errno = calls < 3 ? EINTR : EAGAIN;
        return -1;
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(errno, EAGAIN);

    calls = 0;
    // A result that is not negative is returned from the first call.
    EXPECT_EQ(retry_on_eintr([&] { return ++calls; }), 1);
}

} // namespace
} // namespace qel::host
