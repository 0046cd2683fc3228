#pragma once

#include "main/posix_io.h"
#include "main/result.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qel::host {

// Where a child's standard stream goes.
enum class ChildStream {
    Null,    // the null device
    Inherit, // the host's own stream
    Capture, // a pipe the host reads
};

struct SpawnOptions {
    ChildStream stdout_to = ChildStream::Null;
    ChildStream stderr_to = ChildStream::Null;
    // Environment entries ("NAME=value") replacing or adding to the host's own.
    std::vector<std::string> environment_overrides;
    // Names of the host's variables the child does not inherit.
    std::vector<std::string> environment_removals;
    // A process group of its own, so a time-out can end whatever the child started.
    bool own_process_group = false;
    // Bytes the child reads from an inherited pipe at `kSecretPipeDescriptor`:
    // unlike its environment, /proc/<pid>/environ does not show them to the
    // user's other programs. Empty: no pipe.
    std::string secret_pipe_input;
    // Keeps the secret pipe's write end open in the host for as long as the
    // child object lives, so the child reads end-of-file on it the moment the
    // host ends, by kill -9 included, and can end with it.
    bool secret_pipe_lifeline = false;
};

// The descriptor at which a child finds `SpawnOptions::secret_pipe_input`.
inline constexpr int kSecretPipeDescriptor = 3;

// "NAME=value": an entry of `SpawnOptions::environment_overrides`.
std::string environment_entry(std::string_view name, std::string_view value);

// A child process started from an argument array (never through a shell).
// Standard input is always the null device. The destructor kills and reaps a
// child that is still owned, so none is left running or as a zombie.
class ChildProcess {
  public:
    // argv[0] is the executable's path; it is not looked up.
    static Result<ChildProcess> spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }

    // Asks without waiting: true while it runs, false once it has exited (and
    // is reaped), nullopt when the question fails.
    std::optional<bool> running();

    // Waits for the exit and returns the wait status, or nullopt on failure.
    std::optional<int> wait();

    // SIGKILL (to its group when it has one), then waits. Errors are ignored.
    void kill_and_reap();

    // Pipe ends for captured streams, or -1; owned by the child object.
    int stdout_fd() const { return stdout_.get(); }
    int stderr_fd() const { return stderr_.get(); }

  private:
    ChildProcess() = default;
    void forget_if_not_ours();
    void release();

    pid_t pid_ = -1;
    bool reaped_ = true;
    bool own_group_ = false;
    std::optional<int> exit_status_;
    UniqueFd stdout_;
    UniqueFd stderr_;
    // The write end of a lifeline secret pipe (`SpawnOptions::secret_pipe_lifeline`).
    UniqueFd lifeline_;
};

// What a bounded run produced.
struct CapturedRun {
    bool timed_out = false;
    std::optional<int> exit_code; // set when the child exited normally
    std::string stdout_text;      // raw bytes, at most `kCapturedOutputLimit`
};

inline constexpr std::size_t kCapturedOutputLimit = 64 * 1024;

// Reads what the pipes hold at this moment, never waiting: the output a child
// wrote just before it exited. Standard output is appended to `stdout_text`
// (up to `kCapturedOutputLimit`); standard error is read and dropped. Either
// descriptor may be -1.
void drain_ready_output(int stdout_fd, int stderr_fd, std::string& stdout_text);

// Runs `argv` with standard output and error captured and waits at most
// `timeout`; a child still running then is killed (with its group) and reaped.
Result<CapturedRun> run_captured(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

} // namespace qel::host
