#include "main/asset_scheme.h"

#include "main/app_config.h"
#include "main/file_access.h"
#include "main/gobject_ptr.h"
#include "main/page_bridge_script.h"

#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel::host {

namespace {

GBytes* bytes_from_vector(std::vector<std::uint8_t> data) {
    auto* owned = new std::vector<std::uint8_t>(std::move(data));
    return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
}

void respond(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytes* body,
             bool no_store) {
    gsize size = 0;
    g_bytes_get_data(body, &size);
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
    g_bytes_unref(body);
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // An explicit header, or the web view will not stream-compile WebAssembly.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    if (no_store)
        soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
    respond(request, status, "text/plain; charset=utf-8", g_bytes_new(text.data(), text.size()), true);
}

std::string request_path(WebKitURISchemeRequest* request) {
    const char* raw = webkit_uri_scheme_request_get_path(request);
    std::string path = raw && *raw ? raw : "/";
    if (char* decoded = g_uri_unescape_string(path.c_str(), nullptr)) {
        path = decoded;
        g_free(decoded);
    }
    if (path.empty() || path.front() != '/')
        path.insert(path.begin(), '/');
    return path;
}

std::optional<std::string> header(WebKitURISchemeRequest* request, std::string_view name) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!headers)
        return std::nullopt;
    const char* value = soup_message_headers_get_one(headers, std::string(name).c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

// Reads a PUT body without blocking the window, then writes the file.
struct UploadJob {
    GObjectPtr<WebKitURISchemeRequest> request;
    std::string file_path;
    GObjectPtr<GOutputStream> sink;
};

void finish_upload(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<UploadJob> job(static_cast<UploadJob*>(data));
    GError* error = nullptr;
    g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error);
    if (error) {
        respond_text(job->request.get(), 500, std::string("could not read the request body: ") + error->message);
        g_error_free(error);
        return;
    }
    auto* memory = G_MEMORY_OUTPUT_STREAM(job->sink.get());
    auto* data_ptr = static_cast<const std::uint8_t*>(g_memory_output_stream_get_data(memory));
    std::size_t size = g_memory_output_stream_get_data_size(memory);
    auto write_error = write_file_atomically(job->file_path, std::span(data_ptr, size));
    if (write_error)
        respond_text(job->request.get(), 500, *write_error);
    else
        respond(job->request.get(), 200, "application/json", g_bytes_new_static("null", 4), true);
}

} // namespace

void AssetScheme::register_on(WebKitWebContext* context) {
    std::string scheme(config::kUriScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void AssetScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* scheme = static_cast<AssetScheme*>(self);
    std::string path = request_path(request);
    if (path == kFileTransferPath)
        scheme->serve_file_transfer(request);
    else
        scheme->serve_asset(request, path);
}

void AssetScheme::serve_asset(WebKitURISchemeRequest* request, const std::string& path) {
    std::string_view key = assets_.resolve(path);
    const AssetTable::Entry* entry = assets_.find(key);
    if (!entry) {
        respond_text(request, 404, "not found");
        return;
    }
    auto bytes = assets_.read(*entry);
    if (!bytes) {
        respond_text(request, 500, bytes.error());
        return;
    }
    respond(request, 200, content_type_for(key), bytes_from_vector(std::move(bytes.value())), false);
}

void AssetScheme::serve_file_transfer(WebKitURISchemeRequest* request) {
    auto token = header(request, kTokenHeader);
    if (!token || !token_.matches(*token)) {
        respond_text(request, 403, "the binary file path only serves the application's own page");
        return;
    }
    auto encoded_path = header(request, kFilePathHeader);
    char* decoded = encoded_path ? g_uri_unescape_string(encoded_path->c_str(), nullptr) : nullptr;
    if (!decoded || !*decoded) {
        g_free(decoded);
        respond_text(request, 400, "invalid args `filePath`: missing required key");
        return;
    }
    std::string file_path = decoded;
    g_free(decoded);

    std::string method = webkit_uri_scheme_request_get_http_method(request);
    if (method == "GET") {
        auto bytes = read_file_bytes(file_path);
        if (!bytes)
            respond_text(request, 500, bytes.error());
        else
            respond(request, 200, "application/octet-stream", bytes_from_vector(std::move(bytes.value())), true);
        return;
    }
    if (method != "PUT") {
        respond_text(request, 405, "the binary file path accepts GET and PUT");
        return;
    }
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (!body) {
        auto write_error = write_file_atomically(file_path, {});
        if (write_error)
            respond_text(request, 500, *write_error);
        else
            respond(request, 200, "application/json", g_bytes_new_static("null", 4), true);
        return;
    }
    auto* job = new UploadJob{GObjectPtr<WebKitURISchemeRequest>::retain(request), std::move(file_path),
                              GObjectPtr<GOutputStream>::adopt(g_memory_output_stream_new_resizable())};
    g_output_stream_splice_async(job->sink.get(), body,
                                 static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                                       G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                                 G_PRIORITY_DEFAULT, nullptr, finish_upload, job);
    g_object_unref(body);
}

} // namespace qel::host
