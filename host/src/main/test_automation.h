#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace qel::host {

// A way in for end-to-end tests, off unless both variables are set:
// QEL_HOST_AUTOMATION_SCRIPT names a file holding the body of an async
// function, run in the page once the start page has loaded;
// QEL_HOST_AUTOMATION_RESULT names the file that receives
// {"ok":true,"value":…} or {"ok":false,"error":…}. The window then closes
// through the normal exit path.
class TestAutomation {
  public:
    static std::optional<TestAutomation> from_environment();

    // Marks the page as automated (window.__QEL_AUTOMATION__) and runs the
    // script after the first completed load.
    void attach(WebKitWebView* view, WebKitUserContentManager* content);

  private:
    TestAutomation(std::string script_path, std::string result_path)
        : script_path_(std::move(script_path)), result_path_(std::move(result_path)) {}

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_script_done(GObject* view, GAsyncResult* result, gpointer self);
    void finish(const std::string& json);

    std::string script_path_;
    std::string result_path_;
    bool started_ = false;
    WebKitWebView* view_ = nullptr;
};

} // namespace qel::host
