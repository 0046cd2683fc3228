/*
 * Keeps each profile to a single running copy and passes a later launch's files to that copy.
 * `lock_profile` takes a non-blocking exclusive flock on a file in the data directory; only the
 * winner then calls `InstanceChannel::listen`, which replaces any leftover socket at the path from
 * `instance_socket_path` and serves connections on the thread-default main context. `serve`
 * accepts one newline-terminated JSON array of strings from a peer of the same user, hands the
 * strings to the callback and answers "ok\n". `hand_over_files` is the client side: it retries the
 * connect until its deadline, sends the array and waits for that answer.
 */
#include "main/profile_instance.h"

#include "main/app_config.h"

#include <gio/gunixsocketaddress.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace qel::host {

namespace fs = std::filesystem;

namespace {

// The read loop stops once the message is longer than this, so a message can overrun it by up to
// one buffer before being dropped.
constexpr std::size_t kMaxMessage = 64 * 1024;
// Applied to each blocking receive in `serve`, which runs on the main context, so a silent peer
// stalls the context for about this long before the receive fails.
constexpr guint kReadTimeoutSeconds = 2;

} // namespace

Result<std::optional<UniqueFd>> lock_profile(const std::string& data_dir) {
    using Out = Result<std::optional<UniqueFd>>;
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    if (ec)
        return Out::failure(os_error_text(ec.value()));
    std::string path = (fs::path(data_dir) / "instance.lock").string();
    // O_NOFOLLOW makes the open fail if the lock file's name is a symbolic link.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return Out::failure(os_error_text(errno));
    // LOCK_NB returns at once instead of waiting; EWOULDBLOCK means another descriptor holds the
    // lock, which is reported as success with nullopt rather than as an error.
    if (retry_on_eintr([&] { return ::flock(fd.get(), LOCK_EX | LOCK_NB); }) != 0) {
        if (errno == EWOULDBLOCK)
            return Out::success(std::nullopt);
        return Out::failure(os_error_text(errno));
    }
    // The lock lasts exactly as long as the returned descriptor stays open.
    return Out::success(std::optional<UniqueFd>(std::move(fd)));
}

std::string instance_socket_path(const std::string& data_dir) {
    std::string path = (fs::path(data_dir) / "instance.sock").string();
    // Strictly less than the size of `sun_path`, so the terminating NUL still fits.
    if (path.size() < sizeof(sockaddr_un{}.sun_path))
        return path;
    // The first 16 hex characters of the SHA-256 of `data_dir` name the socket, so the same
    // directory always maps to the same fallback path and different directories almost surely to
    // different ones.
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, data_dir.c_str(), -1);
    std::string name = "instance-" + std::string(digest, 16) + ".sock";
    g_free(digest);
    return (fs::path(g_get_user_runtime_dir()) / config::kApplicationId / name).string();
}

