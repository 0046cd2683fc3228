#pragma once

#include "main/bridge_token.h"
#include "main/command_table.h"
#include "main/page_bridge_script.h"

#include <webkit2/webkit2.h>

namespace qel::host {

// Runs `source` in the top frame of every page whose address matches one of
// `allowed_urls` (a null-terminated list; null for every page), before the
// page's own scripts.
void add_top_frame_start_script(WebKitUserContentManager* content, const std::string& source,
                                const char* const* allowed_urls = nullptr);

// Connects the page's `invoke` to the command table: installs the page
// script and answers its messages. A message is served only if it carries
// this launch's token and the web view shows the application's own origin.
class CommandBridge {
  public:
    CommandBridge(const CommandTable& table, const BridgeToken& token) : table_(table), token_(token) {}
    CommandBridge(const CommandBridge&) = delete;
    CommandBridge& operator=(const CommandBridge&) = delete;

    // `file_url` is the page's fast path for file bytes ("" for none);
    // `companions` is handed to the page beside the bridge.
    void attach(WebKitWebView* view, WebKitUserContentManager* content, const std::string& file_url,
                const PageCompanions& companions);

  private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    void handle(JSCValue* value, WebKitScriptMessageReply* reply);

    const CommandTable& table_;
    const BridgeToken& token_;
    WebKitWebView* view_ = nullptr;
};

} // namespace qel::host
