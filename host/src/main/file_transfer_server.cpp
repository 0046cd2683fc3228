/*
 * Serves file reads and writes for the application's page over HTTP on an IPv4 loopback port the
 * system picks, at kFileTransferPath. Each request passes two stages: screen runs on headers alone
 * and refuses a wrong Host, Origin, token, method, size or ungranted path before any body is read;
 * handle runs once the body has arrived and answers preflights, reads byte ranges with a version
 * check, or passes PUT parts to ChunkedUploads. start has to run before requests arrive, since it
 * sets host_header_, which screen compares against. A five-second timer drops idle uploads until
 * the destructor removes it.
 */
#include "main/file_transfer_server.h"

#include "main/app_config.h"
#include "main/decimal.h"
#include "main/file_access.h"
#include "main/glib_bytes.h"
#include "main/page_bridge_script.h"

#include <memory>
#include <unistd.h>
#include <vector>

namespace qel::host {

namespace {

// Sent in answer to preflights; a browser lets the page send these request headers only because
// they are listed here.
constexpr const char* kAllowedHeaders =
    "X-Qel-Host-Token, X-Qel-File-Path, X-Qel-Offset, X-Qel-Length, X-Qel-File-Version, X-Qel-Upload-Id, "
    "X-Qel-Total-Size, X-Qel-Part-Count, Content-Type";

void allow_origin(SoupServerMessage* message) {
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin",
                                 std::string(config::kOrigin).c_str());
    soup_message_headers_replace(headers, "Vary", "Origin");
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    // Without exposing these two headers the page's script could not read a range's file size and
    // version.
    soup_message_headers_replace(headers, "Access-Control-Expose-Headers",
                                 "X-Qel-File-Size, X-Qel-File-Version");
}

void reply_text(SoupServerMessage* message, guint status, const std::string& text) {
    soup_server_message_set_status(message, status, nullptr);
    // SOUP_MEMORY_COPY lets the text go out of scope after the call.
    soup_server_message_set_response(message, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, text.data(),
                                     text.size());
}

// Refuses a request from its headers. One that announces a body gets its
// answer on a connection taken over from the server, which would otherwise
// read the whole body before answering: the answer is written at once, the
// sending side shut, and the connection closed a little later so that the
// caller can read the answer before unread body bytes reset it.
void refuse_early(SoupServerMessage* message, guint status, const std::string& text) {
    SoupMessageHeaders* request = soup_server_message_get_request_headers(message);
    SoupEncoding encoding = soup_message_headers_get_encoding(request);
    // A body is announced by chunked encoding, by a body running to the end of the connection, or
    // by a positive Content-Length; without one the normal reply suffices, because nothing is left
    // unread.
    bool announces_body =
        encoding == SOUP_ENCODING_CHUNKED || encoding == SOUP_ENCODING_EOF ||
        (encoding == SOUP_ENCODING_CONTENT_LENGTH && soup_message_headers_get_content_length(request) > 0);
    if (!announces_body) {
        reply_text(message, status, text);
        return;
    }
    // The response is written by hand as HTTP/1.1 and takes the response headers already set, such
    // as the CORS ones from allow_origin, so the page can read the refusal.
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + soup_status_get_phrase(status) + "\r\n";
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_response_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value))
        answer += std::string(name) + ": " + value + "\r\n";
    answer += "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(text.size()) +
              "\r\nConnection: close\r\n\r\n" + text;

    // The socket is retained before the connection is taken over, so its sending side can still be
    // shut afterwards.
    auto socket = GObjectPtr<GSocket>::retain(soup_server_message_get_socket(message));
    GIOStream* stream = soup_server_message_steal_connection(message);
    // When the connection cannot be taken over, nothing is sent.
    if (!stream)
        return;
    gsize written = 0;
    g_output_stream_write_all(g_io_stream_get_output_stream(stream), answer.data(), answer.size(), &written,
                              nullptr, nullptr);
    // Only the sending side is shut; reading stays open so that body bytes still arriving do not
    // yet reset the connection.
    if (socket)
        g_socket_shutdown(socket.get(), FALSE, TRUE, nullptr);
    // After two seconds the stream is closed, and g_object_unref as the destroy notify drops the
    // stolen connection's reference once the source is done.
    GSource* close_later = g_timeout_source_new_seconds(2);
    g_source_set_callback(
        close_later,
        [](gpointer data) -> gboolean {
            g_io_stream_close(static_cast<GIOStream*>(data), nullptr, nullptr);
            return G_SOURCE_REMOVE;
        },
        stream, g_object_unref);
    g_source_attach(close_later, g_main_context_get_thread_default());
    g_source_unref(close_later);
}