Result<std::unique_ptr<InstanceChannel>> InstanceChannel::listen(const std::string& socket_path,
                                                                 OnFiles on_files) {
    using Out = Result<std::unique_ptr<InstanceChannel>>;
    std::error_code ec;
    // A failure here is not reported directly; it surfaces as the add-address failure below.
    fs::create_directories(fs::path(socket_path).parent_path(), ec);
    // Only the lock holder gets here, so whatever is at the path is a dead
    // copy's socket.
    ::unlink(socket_path.c_str());
    // The constructor is private, so the object is made with `new` here rather than through
    // `make_unique`.
    std::unique_ptr<InstanceChannel> channel(new InstanceChannel(socket_path, std::move(on_files)));
    channel->service_ = g_socket_service_new();
    auto address = g_unix_socket_address_new(socket_path.c_str());
    GError* error = nullptr;
    gboolean added =
        g_socket_listener_add_address(G_SOCKET_LISTENER(channel->service_), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
    g_object_unref(address);
    if (!added) {
        std::string text = error ? error->message : "unknown error";
        g_clear_error(&error);
        return Out::failure("the instance socket could not listen: " + text);
    }
    ::chmod(socket_path.c_str(), 0600);
    // The raw channel pointer is the handler's user data; the destructor stops and closes the
    // service before the channel goes away.
    g_signal_connect(channel->service_, "incoming", G_CALLBACK(on_incoming), channel.get());
    g_socket_service_start(channel->service_);
    return Out::success(std::move(channel));
}

InstanceChannel::~InstanceChannel() {
    if (service_) {
        g_socket_service_stop(service_);
        g_socket_listener_close(G_SOCKET_LISTENER(service_));
        g_object_unref(service_);
        ::unlink(path_.c_str());
    }
}

// Returning TRUE tells GIO the connection is handled, so no other "incoming" handler runs for it.
gboolean InstanceChannel::on_incoming(GSocketService*, GSocketConnection* connection, GObject*,
                                      gpointer self) {
    static_cast<InstanceChannel*>(self)->serve(connection);
    return TRUE;
}

void InstanceChannel::serve(GSocketConnection* connection) {
    GSocket* socket = g_socket_connection_get_socket(connection);
    // Another user's process could reach a socket in a shared folder; only
    // this user's own launches may hand files over.
    GCredentials* credentials = g_socket_get_credentials(socket, nullptr);
    // A connection whose credentials cannot be read is treated like another user's and closed
    // without an answer.
    bool same_user = credentials && g_credentials_get_unix_user(credentials, nullptr) == ::geteuid();
    if (credentials)
        g_object_unref(credentials);
    if (!same_user)
        return;
    // The socket is blocking with a timeout, so `serve` reads synchronously on the main context
    // instead of waiting for events.
    g_socket_set_timeout(socket, kReadTimeoutSeconds);
    g_socket_set_blocking(socket, TRUE);
    std::string message;
    char buffer[4096];
    // Reads until a newline appears or the message exceeds the limit. For example, 70 KiB with no
    // newline, read in 4096-byte pieces, stops after 17 reads (69632 bytes) and is then dropped
    // below.
    while (message.find('\n') == std::string::npos && message.size() <= kMaxMessage) {
        gssize n = g_socket_receive(socket, buffer, sizeof buffer, nullptr, nullptr);
        // Zero means the peer closed; a negative value means an error or the timeout. Either way
        // the connection ends without an answer.
        if (n <= 0)
            return;
        message.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t end = message.find('\n');
    if (end == std::string::npos)
        return;
    // Without a callback and with exceptions off, bad JSON yields a discarded value, which is not
    // an array. Bytes after the first newline are ignored.
    auto list = nlohmann::json::parse(message.substr(0, end), nullptr, false);
    if (!list.is_array())
        return;
    std::vector<std::string> files;
    // Items that are not strings are skipped, so [1, "a"] delivers just {"a"}.
    for (const auto& item : list) {
        if (item.is_string())
            files.push_back(item.get<std::string>());
    }
    // The callback runs before the answer is sent, so "ok" means the files were already delivered;
    // a failed send is ignored.
    on_files_(std::move(files));
    g_socket_send(socket, "ok\n", 3, nullptr, nullptr);
}

Result<Done> hand_over_files(const std::string& socket_path, const std::vector<std::string>& files,
                             std::chrono::milliseconds timeout) {
    sockaddr_un address{};
    // The path and its NUL must both fit, so a path exactly as long as `sun_path` is rejected;
    // `memcpy` copies the NUL too.
    if (socket_path.size() >= sizeof address.sun_path)
        return Result<Done>::failure("the instance socket path is too long");
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    UniqueFd fd;
    for (;;) {
        // A fresh socket for each attempt; assigning it closes the previous one.
        fd = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd)
            return Result<Done>::failure(os_error_text(errno));
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            break;
        // The connect error is saved here so the final message reports why the last attempt
        // failed.
        int error = errno;
        if (std::chrono::steady_clock::now() >= deadline)
            return Result<Done>::failure("the running copy did not answer: " + os_error_text(error));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Whatever is left before the deadline becomes the send and receive timeout, with a floor of
    // 100 ms: 30 ms left gives {0, 100000}, and 2.5 s left gives {2, 500000}.
    auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 100000)
        left = std::chrono::microseconds(100000);
    timeval limit{static_cast<time_t>(left.count() / 1000000),
                  static_cast<suseconds_t>(left.count() % 1000000)};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    // Compact `dump` output contains no raw newline (newlines inside strings are escaped), so the
    // final "\n" is the only line end the server sees.
    std::string message = nlohmann::json(files).dump() + "\n";
    if (auto sent = send_all(fd.get(), message); !sent)
        return Result<Done>::failure("the running copy did not take the files: " + sent.error());
    std::string answer;
    char buffer[16];
    while (answer.find('\n') == std::string::npos) {
        ssize_t n = retry_on_eintr([&] { return ::recv(fd.get(), buffer, sizeof buffer, 0); });
        // The server closes without answering for messages it drops, and a timeout also ends up
        // here.
        if (n <= 0)
            return Result<Done>::failure("the running copy did not confirm the files");
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    // Only the exact three bytes count as acceptance; anything else, extra bytes included, is a
    // refusal.
    if (answer != "ok\n")
        return Result<Done>::failure("the running copy refused the files");
    return Result<Done>::success({});
}

} // namespace qel::host
