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

constexpr const char* kAllowedHeaders =
    "X-Qel-Host-Token, X-Qel-File-Path, X-Qel-Offset, X-Qel-Length, X-Qel-File-Version, X-Qel-Upload-Id, "
    "X-Qel-Total-Size, X-Qel-Part-Count, Content-Type";

void allow_origin(SoupServerMessage* message) {
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin",
                                 std::string(config::kOrigin).c_str());
    soup_message_headers_replace(headers, "Vary", "Origin");
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_message_headers_replace(headers, "Access-Control-Expose-Headers",
                                 "X-Qel-File-Size, X-Qel-File-Version");
}

void reply_text(SoupServerMessage* message, guint status, const std::string& text) {
    soup_server_message_set_status(message, status, nullptr);
    soup_server_message_set_response(message, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, text.data(),
                                     text.size());
}

std::string request_header(SoupServerMessage* message, const char* name) {
    const char* value = soup_message_headers_get_one(soup_server_message_get_request_headers(message), name);
    return value ? value : "";
}

} // namespace

FileTransferServer::FileTransferServer(const BridgeToken& token)
    : token_(token), uploads_(static_cast<long>(::getpid())) {}

Result<std::string> FileTransferServer::start() {
    server_ = GObjectPtr<SoupServer>::adopt(soup_server_new(nullptr, nullptr));
    soup_server_add_handler(server_.get(), std::string(kFileTransferPath).c_str(), on_request, this, nullptr);
    GError* error = nullptr;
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

void FileTransferServer::handle(SoupServerMessage* message) {
    // A page elsewhere could reach this port by a rebound host name or send
    // simple requests without CORS; Host, Origin and the token rule it out.
    if (request_header(message, "Host") != host_header_ ||
        request_header(message, "Origin") != config::kOrigin) {
        reply_text(message, SOUP_STATUS_FORBIDDEN,
                   "the file transfer endpoint only serves the application's own page");
        return;
    }
    allow_origin(message);
    const std::string method = soup_server_message_get_method(message);
    if (method == "OPTIONS") {
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_replace(headers, "Access-Control-Allow-Methods", "GET, PUT");
        soup_message_headers_replace(headers, "Access-Control-Allow-Headers", kAllowedHeaders);
        soup_message_headers_replace(headers, "Access-Control-Max-Age", "600");
        soup_server_message_set_status(message, SOUP_STATUS_NO_CONTENT, nullptr);
        return;
    }
    if (!token_.matches(request_header(message, std::string(kTokenHeader).c_str()))) {
        reply_text(message, SOUP_STATUS_FORBIDDEN,
                   "the file transfer endpoint only serves the application's own page");
        return;
    }
    std::string encoded_path = request_header(message, std::string(kFilePathHeader).c_str());
    char* decoded = g_uri_unescape_string(encoded_path.c_str(), nullptr);
    std::string file_path = decoded ? decoded : "";
    g_free(decoded);
    if (file_path.empty()) {
        reply_text(message, SOUP_STATUS_BAD_REQUEST, "invalid args `filePath`: missing required key");
        return;
    }
    auto number = [&](const char* header) { return parse_unsigned_decimal(request_header(message, header)); };

    if (method == "GET") {
        auto offset = number("X-Qel-Offset");
        auto length = number("X-Qel-Length");
        if (!offset || !length) {
            reply_text(message, SOUP_STATUS_BAD_REQUEST, "a read needs X-Qel-Offset and X-Qel-Length");
            return;
        }
        auto range = read_file_range(file_path, *offset, *length);
        if (!range) {
            reply_text(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, range.error());
            return;
        }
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
            GBytesPtr chunk(soup_message_body_get_chunk(body, at));
            if (!chunk)
                break;
            gsize size = 0;
            auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk.get(), &size));
            chunks.push_back(std::move(chunk));
            pieces.emplace_back(data, size);
            at += static_cast<goffset>(size);
            if (size == 0)
                break;
        }
        auto progress = uploads_.put(part, pieces);
        if (!progress) {
            reply_text(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, progress.error());
            return;
        }
        soup_server_message_set_response(message, "application/json", SOUP_MEMORY_STATIC, "null", 4);
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        return;
    }
    reply_text(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "the file transfer endpoint accepts GET and PUT");
}

} // namespace qel::host
