#pragma once

#include "main/asset_table.h"

#include <webkit2/webkit2.h>

namespace qel::host {

// Answers every request on the application's URL scheme from the embedded
// asset table.
class AssetScheme {
  public:
    explicit AssetScheme(const AssetTable& assets) : assets_(assets) {}
    AssetScheme(const AssetScheme&) = delete;
    AssetScheme& operator=(const AssetScheme&) = delete;

    // Registers the scheme as secure and CORS-enabled, so the page is a
    // secure context with storage, workers and WebAssembly streaming.
    void register_on(WebKitWebContext* context);

  private:
    static void on_request(WebKitURISchemeRequest* request, gpointer self);
    void serve_asset(WebKitURISchemeRequest* request, const std::string& path);

    const AssetTable& assets_;
};

} // namespace qel::host
