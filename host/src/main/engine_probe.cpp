/*
 * Checks a local engine over plain HTTP/1.x on a raw IPv4 socket, with no HTTP library.
 * request_head builds one fixed request head. send_request connects within a deadline, sets socket
 * read and write time-outs, sends the request and reads until the peer closes. parse_probe_answer
 * then accepts only a valid UTF-8 answer whose status matches and whose whole body is one JSON
 * value. probe_engine uses this for GET checks, and engine_proves_secret uses it for one handshake
 * POST whose 401 answer must carry an HMAC of the host's fresh challenge.
 */
#include "main/engine_probe.h"

#include "main/bridge_token.h"
#include "main/command_outcome.h"
#include "main/posix_io.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace qel::host {

namespace {

// The development origin of the web application, which the engine accepts.
constexpr std::string_view kProbeOrigin = "http://localhost:5173";
// The engine's name in the labels of its proofs.
constexpr std::string_view kEngineService = "qel-local-engine";

// Splits milliseconds into seconds and microseconds for SO_RCVTIMEO and SO_SNDTIMEO; 1500 ms
// becomes {1, 500000}.
timeval to_timeval(std::chrono::milliseconds duration) {
    return timeval{static_cast<time_t>(duration.count() / 1000),
                   static_cast<suseconds_t>((duration.count() % 1000) * 1000)};
}

// Switches the socket to non-blocking, waits up to `timeout` for it to become writable, and reads
// the outcome from SO_ERROR. A poll result of 0 is the time-out, and an immediate success skips
// the wait.
bool connect_within(int fd, const sockaddr_in& target, std::chrono::milliseconds timeout) {
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        if (errno != EINPROGRESS)
            return false;
        pollfd waiting{fd, POLLOUT, 0};
        int ready = retry_on_eintr([&] { return ::poll(&waiting, 1, static_cast<int>(timeout.count())); });
        if (ready <= 0)
            return false;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return false;
    }
    // Puts the original flags back so that later send and recv block, bounded by the socket
    // time-outs, instead of failing at once with EAGAIN.
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

std::optional<std::string> read_until_close(int fd) {
    std::string answer;
    char buffer[16384];
    for (;;) {
        // Because SO_RCVTIMEO is set, an engine that stops sending makes recv fail rather than
        // hang, so the loop ends on close, error or time-out.
        ssize_t got = retry_on_eintr([&] { return ::recv(fd, buffer, sizeof buffer, 0); });
        if (got < 0)
            return std::nullopt; // includes the read time-out
        if (got == 0)
            return answer;
        // Checked before appending, so the buffer never grows past kProbeAnswerLimit; an answer of
        // exactly the limit is still accepted.
        if (answer.size() + static_cast<std::size_t>(got) > kProbeAnswerLimit)
            return std::nullopt;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

} // namespace

std::string EngineAddress::endpoint() const {
    return "http://" + host + ":" + std::to_string(port);
}

std::optional<Json> parse_probe_answer(std::string_view answer, std::string_view status) {
    if (!g_utf8_validate_len(answer.data(), static_cast<gssize>(answer.size()), nullptr))
        return std::nullopt;
    // Everything after the blank line is the body, with no Content-Length or chunked decoding, so
    // a chunked body later fails as JSON.
    std::size_t separator = answer.find("\r\n\r\n");
    if (separator == std::string_view::npos)
        return std::nullopt;
    std::string_view head = answer.substr(0, separator);
    if (!head.starts_with("HTTP/1.1 ") && !head.starts_with("HTTP/1.0 "))
        return std::nullopt;
    // Nine is the length of "HTTP/1.1 ". The status must be followed by a space, a CR or the end
    // of the head: with "200", both "200 OK" and a bare "200" pass, but "2000" does not.
    std::string_view code = head.substr(9);
    if (!code.starts_with(status) ||
        (code.size() > status.size() && code[status.size()] != ' ' && code[status.size()] != '\r'))
        return std::nullopt;
    // Non-throwing parse, so a bad body becomes a discarded value. An all-whitespace body trims to
    // empty and is refused here.
    Json body = Json::parse(trim(answer.substr(separator + 4)), nullptr, false);
    if (body.is_discarded())
        return std::nullopt;
    return body;
}

namespace {

// Sends one request and reads the whole answer, or nothing on any failure.
std::optional<std::string> send_request(const EngineAddress& address, const std::string& request) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(address.port);
    // Only a numeric IPv4 address is accepted; a name such as "localhost" is not resolved and
    // fails here.
    if (::inet_pton(AF_INET, address.host.c_str(), &target.sin_addr) != 1)
        return std::nullopt;
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket || !connect_within(socket.get(), target, address.connect_timeout))
        return std::nullopt;
    timeval read_limit = to_timeval(address.read_timeout);
    timeval write_limit = to_timeval(address.write_timeout);
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &read_limit, sizeof read_limit) != 0 ||
        ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &write_limit, sizeof write_limit) != 0)
        return std::nullopt;
    if (!send_all(socket.get(), request))
        return std::nullopt;
    return read_until_close(socket.get());
}

// The head ends after its last header line with no blank line, so each caller appends either
// "\r\n" or more headers, the blank line and a body. "Connection: close" lets the reader treat the
// peer's close as the end of the answer.
std::string request_head(const EngineAddress& address, std::string_view method, std::string_view path) {
    return std::string(method) + " " + std::string(path) + " HTTP/1.1\r\n" + "Host: " + address.host + ":" +
           std::to_string(address.port) + "\r\n" + "Origin: " + std::string(kProbeOrigin) + "\r\n" +
           "Connection: close\r\n";
}

} // namespace

std::optional<Json> probe_engine(const EngineAddress& address, std::string_view path) {
    auto answer = send_request(address, request_head(address, "GET", path) + "\r\n");
    if (!answer)
        return std::nullopt;
    return parse_probe_answer(*answer);
}

std::string engine_service_proof(std::string_view secret, std::string_view challenge) {
    std::string message(kEngineService);
    message.append("/service:").append(challenge);
    std::unique_ptr<gchar, decltype(&g_free)> digest(
        g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(secret.data()),
                                secret.size(), reinterpret_cast<const guchar*>(message.data()),
                                message.size()),
        &g_free);
    return digest ? std::string(digest.get()) : std::string();
}

bool engine_proves_secret(const EngineAddress& address, std::string_view secret) {
    // Without a secret, no connection is made at all.
    if (secret.empty())
        return false;
    // A fresh random challenge, so no earlier answer can be played back.
    const BridgeToken challenge;
    const std::string body = Json{{"client", "host"}, {"clientChallenge", challenge.value()}}.dump();
    auto answer = send_request(address, request_head(address, "POST", "/auth/handshake") +
                                            "Content-Type: application/json\r\nContent-Length: " +
                                            std::to_string(body.size()) + "\r\n\r\n" + body);
    if (!answer)
        return false;
    // The first call of a handshake is answered "401" with the engine's challenge and its proof.
    std::optional<Json> parsed = parse_probe_answer(*answer, "401");
    if (!parsed || !parsed->is_object())
        return false;
    auto proof = parsed->find("serviceProof");
    if (proof == parsed->end() || !proof->is_string())
        return false;
    // The expected proof is computed locally from the very challenge just sent, so a proof taken
    // from any other exchange fails to match.
    return BridgeToken(engine_service_proof(secret, challenge.value())).matches(proof->get<std::string>());
}

} // namespace qel::host
