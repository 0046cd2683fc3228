/*
 * Starts child programs with posix_spawn and tracks them until they are reaped. spawn plans every
 * descriptor the child gets: stdin from /dev/null, stdout and stderr to null, inherited or a pipe,
 * and an optional secret pipe at a fixed descriptor, with the rest closed. It then sets default
 * signal handling and optionally a new process group, builds the environment and launches. The
 * returned ChildProcess owns the pid and the host's pipe ends, records whether the pid was reaped,
 * and signals only an unreaped pid. run_captured builds on these: it keeps stdout up to a limit
 * while draining stderr, then waits for the exit or kills the whole group at the deadline.
 */
#include "main/process_runner.h"

#include "main/posix_io.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The host's own environment, which child_environment copies, so a change made to it before a
// spawn reaches the child.
extern char** environ;

namespace qel::host {

namespace {

// Frees posix_spawn's helper objects however spawn() returns.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The name part of a NAME=value entry; an entry without '=' is all name, since find gives npos and
// substr then takes the whole string.
std::string variable_name(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// Drops each variable named in `removals` or set by an override, then appends the overrides, so an
// override replaces a variable rather than doubling it. Example: PATH=/bin and HOME=/h, with
// overrides {PATH=/x} and removals {HOME}, give just PATH=/x.
std::vector<std::string> child_environment(const std::vector<std::string>& overrides,
                                           const std::vector<std::string>& removals) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text(*entry);
        bool replaced = std::find(removals.begin(), removals.end(), variable_name(text)) != removals.end();
        for (const auto& override_entry : overrides)
            replaced = replaced || variable_name(override_entry) == variable_name(text);
        if (!replaced)
            entries.push_back(std::move(text));
    }
    entries.insert(entries.end(), overrides.begin(), overrides.end());
    return entries;
}

// Builds the null-terminated char* array posix_spawn wants. The pointers point into `texts`, which
// must stay alive and unchanged until the spawn returns.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Wires one standard stream; returns the host's read end for a capture.
int plan_stream(SpawnSetup& setup, int target, ChildStream how, UniqueFd& read_end, UniqueFd& write_end) {
    // Returns 0 or an errno-style code, like the posix_spawn_file_actions calls, so spawn can
    // chain its steps on one `error`. Null opens /dev/null for writing, since only stdout and
    // stderr are planned here.
    switch (how) {
    case ChildStream::Null:
        return posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", O_WRONLY, 0);
    case ChildStream::Inherit:
        return 0;
    case ChildStream::Capture: {
        int ends[2];
        // Both ends are close-on-exec; the dup2 action gives the child an inheritable copy at
        // `target`, and the host's write end must close before the host can see end of file.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return errno;
        read_end.reset(ends[0]);
        write_end.reset(ends[1]);
        return posix_spawn_file_actions_adddup2(&setup.actions, write_end.get(), target);
    }
    }
    return 0;
}

// A pipe holding `input` whose read end the child gets at `kSecretPipeDescriptor`;
// the input fits the pipe's buffer, so the host writes it all before the child starts.
// With `lifeline`, the write end is kept in `lifeline_end` (close-on-exec, so
// no other child inherits it).
int plan_secret_pipe(SpawnSetup& setup, std::string_view input, bool lifeline, UniqueFd& read_end,
                     UniqueFd& lifeline_end) {
    // No input means no pipe and nothing placed at kSecretPipeDescriptor.
    if (input.empty())
        return 0;
    // Larger input is refused with EMSGSIZE, because the whole input is written here before the
    // child exists to read it.
    if (input.size() > 4096)
        return EMSGSIZE;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return errno;
    // low_read closes when this function returns; only its duplicate in read_end is used for the
    // dup2 action.
    UniqueFd low_read(ends[0]);
    UniqueFd write_end(ends[1]);
    // Above the target, so the dup2 below always makes a fresh, inheritable descriptor.
    read_end.reset(::fcntl(low_read.get(), F_DUPFD_CLOEXEC, kSecretPipeDescriptor + 1));
    if (!read_end)
        return errno;
    // Any write failure is reported as EIO, not its own errno.
    if (auto written = write_all(write_end.get(), input); !written)
        return EIO;
    // Without a lifeline, write_end closes at return, so the child reads the input and then end of
    // file. With one, the child sees end of file only once the host drops lifeline_.
    if (lifeline)
        lifeline_end = std::move(write_end);
    // Added before the closefrom action, so the copy at kSecretPipeDescriptor exists before
    // descriptors above it, read_end's among them, are closed in the child.
    return posix_spawn_file_actions_adddup2(&setup.actions, read_end.get(), kSecretPipeDescriptor);
}

} // namespace

std::string environment_entry(std::string_view name, std::string_view value) {
    std::string entry;
    entry.reserve(name.size() + 1 + value.size());
    return entry.append(name).append(1, '=').append(value);
}