std::string request_header(SoupServerMessage* message, const char* name) {
    const char* value = soup_message_headers_get_one(soup_server_message_get_request_headers(message), name);
    // A missing header becomes the empty string, so callers compare and parse without a null
    // check.
    return value ? value : "";
}

} // namespace

FileTransferServer::FileTransferServer(const BridgeToken& token, const PathGrants& grants)
    : token_(token), grants_(grants), uploads_(static_cast<long>(::getpid())) {}

FileTransferServer::~FileTransferServer() {
    // Destroying the timer source stops on_idle_check from firing with a pointer to this destroyed
    // object; the unref drops the reference kept since start.
    if (idle_check_) {
        g_source_destroy(idle_check_);
        g_source_unref(idle_check_);
    }
}

Result<std::string> FileTransferServer::start() {
    server_ = GObjectPtr<SoupServer>::adopt(soup_server_new(nullptr, nullptr));
    const std::string path(kFileTransferPath);
    // The early handler runs once the headers are read, before the body, which lets screen refuse
    // a request without taking in its body; the normal handler runs after the body.
    soup_server_add_early_handler(server_.get(), path.c_str(), on_headers, this, nullptr);
    soup_server_add_handler(server_.get(), path.c_str(), on_request, this, nullptr);
    // An abandoned upload gives its slot and temporary file back within a
    // few seconds of its idle limit, not whenever the next part arrives.
    idle_check_ = g_timeout_source_new_seconds(5);
    g_source_set_callback(idle_check_, on_idle_check, this, nullptr);
    g_source_attach(idle_check_, g_main_context_get_thread_default());
    GError* error = nullptr;
    // Port 0 on the loopback address lets the system choose a free port, which is read back from
    // the server's URIs below.
    auto loopback = GObjectPtr<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    auto address = GObjectPtr<GSocketAddress>::adopt(g_inet_socket_address_new(loopback.get(), 0));
    gboolean listening =
        soup_server_listen(server_.get(), address.get(), static_cast<SoupServerListenOptions>(0), &error);
    if (!listening) {
        std::string text = error ? error->message : "unknown error";
        g_clear_error(&error);
        return Result<std::string>::failure("the file transfer endpoint could not listen: " + text);
    }
    GSList* uris = soup_server_get_uris(server_.get());
    int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    if (port <= 0)
        return Result<std::string>::failure("the file transfer endpoint has no port");
    host_header_ = "127.0.0.1:" + std::to_string(port);
    file_url_ = "http://" + host_header_ + std::string(kFileTransferPath);
    return Result<std::string>::success(file_url_);
}

void FileTransferServer::on_request(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                                    gpointer self) {
    static_cast<FileTransferServer*>(self)->handle(message);
}

void FileTransferServer::on_headers(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                                    gpointer self) {
    static_cast<FileTransferServer*>(self)->screen(message);
}

gboolean FileTransferServer::on_idle_check(gpointer self) {
    static_cast<FileTransferServer*>(self)->uploads_.drop_idle();
    // Returning G_SOURCE_CONTINUE keeps the check firing every five seconds.
    return G_SOURCE_CONTINUE;
}

