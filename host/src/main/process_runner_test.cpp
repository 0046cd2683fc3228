/*
 * Tests for starting and supervising child processes: a spawned child's lifetime is tied to its
 * owning object, its exit status is read once and then kept, and ownership moves with the object.
 * Other tests run small shell scripts that write what they saw (arguments, environment, open
 * descriptors, the secret pipe's bytes) to a file in a temporary folder, which the test then reads
 * back. A forked process stands in for the host to show when a child sees the secret pipe end.
 * Parameterised cases cover `run_captured` and `drain_ready_output` across normal exits, signals,
 * closed or held pipes, hangs and oversized output.
 */
#include "main/process_runner.h"

#include "main/companion_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qel::host {
namespace {

using testing::TempDir;

// Signal 0 delivers nothing and only checks that the pid can be signalled, so this is true for a
// zombie not yet reaped as well as for a running process.
bool process_exists(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

TEST(ChildProcess, DroppingARunningChildKillsAndReapsIt) {
    pid_t pid = -1;
    {
        auto child = ChildProcess::spawn({"/bin/sleep", "30"});
        ASSERT_TRUE(child) << child.error();
        pid = child.value().pid();
        EXPECT_EQ(child.value().running(), true);
    }
    // False here needs both the kill and the reap, since an unreaped zombie would still answer
    // signal 0.
    EXPECT_FALSE(process_exists(pid));
}

TEST(ChildProcess, RunningTurnsFalseOnceExitedAndWaitGivesTheStatus) {
    auto child = ChildProcess::spawn({"/bin/sh", "-c", "exit 7"});
    ASSERT_TRUE(child) << child.error();
    // `wait` returns the raw wait status, so the test decodes it: "exit 7" gives WIFEXITED true
    // and WEXITSTATUS 7.
    auto status = child.value().wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 7);
    EXPECT_EQ(child.value().running(), false);
    // Already reaped: killing again must not signal whatever now has that pid.
    child.value().kill_and_reap();
    // A second `wait` after the reap must give back the status already collected, not fail.
    EXPECT_EQ(child.value().wait(), status);
}

TEST(ChildProcess, MovedChildIsOwnedOnce) {
    auto spawned = ChildProcess::spawn({"/bin/sleep", "30"});
    ASSERT_TRUE(spawned) << spawned.error();
    // The moved-from object must report pid -1, so its destructor has nothing to kill and only
    // `moved` owns the child.
    ChildProcess moved = std::move(spawned.value());
    const pid_t pid = moved.pid();
    EXPECT_EQ(spawned.value().pid(), -1);
    moved.kill_and_reap();
    EXPECT_FALSE(process_exists(pid));
}

// Start errors come back as text built from the system error and its number, for example errno 2
// for a missing program and errno 13 for a file that starts with "#!" but lacks the execute bit.
TEST(ChildProcess, StartFailuresAreErrors) {
    EXPECT_EQ(ChildProcess::spawn({"/nonexistent/program"}).error(),
              "No such file or directory (os error 2)");
    EXPECT_EQ(ChildProcess::spawn({}).error(), "no program to start");
    TempDir dir;
    testing::write_text(dir.path() / "plain", "#!/bin/sh\n");
    EXPECT_EQ(ChildProcess::spawn({(dir.path() / "plain").string()}).error(),
              "Permission denied (os error 13)");
}

// Through a shell, "$(touch x)" would run, "*" would expand and "a b" would split; each bracketed
// value here shows one argument arrived literally.
TEST(ChildProcess, ArgumentsAreNeverInterpretedByAShell) {
    TempDir dir;
    const auto out = dir.path() / "out";
    testing::write_script(dir.path() / "args",
                          "for a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + out.string() + "'");
    auto child = ChildProcess::spawn({(dir.path() / "args").string(), "a b", "$(touch x)", ";", "*"});
    ASSERT_TRUE(child);
    child.value().wait();
    EXPECT_EQ(testing::read_text(out), "[a b][$(touch x)][;][*]");
}

// One variable is inherited unchanged, one inherited value is replaced by an override and one is
// added only by the overrides.
TEST(ChildProcess, EnvironmentOverridesReplaceAndAdd) {
    TempDir dir;
    const auto out = dir.path() / "out";
    testing::ScopedEnv kept("QEL_TEST_KEPT", "kept");
    testing::ScopedEnv replaced("QEL_TEST_REPLACED", "old");
    testing::write_script(
        dir.path() / "env",
        "printf '%s,%s,%s' \"$QEL_TEST_KEPT\" \"$QEL_TEST_REPLACED\" \"$QEL_TEST_ADDED\" > '" + out.string() +
            "'");
    SpawnOptions options;
    options.environment_overrides = {"QEL_TEST_REPLACED=new", "QEL_TEST_ADDED=added"};
    auto child = ChildProcess::spawn({(dir.path() / "env").string()}, options);
    ASSERT_TRUE(child);
    child.value().wait();
    EXPECT_EQ(testing::read_text(out), "kept,new,added");
}

// `ls /proc/$$/fd` lists the shell's own descriptors. Closing `leaked` in the host after the spawn
// does not affect what the child already received.
TEST(ChildProcess, InheritsOnlyTheThreeStandardStreams) {
    TempDir dir;
    const auto out = dir.path() / "fds";
    // Opened without close-on-exec, as a careless library might.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    testing::write_script(dir.path() / "fds", "ls /proc/$$/fd > '" + out.string() + "'");
    auto child = ChildProcess::spawn({(dir.path() / "fds").string()});
    ::close(leaked);
    ASSERT_TRUE(child) << child.error();
    child.value().wait();
    std::string listed = testing::read_text(out);
    // The leaked descriptor must not reach the child; standard input still does.
    std::istringstream names(listed);
    std::vector<std::string> fds;
    for (std::string name; names >> name;)
        fds.push_back(name);
    EXPECT_EQ(std::count(fds.begin(), fds.end(), std::to_string(leaked)), 0) << listed;
    // Standard input (descriptor 0) must still be present even though other descriptors are
    // stripped.
    EXPECT_EQ(std::count(fds.begin(), fds.end(), "0"), 1) << listed;
}

// The script copies descriptor 3 until end-of-file, so the copy finishes only if no other process
// keeps the pipe's write end open.
TEST(ChildProcess, SecretPipeInputIsReadAtItsDescriptorAndNothingElseLeaks) {
    TempDir dir;
    const auto out = dir.path() / "secret";
    const auto fds_out = dir.path() / "fds";
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    testing::write_script(dir.path() / "read",
                          "cat <&3 > '" + out.string() + "'; ls /proc/$$/fd > '" + fds_out.string() + "'");
    SpawnOptions options;
    options.secret_pipe_input = "c0ffee";
    auto child = ChildProcess::spawn({(dir.path() / "read").string()}, options);
    ::close(leaked);
    ASSERT_TRUE(child) << child.error();
    child.value().wait();
    // The host's write end is closed before the child starts, so the read ends.
    EXPECT_EQ(testing::read_text(out), "c0ffee");
    std::istringstream names(testing::read_text(fds_out));
    std::vector<std::string> fds;
    for (std::string name; names >> name;)
        fds.push_back(name);
    EXPECT_EQ(std::count(fds.begin(), fds.end(), std::to_string(kSecretPipeDescriptor)), 1);
    // When 3 is the lowest free descriptor in the host, `leaked` is 3, and then the 3 in the
    // child's list is the secret pipe, so the leak check is skipped.
    if (leaked != kSecretPipeDescriptor) {
        EXPECT_EQ(std::count(fds.begin(), fds.end(), std::to_string(leaked)), 0);
    }
}

// The spawning process stands in for the host: it is killed with SIGKILL, so
// nothing of it runs its destructors, and the child must still see the end.
TEST(ChildProcess, ALifelinePipeEndsAtTheSpawnersDeathAndOnlyWithALifeline) {
    for (bool lifeline : {true, false}) {
        SCOPED_TRACE(lifeline ? "lifeline" : "no lifeline");
        TempDir dir;
        const auto ended = dir.path() / "ended";
        // The script reads the first line from descriptor 3, then reads to end-of-file, appends
        // "end" and renames the temporary file, so the file named `ended` appears only once it is
        // complete.
        testing::write_script(dir.path() / "watch",
                              "read -r s <&3; printf '%s ' \"$s\" > '" + ended.string() +
                                  ".tmp'; cat <&3 > /dev/null; echo end >> '" + ended.string() +
                                  ".tmp'; mv '" + ended.string() + ".tmp' '" + ended.string() + "'");
        // `ready` carries one byte from the forked spawner: 'y' if the spawn succeeded, 'n'
        // otherwise.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t host = ::fork();
        ASSERT_GE(host, 0);
        if (host == 0) {
            SpawnOptions options;
            options.secret_pipe_input = "c0ffee\n";
            options.secret_pipe_lifeline = lifeline;
            auto child = ChildProcess::spawn({(dir.path() / "watch").string()}, options);
            char byte = child ? 'y' : 'n';
            (void)::write(ready[1], &byte, 1);
            // The spawner then sleeps forever, so only the SIGKILL below ends it and none of its
            // destructors run.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ASSERT_EQ(byte, 'y');
        // While the spawner lives, a child with a lifeline is still waiting on it.
        ::usleep(300 * 1000);
        // After 300 ms, a child without a lifeline has already seen end-of-file and written the
        // file; with a lifeline it must still be blocked reading.
        EXPECT_EQ(std::filesystem::exists(ended), !lifeline);
        ::kill(host, SIGKILL);
        ::waitpid(host, nullptr, 0);
        // Polls for up to 100 × 50 ms, that is five seconds, for the child to notice the spawner's
        // death.
        for (int tries = 0; tries < 100 && !std::filesystem::exists(ended); ++tries)
            ::usleep(50 * 1000);
        // In both modes the file holds the first line of the secret input, a space, and "end" on
        // the same line.
        EXPECT_EQ(testing::read_text(ended), "c0ffee end\n");
    }
}

struct RunCase {
    const char* name;
    std::string script;
    std::optional<int> exit_code;
    std::string output;
    bool timed_out;
};

class RunCaptured : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunCaptured, CapturesStandardOutputAndTheExit) {
    // Every case gets 300 ms, so only the two hanging scripts reach the time-out.
    auto run = run_captured({"/bin/sh", "-c", GetParam().script}, std::chrono::milliseconds(300));
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run.value().exit_code, GetParam().exit_code);
    EXPECT_EQ(run.value().stdout_text, GetParam().output);
    EXPECT_EQ(run.value().timed_out, GetParam().timed_out);
}

// Standard input is the null device, so `cat` ends at once. A death by signal leaves no exit code.
// Closing both streams 100 ms before exiting must not lose the exit code. Output that arrives
// after a quiet spell must still be read. A hang keeps its partial output. In the last case
// `sleep` is a child of `sh`, so "never" is never printed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunCaptured,
    ::testing::Values(
        RunCase{"output_and_zero", "echo hi; echo err >&2", 0, "hi\n", false},
        RunCase{"exit_code", "printf x; exit 4", 4, "x", false},
        RunCase{"stdin_is_empty", "cat; echo done", 0, "done\n", false},
        RunCase{"killed_by_signal", "kill -9 $$", std::nullopt, "", false},
        RunCase{"closes_output_then_exits", "exec >&- 2>&-; /bin/sleep 0.1; exit 2", 2, "", false},
        RunCase{"writes_after_a_quiet_poll", "/bin/sleep 0.05; echo 'tool 1.2'", 0, "tool 1.2\n", false},
        RunCase{"hangs", "echo partial; exec /bin/sleep 30", std::nullopt, "partial\n", true},
        RunCase{"hangs_with_a_child", "/bin/sleep 30; echo never", std::nullopt, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct DrainCase {
    const char* name;
    std::string out;
    std::string err;
    // False keeps the write ends open, so reading to end-of-file would block forever; the
    // two-second bound below catches such a wait.
    bool writers_closed; // false: something else still holds the pipes open
};

class DrainReadyOutput : public ::testing::TestWithParam<DrainCase> {};

// The output a child left in its pipes when it exited is read at once, whether
// or not the pipes have reached their end, and never waits for more.
TEST_P(DrainReadyOutput, TakesWhatThePipesHoldWithoutWaiting) {
    int out[2], err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    UniqueFd out_read(out[0]), out_write(out[1]), err_read(err[0]), err_write(err[1]);
    ASSERT_EQ(::write(out_write.get(), GetParam().out.data(), GetParam().out.size()),
              static_cast<ssize_t>(GetParam().out.size()));
    ASSERT_EQ(::write(err_write.get(), GetParam().err.data(), GetParam().err.size()),
              static_cast<ssize_t>(GetParam().err.size()));
    if (GetParam().writers_closed) {
        out_write.reset();
        err_write.reset();
    }
    // The "kept:" prefix checks that the output is appended to the string and does not replace it.
    std::string text = "kept:";
    auto started = std::chrono::steady_clock::now();
    drain_ready_output(out_read.get(), err_read.get(), text);
    // Only standard output is kept; whatever was written to standard error is read and dropped.
    EXPECT_EQ(text, "kept:" + GetParam().out);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

INSTANTIATE_TEST_SUITE_P(Cases, DrainReadyOutput,
                         ::testing::Values(DrainCase{"version_then_end", "codex 0.9.1\n", "", true},
                                           DrainCase{"version_pipe_still_held", "claude 2.0\n", "warn\n",
                                                     false},
                                           DrainCase{"only_errors", "", "boom\n", true},
                                           DrainCase{"nothing_written", "", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunCaptured, OutputIsCutAtTheLimitWhileTheChildDrains) {
    // Writes four times the limit; the child must not block on a full pipe.
    auto run = run_captured({"/bin/sh", "-c", "head -c 262144 /dev/zero | tr '\\0' 'a'; echo; exit 0"},
                            std::chrono::seconds(5));
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run.value().exit_code, 0);
    EXPECT_EQ(run.value().stdout_text.size(), kCapturedOutputLimit);
}

// `sh` starts `sleep` in the background, records its pid and waits; the time-out kills the whole
// group, so the grandchild must go too.
TEST(RunCaptured, ATimedOutGroupLeavesNoProcessBehind) {
    TempDir dir;
    const auto pid_file = dir.path() / "pid";
    auto run = run_captured({"/bin/sh", "-c", "/bin/sleep 30 & echo $! > '" + pid_file.string() + "'; wait"},
                            std::chrono::milliseconds(300));
    ASSERT_TRUE(run);
    EXPECT_TRUE(run.value().timed_out);
    const pid_t grandchild = std::stoi(testing::read_text(pid_file));
    // The grandchild was signalled with its group; an orphan may stay a zombie until the system reaps it.
    for (int i = 0; i < 100 && testing::process_running(grandchild); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(testing::process_running(grandchild));
}

} // namespace
} // namespace qel::host
