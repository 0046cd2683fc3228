#pragma once

#include "main/asset_table.h"
#include "main/bridge_token.h"

#include <webkit2/webkit2.h>

namespace qel::host {

// Answers every request on the application's URL scheme: files of the
// embedded asset table, and the binary file path of the page bridge
// (GET reads a file, PUT writes one atomically; both need the token).
class AssetScheme {
public:
    AssetScheme(const AssetTable& assets, const BridgeToken& token) : assets_(assets), token_(token) {}
    AssetScheme(const AssetScheme&) = delete;
    AssetScheme& operator=(const AssetScheme&) = delete;

    // Registers the scheme as secure and CORS-enabled, so the page is a
    // secure context with storage, workers and WebAssembly streaming.
    void register_on(WebKitWebContext* context);

private:
    static void on_request(WebKitURISchemeRequest* request, gpointer self);
    void serve_asset(WebKitURISchemeRequest* request, const std::string& path);
    void serve_file_transfer(WebKitURISchemeRequest* request);

    const AssetTable& assets_;
    const BridgeToken& token_;
};

} // namespace qel::host