std::optional<std::string> FileTransferServer::request_path(SoupServerMessage* message) {
    std::string encoded_path = request_header(message, std::string(kFilePathHeader).c_str());
    // The path header is percent-encoded; a missing header, or one that fails to decode, ends as
    // an empty path and so as no path.
    char* decoded = g_uri_unescape_string(encoded_path.c_str(), nullptr);
    std::string file_path = decoded ? decoded : "";
    g_free(decoded);
    if (file_path.empty())
        return std::nullopt;
    return file_path;
}

void FileTransferServer::screen(SoupServerMessage* message) {
    // A page elsewhere could reach this port by a rebound host name or send
    // simple requests without CORS; Host, Origin and the token rule it out.
    if (request_header(message, "Host") != host_header_ ||
        request_header(message, "Origin") != config::kOrigin) {
        refuse_early(message, SOUP_STATUS_FORBIDDEN,
                     "the file transfer endpoint only serves the application's own page");
        return;
    }
    // CORS headers are set once the Origin has passed, so the preflight and every later refusal
    // carry them.
    allow_origin(message);
    const std::string method = soup_server_message_get_method(message);
    if (method == "OPTIONS")
        return; // a preflight carries no token; it is answered from the headers alone
    if (!token_.matches(request_header(message, std::string(kTokenHeader).c_str()))) {
        refuse_early(message, SOUP_STATUS_FORBIDDEN,
                     "the file transfer endpoint only serves the application's own page");
        return;
    }
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    if (method == "PUT") {
        // Without a Content-Length the body size is unknown up front and could not be held to the
        // part limit before reading.
        if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) {
            refuse_early(message, SOUP_STATUS_LENGTH_REQUIRED, "a write needs a Content-Length");
            return;
        }
        if (static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers)) >
            ChunkedUploads::kMaxPartBytes) {
            refuse_early(message, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE,
                         "a write part may hold at most " + std::to_string(ChunkedUploads::kMaxPartBytes) +
                             " bytes");
            return;
        }
    } else if (method == "GET") {
        // A read carrying a body is refused, since handle never reads one.
        if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CHUNKED ||
            soup_message_headers_get_content_length(headers) > 0) {
            refuse_early(message, SOUP_STATUS_BAD_REQUEST, "a read has no body");
            return;
        }
    } else {
        refuse_early(message, SOUP_STATUS_METHOD_NOT_ALLOWED,
                     "the file transfer endpoint accepts GET and PUT");
        return;
    }
    auto file_path = request_path(message);
    if (!file_path) {
        refuse_early(message, SOUP_STATUS_BAD_REQUEST, "invalid args `filePath`: missing required key");
        return;
    }
    // Checking the grant here refuses an ungranted write before its body arrives.
    auto granted = grants_.check(*file_path);
    if (!granted)
        refuse_early(message, SOUP_STATUS_FORBIDDEN, granted.error());
}

