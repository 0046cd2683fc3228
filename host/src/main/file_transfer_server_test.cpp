/*
 * Tests the loopback file endpoint by running a real FileTransferServer on its own thread and main
 * loop, and talking to it with raw HTTP/1.1 over loopback sockets. SetUp grants one temporary
 * folder, starts the server and waits for its URL before parsing the port from it; TearDown quits
 * that loop and joins the thread. request() builds a complete, acceptable request by default, so
 * each test overrides only the field it checks. http_exchange reads until the server closes the
 * connection, while headers_only_exchange stops at the end of the answer's head, which is how the
 * early-refusal cases prove that no body was awaited.
 */
#include "main/file_transfer_server.h"
#include "main/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qel::host {
namespace {

using testing::other_entries;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

struct HttpAnswer {
    int status = 0;
    // Names are folded to lower case while parsing, so lookups do not depend on the casing the
    // server sends.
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
    // EXPECT rather than ASSERT: a failed connect or send is recorded and the function still
    // returns an answer, whose status 0 then fails the caller's own check.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string raw;
    char buffer[65536];
    // Reads until recv returns 0 or an error; every request from request() carries "Connection:
    // close", so the server's close is what ends this loop, and no timeout is set here.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        raw.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);

    HttpAnswer answer;
    // Without a complete head the answer keeps status 0 and an empty body.
    std::size_t head_end = raw.find("\r\n\r\n");
    if (head_end == std::string::npos)
        return answer;
    std::string head = raw.substr(0, head_end);
    // The 4 skips the blank line's "\r\n\r\n"; no transfer decoding is done, so the body is the
    // raw bytes after the head.
    answer.body = raw.substr(head_end + 4);
    // %*d skips the minor version, so "HTTP/1.1 403 Forbidden" yields 403.
    std::sscanf(head.c_str(), "HTTP/1.%*d %d", &answer.status);
    // Header lines start after the status line's first CRLF; each pass takes the text up to the
    // next CRLF, and the last line runs to the end of the head.
    for (std::size_t at = head.find("\r\n"); at != std::string::npos;) {
        std::size_t next = head.find("\r\n", at + 2);
        std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // The value starts at the first non-space after the colon, so "X-Qel-File-Size: 10"
            // stores "10" under "x-qel-file-size".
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
        // Only the test folder is granted; everything in it may be read and written.
        grants_.grant_folder(dir_.path().string(), false);
        // The promise carries the URL out of the server thread; it is set only after start()
        // returns, so the test never connects before the server listens, and "" on failure trips
        // the ASSERT below.
        std::promise<std::string> started;
        auto url = started.get_future();
        thread_ = std::thread([this, &started] {
            // A fresh context made the thread default lets the server's sources attach to this
            // thread's loop rather than the test thread's.
            GMainContext* context = g_main_context_new();
            g_main_context_push_thread_default(context);
            loop_ = g_main_loop_new(context, FALSE);
            {
                // The server lives in this block so it is destroyed while the loop and context it
                // used still exist.
                FileTransferServer server(token_, grants_);
                auto result = server.start();
                started.set_value(result ? result.value() : "");
                // Runs until TearDown calls g_main_loop_quit.
                g_main_loop_run(loop_);
            }
            g_main_loop_unref(loop_);
            g_main_context_pop_thread_default(context);
            g_main_context_unref(context);
        });
        // Blocks until the server thread has called set_value, which also makes its earlier write
        // of loop_ visible to TearDown.
        url_ = url.get();
        ASSERT_FALSE(url_.empty());
        std::sscanf(url_.c_str(), "http://127.0.0.1:%d/file", &port_);
    }
    void TearDown() override {
        // Quitting makes g_main_loop_run return on the server thread, which then destroys the
        // server and releases the loop and context before join returns.
        g_main_loop_quit(loop_);
        thread_.join();
    }

