#include "main/asset_scheme.h"

#include "main/app_config.h"
#include "main/glib_bytes.h"
#include "main/gobject_ptr.h"

#include <libsoup/soup.h>

#include <string>
#include <vector>

namespace qel::host {

namespace {

// The page's policy: scripts only from the application itself (WebAssembly
// may compile, nothing else is evaluated), no inline script, no plugins, no
// base or form redirection. One injected piece of markup (an imported file,
// a model's answer) then runs nothing. Styles may be inline (the splash
// and the interface's style attributes); images, fonts and connections may
// use data and blob addresses the page makes, and connections reach the
// loopback services and the model providers a user configures.
constexpr const char* kContentSecurityPolicy = "default-src 'self'; "
                                               "script-src 'self' 'wasm-unsafe-eval'; "
                                               "style-src 'self' 'unsafe-inline'; "
                                               "img-src 'self' data: blob: http: https:; "
                                               "font-src 'self' data: blob:; "
                                               "media-src 'self' data: blob:; "
                                               "connect-src 'self' data: blob: http: https: ws: wss:; "
                                               "worker-src 'self' blob:; "
                                               "frame-src 'self' data: blob:; "
                                               "object-src 'none'; "
                                               "base-uri 'none'; "
                                               "form-action 'none'";

void respond(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytesPtr body) {
    gsize size = 0;
    g_bytes_get_data(body.get(), &size);
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // An explicit header, or the web view will not stream-compile WebAssembly.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
    respond(request, status, "text/plain; charset=utf-8", GBytesPtr(g_bytes_new(text.data(), text.size())));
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

} // namespace

void AssetScheme::register_on(WebKitWebContext* context) {
    std::string scheme(config::kUriScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void AssetScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<AssetScheme*>(self)->serve_asset(request, request_path(request));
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
    respond(request, 200, content_type_for(key), bytes_from_vector(std::move(bytes.value())));
}

} // namespace qel::host
