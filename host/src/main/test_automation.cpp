/*
 * Runs an end-to-end test script inside the web view and then closes the window. from_environment
 * builds the object only when both file paths are set. attach stores the view, marks the page and
 * waits for load-changed. The first finished load reads the script and runs it as an async
 * function. Its outcome, or a read or run error, is written as JSON to the result file by finish,
 * which then closes the top-level window.
 */
#include "main/test_automation.h"

#include "main/command_bridge.h"
#include "main/command_outcome.h"
#include "main/file_access.h"
#include "main/gobject_ptr.h"

#include <cstdio>

namespace qel::host {

std::optional<TestAutomation> TestAutomation::from_environment() {
    const char* script = g_getenv("QEL_HOST_AUTOMATION_SCRIPT");
    const char* result = g_getenv("QEL_HOST_AUTOMATION_RESULT");
    // An empty value counts as unset, so both variables must be set to non-empty text.
    if (!script || !*script || !result || !*result)
        return std::nullopt;
    return TestAutomation(script, result);
}

// `this` is the signal's data, so the object must stay at the same address and outlive the view's
// signals; finish also needs view_ set here.
void TestAutomation::attach(WebKitWebView* view, WebKitUserContentManager* content) {
    view_ = view;
    add_top_frame_start_script(content, "window.__QEL_AUTOMATION__ = true;");
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void TestAutomation::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* automation = static_cast<TestAutomation*>(self);
    // started_ makes only the first finished load run the script; later reloads and other load
    // stages are ignored.
    if (event != WEBKIT_LOAD_FINISHED || automation->started_)
        return;
    automation->started_ = true;
    auto body = read_file_text(automation->script_path_);
    if (!body) {
        automation->finish(
            Json{{"ok", false}, {"error", "cannot read the automation script: " + body.error()}}.dump());
        return;
    }
    // The file's text becomes the body of a function called with no arguments; -1 means the body
    // is read up to its terminating NUL, and on_script_done receives the same object.
    webkit_web_view_call_async_javascript_function(view, body.value().c_str(), -1, nullptr, nullptr, nullptr,
                                                   nullptr, on_script_done, automation);
}

void TestAutomation::on_script_done(GObject* view, GAsyncResult* result, gpointer self) {
    auto* automation = static_cast<TestAutomation*>(self);
    GError* error = nullptr;
    auto value = GObjectPtr<JSCValue>::adopt(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error));
    // A failed or rejected run gives no value; the error may still be null, hence the fallback
    // text.
    if (!value) {
        automation->finish(Json{{"ok", false}, {"error", error ? error->message : "unknown error"}}.dump());
        g_clear_error(&error);
        return;
    }
    Json out = {{"ok", true}, {"value", nullptr}};
    // An undefined result, such as a body with no return, stays null in "value".
    if (!jsc_value_is_undefined(value.get())) {
        gchar* json = jsc_value_to_json(value.get(), 0);
        // Parsing is asked not to throw, so malformed JSON from the page cannot end the process
        // here.
        out["value"] = json ? Json::parse(json, nullptr, false) : Json(nullptr);
        g_free(json);
    }
    automation->finish(out.dump());
}

// The result is written before the window closes, and a failed write is only reported, so the
// window closes either way.
void TestAutomation::finish(const std::string& json) {
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
    if (auto error = write_file_atomically(result_path_, bytes))
        std::fprintf(stderr, "QEL Dozaze: cannot write the automation result: %s\n", error->c_str());
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    if (GTK_IS_WINDOW(top))
        gtk_window_close(GTK_WINDOW(top));
}

} // namespace qel::host