// Each planning step runs only while `error` is still 0, so the first failing step's system text
// is what the caller gets.
Result<ChildProcess> ChildProcess::spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    if (argv.empty())
        return Result<ChildProcess>::failure("no program to start");
    SpawnSetup setup;
    UniqueFd out_read, out_write, err_read, err_write, secret_read, lifeline;
    // Standard input is always /dev/null, so a child never reads the host's input.
    int error = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    if (error == 0)
        error = plan_stream(setup, 1, options.stdout_to, out_read, out_write);
    if (error == 0)
        error = plan_stream(setup, 2, options.stderr_to, err_read, err_write);
    // Long-lived children must not hold the host's other descriptors (sockets,
    // files) open after the host ends, whether or not they were marked close-on-exec.
    if (error == 0)
        error = plan_secret_pipe(setup, options.secret_pipe_input, options.secret_pipe_lifeline, secret_read,
                                 lifeline);
    // Closes from descriptor 3 upward, or from just above kSecretPipeDescriptor when a secret pipe
    // is planned so that it survives. This also closes, in the child, the host pipe ends the
    // earlier dup2 actions copied from.
    if (error == 0)
        error = posix_spawn_file_actions_addclosefrom_np(
            &setup.actions, options.secret_pipe_input.empty() ? 3 : kSecretPipeDescriptor + 1);

    // The child starts with default signal handling, whatever the host changed.
    sigset_t empty, defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    // These two flags make the empty mask and the default handlers for SIGPIPE, SIGINT and SIGTERM
    // take effect in the child.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.own_process_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 puts the child in a new group whose id is its own pid, which kill_and_reap later
        // signals as -pid_.
        posix_spawnattr_setpgroup(&setup.attributes, 0);
    }
    posix_spawnattr_setsigmask(&setup.attributes, &empty);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, flags);
    // An error from any planning step stops here, before a child exists; setup's destructor frees
    // the objects either way.
    if (error != 0)
        return Result<ChildProcess>::failure(os_error_text(error));

    // The arguments are copied because posix_spawn takes non-const char pointers.
    std::vector<std::string> args = argv;
    std::vector<std::string> environment =
        child_environment(options.environment_overrides, options.environment_removals);
    auto arg_pointers = pointers(args);
    auto environment_pointers = pointers(environment);
    pid_t pid = -1;
    // argv[0] is used as a path as given, since posix_spawn, unlike posix_spawnp, does not search
    // PATH.
    error = posix_spawn(&pid, argv[0].c_str(), &setup.actions, &setup.attributes, arg_pointers.data(),
                        environment_pointers.data());
    if (error != 0)
        return Result<ChildProcess>::failure(os_error_text(error));

    // out_write, err_write and secret_read close when spawn returns, so only the child keeps those
    // ends. The captured pipes then reach end of file once the child and whatever it started close
    // them.
    ChildProcess child;
    child.pid_ = pid;
    child.reaped_ = false;
    child.own_group_ = options.own_process_group;
    child.stdout_ = std::move(out_read);
    child.stderr_ = std::move(err_read);
    child.lifeline_ = std::move(lifeline);
    return Result<ChildProcess>::success(std::move(child));
}