void FileTransferServer::handle(SoupServerMessage* message) {
    // Refused from its headers already: the answer is set, no body was read.
    if (soup_server_message_get_status(message) != 0)
        return;
    const std::string method = soup_server_message_get_method(message);
    // Preflight answers allow GET, PUT and the listed headers, and a browser may cache them for
    // 600 seconds.
    if (method == "OPTIONS") {
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_replace(headers, "Access-Control-Allow-Methods", "GET, PUT");
        soup_message_headers_replace(headers, "Access-Control-Allow-Headers", kAllowedHeaders);
        soup_message_headers_replace(headers, "Access-Control-Max-Age", "600");
        soup_server_message_set_status(message, SOUP_STATUS_NO_CONTENT, nullptr);
        return;
    }
    // The early check passed, so the path is present and granted; it acts on
    // the path the grant resolved to, not on whatever the name points at now.
    auto granted = grants_.check(request_path(message).value_or(""));
    if (!granted) {
        reply_text(message, SOUP_STATUS_FORBIDDEN, granted.error());
        return;
    }
    const std::string file_path = granted.value();
    // Parses a header as an unsigned decimal; an absent or malformed header gives nothing.
    auto number = [&](const char* header) { return parse_unsigned_decimal(request_header(message, header)); };

    if (method == "GET") {
        auto offset = number("X-Qel-Offset");
        auto length = number("X-Qel-Length");
        if (!offset || !length) {
            reply_text(message, SOUP_STATUS_BAD_REQUEST, "a read needs X-Qel-Offset and X-Qel-Length");
            return;
        }
        // A read uses the write part limit, so one response body stays within one part's size.
        if (*length > ChunkedUploads::kMaxPartBytes) {
            reply_text(message, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE,
                       "a read part may ask for at most " + std::to_string(ChunkedUploads::kMaxPartBytes) +
                           " bytes");
            return;
        }
        auto range = read_file_range(file_path, *offset, *length);
        if (!range) {
            reply_text(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, range.error());
            return;
        }
        // An empty expected version skips the check, as for a first read; later reads send the
        // version they saw, so a file replaced between parts is answered with 409 rather than
        // mixed content.
        std::string expected = request_header(message, "X-Qel-File-Version");
        if (!expected.empty() && expected != range.value().version) {
            reply_text(message, SOUP_STATUS_CONFLICT, "the file changed while it was being read");
            return;
        }
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_replace(headers, "X-Qel-File-Size",
                                     std::to_string(range.value().file_size).c_str());
        soup_message_headers_replace(headers, "X-Qel-File-Version", range.value().version.c_str());
        soup_message_headers_set_content_type(headers, "application/octet-stream", nullptr);
        GBytesPtr body = bytes_from_vector(std::move(range.value().bytes));
        soup_message_body_append_bytes(soup_server_message_get_response_body(message), body.get());
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        return;
    }
    if (method == "PUT") {
        UploadPart part;
        part.upload_id = request_header(message, "X-Qel-Upload-Id");
        part.file_path = file_path;
        auto total = number("X-Qel-Total-Size");
        auto count = number("X-Qel-Part-Count");
        auto offset = number("X-Qel-Offset");
        // A missing field, or more parts than ChunkedUploads allows, refuses the part before
        // anything is written.
        if (part.upload_id.empty() || !total || !count || !offset || *count > ChunkedUploads::kMaxParts) {
            reply_text(message, SOUP_STATUS_BAD_REQUEST,
                       "a write needs X-Qel-Upload-Id, X-Qel-Total-Size, X-Qel-Part-Count and X-Qel-Offset");
            return;
        }
        part.total_size = *total;
        part.part_count = static_cast<std::uint32_t>(*count);
        part.offset = *offset;

        // The body arrived in chunks; they are written as they are rather
        // than joined into one more copy in memory.
        SoupMessageBody* body = soup_server_message_get_request_body(message);
        std::vector<GBytesPtr> chunks; // keep the pieces' bytes alive until written
        std::vector<std::span<const std::uint8_t>> pieces;
        for (goffset at = 0;;) {
            // Each chunk is asked for where the previous one ended; a null chunk marks the end of
            // the body.
            GBytesPtr chunk(soup_message_body_get_chunk(body, at));
            if (!chunk)
                break;
            gsize size = 0;
            auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk.get(), &size));
            chunks.push_back(std::move(chunk));
            pieces.emplace_back(data, size);
            at += static_cast<goffset>(size);
            // A zero-size chunk also ends the loop, since asking again at the same offset would
            // repeat forever.
            if (size == 0)
                break;
        }
        // put receives the pieces in body order while chunks still owns their memory.
        auto progress = uploads_.put(part, pieces);
        if (!progress) {
            reply_text(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, progress.error());
            return;
        }
        // A stored part answers with the JSON null; the literal is never freed, so
        // SOUP_MEMORY_STATIC needs no copy.
        soup_server_message_set_response(message, "application/json", SOUP_MEMORY_STATIC, "null", 4);
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        return;
    }
}

} // namespace qel::host