    // Empty host or token mean this endpoint's own values; an empty origin leaves the Origin
    // header out entirely, which is how "no origin" cases are built.
    std::string request(const std::string& method, const std::string& path, const std::string& extra_headers,
                        const std::string& body = "", const std::string& host = "",
                        const std::string& origin = "qel://app", const std::string& token = "") {
        std::string text = method + " /file HTTP/1.1\r\n";
        text += "Host: " + (host.empty() ? "127.0.0.1:" + std::to_string(port_) : host) + "\r\n";
        if (!origin.empty())
            text += "Origin: " + origin + "\r\n";
        text += "X-Qel-Host-Token: " + (token.empty() ? token_.value() : token) + "\r\n";
        // With no reserved characters allowed, '/' is escaped too, so the whole path travels as
        // one encoded header value.
        char* escaped = g_uri_escape_string(path.c_str(), nullptr, FALSE);
        text += std::string("X-Qel-File-Path: ") + escaped + "\r\n";
        g_free(escaped);
        text += extra_headers;
        // Content-Length is always sent, even for an empty body, and "Connection: close" lets
        // http_exchange read to the end of the stream.
        text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        return text;
    }

    // The wrong-token cases use 64 'b's, the same length, so only the token's content differs.
    BridgeToken token_{std::string(64, 'a')};
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    std::string url_;
    int port_ = 0;
    // Only dir_ is granted in SetUp; outside_ is never granted and serves as the place a refused
    // request must not reach.
    TempDir dir_;
    TempDir outside_;
    PathGrants grants_;
};

// Each case changes exactly one thing from an acceptable read: the Host, the Origin, the token, or
// a preflight from another origin.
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
        // A refusal must not carry the file's content in its body.
        EXPECT_EQ(answer.body.find("secret"), std::string::npos) << c.name;
        // Only the application's own origin is ever allowed to read an answer.
        auto allowed = answer.headers.find("access-control-allow-origin");
        // Either no CORS header or the application's origin, so a page from another origin could
        // not read even the refusal.
        EXPECT_TRUE(allowed == answer.headers.end() || allowed->second == "qel://app") << c.name;
    }
}

// A preflight from the application's origin is answered 204 with the origin, the token header
// among the allowed headers, and exactly GET and PUT as methods.
TEST_F(FileTransferServerTest, AnswersThePreflightOfTheApplicationPage) {
    HttpAnswer answer = http_exchange(port_, request("OPTIONS", "/x", ""));
    EXPECT_EQ(answer.status, 204);
    EXPECT_EQ(answer.headers["access-control-allow-origin"], "qel://app");
    EXPECT_NE(answer.headers["access-control-allow-headers"].find("X-Qel-Host-Token"), std::string::npos);
    EXPECT_EQ(answer.headers["access-control-allow-methods"], "GET, PUT");
}

// Offset 2 and length 5 of "0123456789" give "23456"; X-Qel-File-Size reports the whole file's 10
// bytes, not the part's length.
TEST_F(FileTransferServerTest, ReadsRangesAndNoticesAChangedFile) {
    write_text(dir_.path() / "data.bin", "0123456789");
    HttpAnswer part =
        http_exchange(port_, request("GET", dir_ / "data.bin", "X-Qel-Offset: 2\r\nX-Qel-Length: 5\r\n"));
    ASSERT_EQ(part.status, 200);
    EXPECT_EQ(part.body, "23456");
    EXPECT_EQ(part.headers["x-qel-file-size"], "10");
    EXPECT_EQ(part.headers["access-control-allow-origin"], "qel://app");
    // The version is kept as an opaque string and only sent back, never interpreted.
    const std::string version = part.headers["x-qel-file-version"];
    ASSERT_FALSE(version.empty());

    // Offset 7 with length 9 reaches past the end; the answer is cut to the 3 bytes left, "789",
    // still with status 200.
    HttpAnswer same = http_exchange(
        port_, request("GET", dir_ / "data.bin",
                       "X-Qel-Offset: 7\r\nX-Qel-Length: 9\r\nX-Qel-File-Version: " + version + "\r\n"));
    EXPECT_EQ(same.status, 200);
    EXPECT_EQ(same.body, "789");

    // The new content has the same 10 bytes, so the 409 below can come only from the changed
    // version, not from a changed size.
    write_text(dir_.path() / "data.bin", "changed!!!");
    HttpAnswer changed = http_exchange(
        port_, request("GET", dir_ / "data.bin",
                       "X-Qel-Offset: 0\r\nX-Qel-Length: 9\r\nX-Qel-File-Version: " + version + "\r\n"));
    EXPECT_EQ(changed.status, 409);
    EXPECT_EQ(changed.body, "the file changed while it was being read");

    HttpAnswer missing =
        http_exchange(port_, request("GET", dir_ / "none.bin", "X-Qel-Offset: 0\r\nX-Qel-Length: 9\r\n"));
    EXPECT_EQ(missing.status, 500);
    // A missing file is a 500 whose body is the operating system's error text.
    EXPECT_EQ(missing.body, "No such file or directory (os error 2)");

    HttpAnswer no_range = http_exchange(port_, request("GET", dir_ / "data.bin", ""));
    // A GET without offset and length is refused with 400.
    EXPECT_EQ(no_range.status, 400);
}