// The moved-from object is left with pid -1 and marked reaped, so its destructor neither signals
// nor waits.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), reaped_(std::exchange(other.reaped_, true)),
      own_group_(other.own_group_), exit_status_(other.exit_status_), stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)), lifeline_(std::move(other.lifeline_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // Any child this object held is killed and reaped first, as in the destructor.
        release();
        pid_ = std::exchange(other.pid_, -1);
        reaped_ = std::exchange(other.reaped_, true);
        own_group_ = other.own_group_;
        exit_status_ = other.exit_status_;
        stdout_ = std::move(other.stdout_);
        stderr_ = std::move(other.stderr_);
        lifeline_ = std::move(other.lifeline_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    release();
}

// The pipes and lifeline close first; a child not yet reaped is then killed and waited for.
void ChildProcess::release() {
    stdout_.reset();
    stderr_.reset();
    lifeline_.reset();
    if (!reaped_)
        kill_and_reap();
}

// Returns true while the child runs and false once it is reaped with a status. Returns nullopt for
// a moved-from or default object, or when waitpid fails on this call.
std::optional<bool> ChildProcess::running() {
    if (reaped_)
        return pid_ < 0 ? std::nullopt : std::optional<bool>(false);
    int status = 0;
    pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == 0)
        return true;
    if (got != pid_) {
        forget_if_not_ours();
        return std::nullopt;
    }
    reaped_ = true;
    exit_status_ = status;
    return false;
}

// Blocks until the child exits and returns its raw wait status; once reaped, later calls return
// the stored status without waiting.
std::optional<int> ChildProcess::wait() {
    if (reaped_)
        return exit_status_;
    int status = 0;
    pid_t got = retry_on_eintr([&] { return ::waitpid(pid_, &status, 0); });
    if (got != pid_) {
        forget_if_not_ours();
        return std::nullopt;
    }
    reaped_ = true;
    exit_status_ = status;
    return status;
}

// Only ECHILD marks the pid reaped; any other error leaves it to be tried again.
void ChildProcess::forget_if_not_ours() {
    // Once the pid is no longer our child it may name another process, which must never be signalled.
    if (errno == ECHILD)
        reaped_ = true;
}

void ChildProcess::kill_and_reap() {
    if (reaped_)
        return;
    // Only a child not yet reaped is signalled: a reaped pid may already name another process.
    ::kill(own_group_ ? -pid_ : pid_, SIGKILL);
    wait();
}

namespace {

// Appends up to the capture limit; what is beyond it is dropped.
void keep_output(std::string& text, const char* data, std::size_t size) {
    // Example: with the text 10 bytes short of kCapturedOutputLimit, a 4096-byte read adds only
    // its first 10 bytes; once the text is full nothing more is appended.
    if (text.size() < kCapturedOutputLimit)
        text.append(data, std::min(size, kCapturedOutputLimit - text.size()));
}

} // namespace

// Reads only what is already waiting (poll timeout 0), keeping stdout and discarding stderr.
// Returns as soon as nothing is ready or both streams have ended; poll ignores a negative
// descriptor, so -1 marks a stream as done.
void drain_ready_output(int stdout_fd, int stderr_fd, std::string& stdout_text) {
    int fds_open[2] = {stdout_fd, stderr_fd};
    char buffer[4096];
    while (fds_open[0] >= 0 || fds_open[1] >= 0) {
        pollfd fds[2] = {{fds_open[0], POLLIN, 0}, {fds_open[1], POLLIN, 0}};
        int ready = ::poll(fds, 2, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            ssize_t n = retry_on_eintr([&] { return ::read(fds[i].fd, buffer, sizeof buffer); });
            if (n <= 0) {
                fds_open[i] = -1;
                continue;
            }
            if (i == 0)
                keep_output(stdout_text, buffer, static_cast<std::size_t>(n));
        }
    }
}

Result<CapturedRun> run_captured(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    SpawnOptions options;
    options.stdout_to = ChildStream::Capture;
    options.stderr_to = ChildStream::Capture;
    // Its own process group lets a timeout kill everything the child started, not only the child.
    options.own_process_group = true;
    auto spawned = ChildProcess::spawn(argv, options);
    if (!spawned)
        return Result<CapturedRun>::failure(spawned.error());
    ChildProcess& child = spawned.value();

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto remaining_ms = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        // Clamped at 0 so an overdue deadline ends the loops rather than becoming a negative poll
        // timeout, which would wait forever.
        return std::max<long long>(0, left.count());
    };

    CapturedRun run;
    bool out_open = true, err_open = true;
    bool exited = false;
    char buffer[4096];
    while ((out_open || err_open) && remaining_ms() > 0) {
        pollfd fds[2] = {{out_open ? child.stdout_fd() : -1, POLLIN, 0},
                         {err_open ? child.stderr_fd() : -1, POLLIN, 0}};
        // Short polls, because something the child started may keep the pipes open after it exits.
        int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(50, remaining_ms())));
        if (ready < 0 && errno == EINTR)
            continue;
        // Any other poll failure stops reading; the exit checks below still run.
        if (ready < 0)
            break;
        if (ready == 0) {
            // Both false and nullopt end the reading: the child is gone, or its state can no
            // longer be learned.
            if (child.running() != true) {
                exited = true;
                break;
            }
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            ssize_t n = retry_on_eintr([&] { return ::read(fds[i].fd, buffer, sizeof buffer); });
            // A hung-up stream with no data left reads 0 here, which marks it closed.
            if (n <= 0) {
                (i == 0 ? out_open : err_open) = false;
                continue;
            }
            // Standard error is drained but not kept; output past the limit is dropped.
            if (i == 0)
                keep_output(run.stdout_text, buffer, static_cast<std::size_t>(n));
        }
    }
    // A child may write and exit between a poll that found nothing and the
    // check that saw it gone: what it wrote is still in the pipes.
    if (exited)
        drain_ready_output(out_open ? child.stdout_fd() : -1, err_open ? child.stderr_fd() : -1,
                           run.stdout_text);

    // The streams may also close well before the exit.
    std::optional<bool> running = exited ? std::optional<bool>(false) : child.running();
    while (running == true && remaining_ms() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(10, remaining_ms())));
        running = child.running();
    }
    std::optional<int> status;
    if (running == true) {
        // Still running at the deadline: the whole group is killed, and exit_code stays unset.
        run.timed_out = true;
        child.kill_and_reap();
    } else {
        // Returns the status running() already stored, or waits for it when the child's state was
        // unknown.
        status = child.wait();
    }
    // A child ended by a signal has no exit code, so exit_code is left as it was.
    if (!run.timed_out && status && WIFEXITED(*status))
        run.exit_code = WEXITSTATUS(*status);
    return Result<CapturedRun>::success(std::move(run));
}

} // namespace qel::host
