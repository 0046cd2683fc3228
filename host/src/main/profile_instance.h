#pragma once

#include "main/posix_io.h"
#include "main/result.h"

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel::host {

// One running copy of the application per profile (data directory): two
// copies on one profile break each other's IndexedDB ("database is locked")
// and lose each other's local-storage writes. The first copy holds a lock on
// a file in the data directory for its whole life and listens on a local
// socket; a later launch finds the lock held, hands its project files over
// the socket and exits.

// Takes the profile's lock (an exclusive flock on "instance.lock" in
// `data_dir`, which is created if missing). The descriptor holds the lock
// until it is closed, which the system also does when the process dies.
// nullopt: another process holds it. Failure: the lock could not be made.
Result<std::optional<UniqueFd>> lock_profile(const std::string& data_dir);

// Where the copy holding the profile's lock listens: "instance.sock" in the
// data directory, or, when that path is too long for a socket address, a
// name made from it in the user's runtime folder.
std::string instance_socket_path(const std::string& data_dir);

// The listening side, on the thread-default main context. Only processes of
// the same user are heard; a message is one JSON array of path strings and a
// newline (at most 64 KiB), answered with "ok\n" once `on_files` has run.
class InstanceChannel {
  public:
    using OnFiles = std::function<void(std::vector<std::string> files)>;

    // Call only while holding the profile's lock: a socket left at the path
    // by a dead copy is replaced.
    static Result<std::unique_ptr<InstanceChannel>> listen(const std::string& socket_path, OnFiles on_files);

    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;
    ~InstanceChannel(); // stops listening and removes the socket

  private:
    InstanceChannel(std::string path, OnFiles on_files)
        : path_(std::move(path)), on_files_(std::move(on_files)) {}
    static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);
    void serve(GSocketConnection* connection);

    std::string path_;
    OnFiles on_files_;
    GSocketService* service_ = nullptr;
};

// Hands `files` to the copy listening at `socket_path` and waits for its
// answer. A copy still starting may not listen yet, so connecting is retried
// until `timeout` has passed.
Result<Done> hand_over_files(const std::string& socket_path, const std::vector<std::string>& files,
                             std::chrono::milliseconds timeout);

} // namespace qel::host