// Two 4-byte parts of an 8-byte upload are sent last part first; the target file, in a folder that
// does not yet exist, must appear only once both parts have arrived.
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
    // After the first part to arrive, nothing is visible at the target yet.
    EXPECT_FALSE(std::filesystem::exists(target));
    HttpAnswer first = part("0", "abcd");
    EXPECT_EQ(first.status, 200);
    // The part that completes the upload is answered with the JSON body "null", and the file then
    // holds both parts in offset order.
    EXPECT_EQ(first.body, "null");
    EXPECT_EQ(read_text(target), "abcdWXYZ");

    // A PUT without upload headers is refused with 400 and leaves the committed file untouched.
    HttpAnswer unlabelled = http_exchange(port_, request("PUT", target, "", "abc"));
    EXPECT_EQ(unlabelled.status, 400);
    EXPECT_EQ(read_text(target), "abcdWXYZ");
}

// Sends the request's headers alone and reads the answer: a server that
// wanted the body first would leave this waiting until the timeout.
HttpAnswer headers_only_exchange(int port, const std::string& head) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A 5-second receive timeout bounds the wait: if the server waited for the body, recv fails,
    // the status stays 0 and the test fails instead of hanging.
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::send(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    std::string raw;
    char buffer[4096];
    // Stops at the end of the head, so a refusal's body may be cut short; only the status is
    // checked.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        raw.append(buffer, static_cast<std::size_t>(n));
        if (raw.find("\r\n\r\n") != std::string::npos)
            break;
    }
    ::close(fd);
    HttpAnswer answer;
    std::sscanf(raw.c_str(), "HTTP/1.%*d %d", &answer.status);
    std::size_t head_end = raw.find("\r\n\r\n");
    if (head_end != std::string::npos)
        answer.body = raw.substr(head_end + 4);
    return answer;
}

// One request head per case, varied in a single field from an acceptable upload, with the status
// the server must answer.
struct EarlyRefusalCase {
    const char* name;
    const char* method;
    const char* host; // "" for the endpoint's own
    const char* origin;
    bool right_token;
    const char* path;  // under the granted folder unless absolute
    const char* extra; // more headers
    int status;
};

class FileTransferEarlyRefusal : public FileTransferServerTest,
                                 public ::testing::WithParamInterface<EarlyRefusalCase> {};

