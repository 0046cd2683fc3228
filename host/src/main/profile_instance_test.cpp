/*
 * Tests the single-copy mechanism: a profile lock has one holder at a time, is separate for each
 * data directory and is freed when its descriptor closes or its process dies. The socket path
 * stays in the data directory when it fits, and otherwise moves to a stable fallback name. An
 * `InstanceChannel` runs on its own thread with its own main context and loop, standing in for the
 * first copy, while the test thread acts as the later launch through `hand_over_files` or raw
 * sockets.
 */
#include "main/profile_instance.h"
#include "main/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qel::host {
namespace {

using testing::TempDir;

TEST(ProfileLock, OneHolderAtATimeAndFreedWhenItsHolderEnds) {
    TempDir dir;
    const std::string data = dir / "profile/data";
    auto first = lock_profile(data);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(first.value().has_value()) << "a fresh profile's lock is free";
    auto second = lock_profile(data);
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(second.value().has_value()) << "a second copy finds the lock held";
    // A different data directory has a different lock file, so its lock is free even while the
    // first one is held.
    EXPECT_TRUE(lock_profile(dir / "other/data").value().has_value()) << "another profile has its own lock";

    // Resetting the optional closes the descriptor, and that releases the flock.
    first.value().reset();
    EXPECT_TRUE(lock_profile(data).value().has_value()) << "the lock is free once its holder closes it";

    // A holder killed without any clean-up frees it too.
    pid_t child = ::fork();
    if (child == 0) {
        auto held = lock_profile(data);
        ::_exit(held && held.value().has_value() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(lock_profile(data).value().has_value());
}

TEST(ProfileLock, SocketPathStaysInTheDataDirectoryWhenItFits) {
    EXPECT_EQ(instance_socket_path("/home/u/.local/share/app"), "/home/u/.local/share/app/instance.sock");
    // "/home/u/", 120 characters and "/instance.sock" together exceed the 108-byte `sun_path`,
    // which forces the fallback.
    const std::string long_dir = "/home/u/" + std::string(120, 'x');
    const std::string fallback = instance_socket_path(long_dir);
    EXPECT_LT(fallback.size(), 108u);
    EXPECT_NE(fallback.find("instance-"), std::string::npos);
    EXPECT_EQ(fallback, instance_socket_path(long_dir)) << "the same profile always meets at the same place";
    EXPECT_NE(fallback, instance_socket_path(long_dir + "y"));
}

// Runs a channel on a thread with its own main loop, as the first copy's
// main thread would, and collects what it is handed.
class InstanceChannelTest : public ::testing::Test {
  protected:
    // `listen` must run on the new thread after its context is pushed as thread-default, since the
    // channel serves on that context; the promise blocks `start` until `listen` has returned.
    void start(std::string path) {
        std::promise<bool> listening;
        auto started = listening.get_future();
        thread_ = std::thread([this, path, &listening] {
            GMainContext* context = g_main_context_new();
            g_main_context_push_thread_default(context);
            loop_ = g_main_loop_new(context, FALSE);
            {
                // The callback runs on the channel's thread while the test thread reads the
                // results, hence the mutex.
                auto channel = InstanceChannel::listen(path, [this](std::vector<std::string> files) {
                    std::lock_guard lock(mutex_);
                    received_.push_back(std::move(files));
                });
                // The socket is already listening once `listen` returns, so clients can connect
                // even before the loop starts accepting.
                listening.set_value(static_cast<bool>(channel));
                g_main_loop_run(loop_);
            }
            g_main_loop_unref(loop_);
            g_main_context_pop_thread_default(context);
            g_main_context_unref(context);
        });
        ASSERT_TRUE(started.get());
    }
    void TearDown() override {
        if (thread_.joinable()) {
            // Quitting the loop from the test thread lets the channel thread leave
            // `g_main_loop_run` and clean up before the join.
            g_main_loop_quit(loop_);
            thread_.join();
        }
    }
    std::vector<std::vector<std::string>> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

    TempDir dir_;
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    std::mutex mutex_;
    std::vector<std::vector<std::string>> received_;
};

TEST_F(InstanceChannelTest, HandsFilesToTheRunningCopyInOrder) {
    const std::string path = dir_ / "instance.sock";
    // A plain file at the path plays a dead copy's socket; `listen` unlinks it before binding.
    testing::write_text(path, "a dead copy's socket"); // replaced by the lock holder
    start(path);
    std::vector<std::string> files = {"/home/u/a.qel", "/home/u/ünïcode \"quoted\".qel"};
    auto handed = hand_over_files(path, files, std::chrono::seconds(5));
    ASSERT_TRUE(handed) << handed.error();
    // An empty list is sent as "[]" and must still be answered and delivered.
    ASSERT_TRUE(hand_over_files(path, {}, std::chrono::seconds(5))) << "an empty list still reaches the copy";
    EXPECT_EQ(received(), (std::vector<std::vector<std::string>>{files, {}}));
}

TEST_F(InstanceChannelTest, AMalformedMessageIsDroppedAndTheChannelKeepsServing) {
    const std::string path = dir_ / "instance.sock";
    start(path);
    // The three inputs are text that is not JSON, a JSON object instead of an array, and 70 KiB
    // with no newline, which exceeds the limit.
    for (const std::string& junk :
         {std::string("not json\n"), std::string("{\"a\":1}\n"), std::string(70 * 1024, 'x')}) {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        (void)send_all(fd.get(), junk);
        char answer[8] = {};
        // Zero or less means the server ended the connection without sending "ok".
        EXPECT_LE(::recv(fd.get(), answer, sizeof answer, 0), 0) << "no confirmation for junk";
    }
    // After the junk the same channel must still accept a valid hand-over, and only that one is
    // recorded.
    ASSERT_TRUE(hand_over_files(path, {"/x.qel"}, std::chrono::seconds(5)));
    EXPECT_EQ(received(), (std::vector<std::vector<std::string>>{{"/x.qel"}}));
}

TEST(InstanceChannel, HandingOverWithNobodyListeningFailsAfterTheTimeout) {
    TempDir dir;
    auto started = std::chrono::steady_clock::now();
    // No socket exists at the path, so every connect fails and is retried every 50 ms until the
    // 300 ms deadline passes.
    auto handed = hand_over_files(dir / "instance.sock", {"/a.qel"}, std::chrono::milliseconds(300));
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(handed);
    EXPECT_NE(handed.error().find("did not answer"), std::string::npos) << handed.error();
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(3));
}

} // namespace
} // namespace qel::host
