#include "main/file_transfer_server.h"
#include "main/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qel::host {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

struct HttpAnswer {
    int status = 0;
    std::map<std::string, std::string> headers; // lower-case names
    std::string body;
};

// A plain HTTP/1.1 exchange over a real loopback socket.
HttpAnswer http_exchange(int port, const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string raw;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        raw.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);

    HttpAnswer answer;
    std::size_t head_end = raw.find("\r\n\r\n");
    if (head_end == std::string::npos)
        return answer;
    std::string head = raw.substr(0, head_end);
    answer.body = raw.substr(head_end + 4);
    std::sscanf(head.c_str(), "HTTP/1.%*d %d", &answer.status);
    for (std::size_t at = head.find("\r\n"); at != std::string::npos;) {
        std::size_t next = head.find("\r\n", at + 2);
        std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            answer.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        at = next;
    }
    return answer;
}

// Runs the endpoint on a thread with its own main loop, as the host's main
// thread would.
class FileTransferServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::promise<std::string> started;
        auto url = started.get_future();
        thread_ = std::thread([this, &started] {
            GMainContext* context = g_main_context_new();
            g_main_context_push_thread_default(context);
            loop_ = g_main_loop_new(context, FALSE);
            {
                FileTransferServer server(token_);
                auto result = server.start();
                started.set_value(result ? result.value() : "");
                g_main_loop_run(loop_);
            }
            g_main_loop_unref(loop_);
            g_main_context_pop_thread_default(context);
            g_main_context_unref(context);
        });
        url_ = url.get();
        ASSERT_FALSE(url_.empty());
        std::sscanf(url_.c_str(), "http://127.0.0.1:%d/file", &port_);
    }
    void TearDown() override {
        g_main_loop_quit(loop_);
        thread_.join();
    }

    std::string request(const std::string& method, const std::string& path, const std::string& extra_headers,
                        const std::string& body = "", const std::string& host = "",
                        const std::string& origin = "qel://app", const std::string& token = "") {
        std::string text = method + " /file HTTP/1.1\r\n";
        text += "Host: " + (host.empty() ? "127.0.0.1:" + std::to_string(port_) : host) + "\r\n";
        if (!origin.empty())
            text += "Origin: " + origin + "\r\n";
        text += "X-Qel-Host-Token: " + (token.empty() ? token_.value() : token) + "\r\n";
        char* escaped = g_uri_escape_string(path.c_str(), nullptr, FALSE);
        text += std::string("X-Qel-File-Path: ") + escaped + "\r\n";
        g_free(escaped);
        text += extra_headers;
        text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        return text;
    }

    BridgeToken token_{std::string(64, 'a')};
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    std::string url_;
    int port_ = 0;
    TempDir dir_;
};

TEST_F(FileTransferServerTest, RefusesCallersThatAreNotTheApplicationPage) {
    write_text(dir_.path() / "secret.txt", "secret");
    const std::string read = "X-Qel-Offset: 0\r\nX-Qel-Length: 100\r\n";
    struct Case {
        const char* name;
        std::string request;
    } cases[] = {
        {"foreign host name", request("GET", dir_ / "secret.txt", read, "", "evil.example:80")},
        {"foreign origin", request("GET", dir_ / "secret.txt", read, "", "", "http://evil.example")},
        {"no origin", request("GET", dir_ / "secret.txt", read, "", "", "")},
        {"wrong token", request("GET", dir_ / "secret.txt", read, "", "", "qel://app", std::string(64, 'b'))},
        {"foreign preflight", request("OPTIONS", dir_ / "secret.txt", "", "", "", "http://evil.example")},
    };
    for (const Case& c : cases) {
        HttpAnswer answer = http_exchange(port_, c.request);
        EXPECT_EQ(answer.status, 403) << c.name;
        EXPECT_EQ(answer.body.find("secret"), std::string::npos) << c.name;
        // Only the application's own origin is ever allowed to read an answer.
        auto allowed = answer.headers.find("access-control-allow-origin");
        EXPECT_TRUE(allowed == answer.headers.end() || allowed->second == "qel://app") << c.name;
    }
}

TEST_F(FileTransferServerTest, AnswersThePreflightOfTheApplicationPage) {
    HttpAnswer answer = http_exchange(port_, request("OPTIONS", "/x", ""));
    EXPECT_EQ(answer.status, 204);
    EXPECT_EQ(answer.headers["access-control-allow-origin"], "qel://app");
    EXPECT_NE(answer.headers["access-control-allow-headers"].find("X-Qel-Host-Token"), std::string::npos);
    EXPECT_EQ(answer.headers["access-control-allow-methods"], "GET, PUT");
}

TEST_F(FileTransferServerTest, ReadsRangesAndNoticesAChangedFile) {
    write_text(dir_.path() / "data.bin", "0123456789");
    HttpAnswer part =
        http_exchange(port_, request("GET", dir_ / "data.bin", "X-Qel-Offset: 2\r\nX-Qel-Length: 5\r\n"));
    ASSERT_EQ(part.status, 200);
    EXPECT_EQ(part.body, "23456");
    EXPECT_EQ(part.headers["x-qel-file-size"], "10");
    EXPECT_EQ(part.headers["access-control-allow-origin"], "qel://app");
    const std::string version = part.headers["x-qel-file-version"];
    ASSERT_FALSE(version.empty());

    HttpAnswer same = http_exchange(
        port_, request("GET", dir_ / "data.bin",
                       "X-Qel-Offset: 7\r\nX-Qel-Length: 9\r\nX-Qel-File-Version: " + version + "\r\n"));
    EXPECT_EQ(same.status, 200);
    EXPECT_EQ(same.body, "789");

    write_text(dir_.path() / "data.bin", "changed!!!");
    HttpAnswer changed = http_exchange(
        port_, request("GET", dir_ / "data.bin",
                       "X-Qel-Offset: 0\r\nX-Qel-Length: 9\r\nX-Qel-File-Version: " + version + "\r\n"));
    EXPECT_EQ(changed.status, 409);
    EXPECT_EQ(changed.body, "the file changed while it was being read");

    HttpAnswer missing =
        http_exchange(port_, request("GET", dir_ / "none.bin", "X-Qel-Offset: 0\r\nX-Qel-Length: 9\r\n"));
    EXPECT_EQ(missing.status, 500);
    EXPECT_EQ(missing.body, "No such file or directory (os error 2)");

    HttpAnswer no_range = http_exchange(port_, request("GET", dir_ / "data.bin", ""));
    EXPECT_EQ(no_range.status, 400);
}

TEST_F(FileTransferServerTest, WritesAnUploadInPartsAtomically) {
    const std::string target = dir_ / "made/here.bin";
    auto part = [&](const char* offset, const std::string& body) {
        return http_exchange(port_,
                             request("PUT", target,
                                     "X-Qel-Upload-Id: up-1\r\nX-Qel-Total-Size: 8\r\nX-Qel-Part-Count: 2\r\n"
                                     "X-Qel-Offset: " +
                                         std::string(offset) + "\r\n",
                                     body));
    };
    HttpAnswer second = part("4", "WXYZ");
    EXPECT_EQ(second.status, 200);
    EXPECT_FALSE(std::filesystem::exists(target));
    HttpAnswer first = part("0", "abcd");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "null");
    EXPECT_EQ(read_text(target), "abcdWXYZ");

    HttpAnswer unlabelled = http_exchange(port_, request("PUT", target, "", "abc"));
    EXPECT_EQ(unlabelled.status, 400);
    EXPECT_EQ(read_text(target), "abcdWXYZ");
}

} // namespace
} // namespace qel::host