// A caller announces a 1 GiB body and sends none of it: every refusal must
// come from the headers alone, or the exchange would hang.
TEST_P(FileTransferEarlyRefusal, RefusesFromTheHeadersBeforeAnyBodyIsRead) {
    const EarlyRefusalCase& c = GetParam();
    // A path starting with '/' is placed under the ungranted outside_ folder, so "/a.bin" becomes
    // outside_/a.bin; any other path goes under the granted dir_.
    std::string path = c.path[0] == '/' ? outside_.path().string() + c.path : dir_ / c.path;
    std::string head = std::string(c.method) + " /file HTTP/1.1\r\n";
    head += "Host: " + (*c.host ? std::string(c.host) : "127.0.0.1:" + std::to_string(port_)) + "\r\n";
    if (*c.origin)
        head += std::string("Origin: ") + c.origin + "\r\n";
    head += "X-Qel-Host-Token: " + (c.right_token ? token_.value() : std::string(64, 'b')) + "\r\n";
    char* escaped = g_uri_escape_string(path.c_str(), nullptr, FALSE);
    head += std::string("X-Qel-File-Path: ") + escaped + "\r\n";
    g_free(escaped);
    // Every case announces a 1073741824-byte upload in a single part at offset 0, so an accepted
    // head would lead to waiting for a large body.
    head +=
        "X-Qel-Upload-Id: big\r\nX-Qel-Total-Size: 1073741824\r\nX-Qel-Part-Count: 1\r\nX-Qel-Offset: 0\r\n";
    head += c.extra;
    // The blank line ends the head; no body byte is ever sent.
    head += "\r\n";
    HttpAnswer answer = headers_only_exchange(port_, head);
    EXPECT_EQ(answer.status, c.status);
    // Neither folder gains an entry, so the refusal came before any temporary file was created.
    EXPECT_TRUE(other_entries(dir_.path()).empty()) << "no temporary file was started";
    EXPECT_TRUE(other_entries(outside_.path()).empty());
}

// 67108865 is named as one byte over the cap, a chunked body is refused as 411 since its size is
// not known up front, and DELETE is refused with 405.
INSTANTIATE_TEST_SUITE_P(
    Requests, FileTransferEarlyRefusal,
    ::testing::Values(EarlyRefusalCase{"foreign_host", "PUT", "evil.example", "qel://app", true, "a.bin",
                                       "Content-Length: 1073741824\r\n", 403},
                      EarlyRefusalCase{"foreign_origin", "PUT", "", "http://evil.example", true, "a.bin",
                                       "Content-Length: 1073741824\r\n", 403},
                      EarlyRefusalCase{"no_origin", "PUT", "", "", true, "a.bin",
                                       "Content-Length: 1073741824\r\n", 403},
                      EarlyRefusalCase{"wrong_token", "PUT", "", "qel://app", false, "a.bin",
                                       "Content-Length: 1073741824\r\n", 403},
                      EarlyRefusalCase{"oversized_part", "PUT", "", "qel://app", true, "a.bin",
                                       "Content-Length: 1073741824\r\n", 413},
                      EarlyRefusalCase{"just_over_the_cap", "PUT", "", "qel://app", true, "a.bin",
                                       "Content-Length: 67108865\r\n", 413},
                      EarlyRefusalCase{"chunked_body", "PUT", "", "qel://app", true, "a.bin",
                                       "Transfer-Encoding: chunked\r\n", 411},
                      EarlyRefusalCase{"path_not_granted", "PUT", "", "qel://app", true, "/a.bin",
                                       "Content-Length: 4\r\n", 403},
                      EarlyRefusalCase{"delete_method", "DELETE", "", "qel://app", true, "a.bin",
                                       "Content-Length: 4\r\n", 405}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads of an ungranted file, of a link in the granted folder pointing out of it, and of a system
// file are all refused with 403 and "is not granted", so the link is judged by where it leads.
TEST_F(FileTransferServerTest, RefusesReadsOfPathsNotGrantedAndOversizedRanges) {
    write_text(outside_.path() / "secret.txt", "secret");
    std::filesystem::create_symlink(outside_.path() / "secret.txt", dir_.path() / "link.txt");
    for (const std::string& path : {outside_ / "secret.txt", dir_ / "link.txt", std::string("/etc/passwd")}) {
        HttpAnswer answer =
            http_exchange(port_, request("GET", path, "X-Qel-Offset: 0\r\nX-Qel-Length: 100\r\n"));
        EXPECT_EQ(answer.status, 403) << path;
        EXPECT_NE(answer.body.find("is not granted"), std::string::npos) << answer.body;
        EXPECT_EQ(answer.body.find("secret\n"), std::string::npos);
    }
    write_text(dir_.path() / "data.bin", "0123456789");
    HttpAnswer huge = http_exchange(
        port_, request("GET", dir_ / "data.bin", "X-Qel-Offset: 0\r\nX-Qel-Length: 68719476736\r\n"));
    EXPECT_EQ(huge.status, 413);
}

} // namespace
} // namespace qel::host
