#pragma once

// Helpers for the tests of the engine supervisor and the CLI detection: a
// canned HTTP server on loopback, scoped environment changes, fake programs.

#include "main/companion_ports.h"
#include "main/test_support.h"

#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qel::host::testing {

// Sets (or unsets, with nullopt) an environment variable until destroyed.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// True while `pid` runs: neither gone nor a zombie waiting for its parent.
inline bool process_running(pid_t pid) {
    std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// A file with its missing parent folders.
inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    write_text(path, text);
}

// An executable shell script at `path`.
inline void write_script(const std::filesystem::path& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
}

// A whole HTTP answer from a status line, headers and body, with Content-Length.
inline std::string http_answer(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A port on 127.0.0.1 that nothing listens on at the moment it is returned.
inline std::uint16_t unused_loopback_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A loopback server that answers each request path with a canned raw answer
// and then closes; unknown paths get a 404. A path mapped to nullopt is read
// but never answered (the connection stays open until the server stops).
// Requests are recorded as received. It listens on an ephemeral port, or on
// `fixed_port` when that is free (see `listening()`).
class FakeEngine {
  public:
    explicit FakeEngine(std::map<std::string, std::optional<std::string>> answers,
                        std::uint16_t fixed_port = 0)
        : answers_(std::move(answers)) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(fixed_port);
        // Binds over connections of an earlier run still in TIME_WAIT, never over a listener.
        int yes = 1;
        ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening_ = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(listen_fd_, 16) == 0;
        if (!listening_) {
            if (fixed_port == 0)
                ADD_FAILURE() << "the fake engine could not listen";
            return;
        }
        socklen_t length = sizeof address;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeEngine() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listen_fd_);
    }
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    std::uint16_t port() const { return port_; }
    // False only when a fixed port was asked for and something else holds it.
    bool listening() const { return listening_; }

    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    void serve() {
        std::vector<int> held;
        while (!stopping_) {
            pollfd waiting{listen_fd_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::string request = read_request(fd);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            std::string path = request_path(request);
            auto it = answers_.find(path);
            if (it != answers_.end() && !it->second) {
                held.push_back(fd);
                continue;
            }
            std::string answer = it != answers_.end() ? *it->second : http_answer("404 Not Found", "{}");
            ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(fd);
        }
        for (int fd : held)
            ::close(fd);
    }

    static std::string read_request(int fd) {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd waiting{fd, POLLIN, 0};
            if (::poll(&waiting, 1, 1000) <= 0)
                break;
            ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        return request;
    }

    static std::string request_path(const std::string& request) {
        std::size_t start = request.find(' ');
        std::size_t end = request.find(' ', start + 1);
        return start == std::string::npos || end == std::string::npos
                   ? std::string()
                   : request.substr(start + 1, end - start - 1);
    }

    std::map<std::string, std::optional<std::string>> answers_;
    int listen_fd_ = -1;
    bool listening_ = false;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// Another copy of the application, as far as a test can tell: on the product's
// local engine and CLI bridge ports (when free; otherwise something foreign
// holds them already) it answers like a healthy local engine. A test that
// passes with this running depends on neither port.
class ForeignCompanions {
  public:
    ForeignCompanions()
        : engine_(answers(), kDefaultEnginePort), cli_bridge_(answers(), kDefaultCliBridgePort) {}

  private:
    static std::map<std::string, std::optional<std::string>> answers() {
        const std::string health = R"({"ok":true,"service":"qel-local-engine","modelsRoot":"/foreign"})";
        return {{"/health", http_answer("200 OK", health)},
                {"/capabilities/models", http_answer("200 OK", R"({"capabilities":{"foreign":true}})")},
                {"/models", http_answer("200 OK", R"({"modelsRoot":"/foreign","models":[{"id":"f"}]})")}};
    }

    FakeEngine engine_;
    FakeEngine cli_bridge_;
};

} // namespace qel::host::testing
