/*
 * Builds the single application window: a GTK window whose only child is a WebKit web view with
 * per-user storage, the application's asset scheme, the command bridge and the file transfer
 * server. The constructor wires these together in order, then connects handlers that keep
 * navigation inside the application, send web links the user follows to the default browser,
 * refuse second windows and turn alert and confirm boxes into native message boxes. Closing runs
 * through three states. on_delete asks the page to flush. Then either the page's answer
 * (on_page_flushed) or the host's timer (on_close_limit) calls finish_close, which destroys the
 * window only once.
 */
#include "main/main_window.h"

#include "main/app_config.h"
#include "main/file_dialogs.h"
#include "main/gobject_ptr.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string_view>

namespace qel::host {

namespace {

// Joins base with the application identifier. For example, the user data folder
// "/home/u/.local/share" gives "/home/u/.local/share/<application id>". The buffer from
// g_build_filename is copied into the returned string before it is freed.
std::string per_user_directory(const char* base) {
    gchar* path = g_build_filename(base, std::string(config::kApplicationId).c_str(), nullptr);
    std::string out = path;
    g_free(path);
    return out;
}

// The application's own pages, and content it makes itself in frames.
bool stays_in_application(const char* uri) {
    // A null URI is treated as empty, which matches none of the prefixes below, so it is refused.
    std::string_view view = uri ? uri : "";
    std::string_view origin = config::kOrigin;
    // The origin must be followed by the end of the URI or a '/'. A URI that merely begins with
    // the origin text and then continues the host name, such as the origin followed by "x", is not
    // accepted.
    if (view.starts_with(origin) && (view.size() == origin.size() || view[origin.size()] == '/'))
        return true;
    // Pages the application builds itself (about:, blob:, data:) are allowed to load as well.
    return view.starts_with("about:") || view.starts_with("blob:") || view.starts_with("data:");
}

// Web links the user follows leave the application for the default browser;
// nothing else (files, other schemes) is handed to the desktop.
void open_externally(const char* uri) {
    std::string_view view = uri ? uri : "";
    // The error argument is null, so a failed launch is not reported anywhere.
    if (view.starts_with("https://") || view.starts_with("http://"))
        g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
}

// The application icon travels in the asset table like every other file.
void set_window_icon(GtkWindow* window, const AssetTable& assets) {
    // A missing entry or unreadable bytes leave the toolkit's default icon in place, without any
    // message.
    const AssetTable::Entry* entry = assets.find("/qel-app-icon.png");
    if (!entry)
        return;
    auto bytes = assets.read(*entry);
    if (!bytes)
        return;
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    bool loaded = gdk_pixbuf_loader_write(loader.get(), bytes.value().data(), bytes.value().size(), nullptr);
    // Close is placed before && so it runs even when the write failed. The icon is set only when
    // both the write and the close succeeded.
    loaded = gdk_pixbuf_loader_close(loader.get(), nullptr) && loaded;
    if (loaded)
        gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

// Paints the window and the web view in the splash's colour until the page
// draws, instead of the toolkit's light default.
void paint_splash_background(GtkWindow* window, WebKitWebView* view) {
    GdkRGBA colour{};
    // If the colour does not parse, neither the web view nor the window is recoloured.
    if (!gdk_rgba_parse(&colour, std::string(config::kSplashBackground).c_str()))
        return;
    webkit_web_view_set_background_color(view, &colour);
    auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    std::string css = "window { background-color: " + std::string(config::kSplashBackground) + "; }";
    if (!gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr))
        return;
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                   GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace

// This is the same folder the constructor hands to the website data manager, so callers can locate
// the page's stored data.
std::string MainWindow::data_directory() {
    return per_user_directory(g_get_user_data_dir());
}

// The order matters. The context is made from the data manager, the asset scheme is registered on
// the context before the web view is created with it, and the bridge is attached before any page
// loads, so its script is present when the start page first runs.
MainWindow::MainWindow(CommandTable& commands, const AssetTable& assets, const BridgeToken& token,
                       const PageCompanions& companions, PathGrants& grants)
    : label_(config::kWindowLabel), scheme_(assets), bridge_(commands, token), file_transfer_(token, grants) {
    std::string data_dir = data_directory();
    std::string cache_dir = per_user_directory(g_get_user_cache_dir());
    auto data_manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    context_ = GObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(data_manager.get()));
    scheme_.register_on(context_.get());

    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                             "user-content-manager", content.get(), nullptr));
    // When the server cannot start, the bridge receives "", and the page's file bytes then travel
    // through the JSON commands instead.
    auto file_url = file_transfer_.start();
    if (!file_url)
        std::fprintf(stderr, "QEL Dozaze: %s; file bytes go through JSON commands\n",
                     file_url.error().c_str());
    bridge_.attach(web_view_, content.get(), file_url ? file_url.value() : std::string(), companions);

    WebKitSettings* settings = webkit_web_view_get_settings(web_view_);
    // Setting QEL_DEVTOOLS to any value, even an empty one, enables the developer tools.
    webkit_settings_set_enable_developer_extras(settings, g_getenv("QEL_DEVTOOLS") != nullptr);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_webgl(settings, TRUE);
    // Compositing through GL (software GL without a GPU) made every frame that
    // changed anything cost 100 ms or more under Xvfb; with it off frames
    // follow the display and WebGL still works. QEL_COMPOSITING=gl keeps the
    // web view's default, for the benchmark that compares the two.
    const char* compositing = g_getenv("QEL_COMPOSITING");
    // Unset, or any value other than exactly "gl", turns hardware acceleration off.
    if (compositing == nullptr || std::string_view(compositing) != "gl")
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, std::string(config::kWindowTitle).c_str());
    gtk_window_set_role(window_, label_.c_str());
    gtk_window_set_default_size(window_, config::kWindowWidth, config::kWindowHeight);
    // Only the minimum size is applied; the other fields stay zero and are ignored because only
    // GDK_HINT_MIN_SIZE is passed.
    GdkGeometry hints{};
    hints.min_width = config::kWindowMinWidth;
    hints.min_height = config::kWindowMinHeight;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    set_window_icon(window_, assets);
    paint_splash_background(window_, web_view_);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));

    // Each handler receives this as its user data. The MainWindow must therefore stay alive and at
    // the same address for as long as the window and web view exist, which is why copying is
    // deleted.
    g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(web_view_, "create", G_CALLBACK(on_create), this);
    g_signal_connect(web_view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);

    // The window commands are bound to this window and to pointer movement over the web view, and
    // are registered in the same command table as the bridge's other commands.
    window_commands_ = std::make_unique<WindowCommands>(window_);
    window_commands_->track_pointer(GTK_WIDGET(web_view_));
    window_commands_->register_on(commands);
    register_file_dialog_commands(commands, window_, grants);
}

// Loading starts before the window is shown, so the splash background set in the constructor
// covers the gap until the page draws.
void MainWindow::load_start_page() {
    webkit_web_view_load_uri(web_view_, std::string(config::kStartPage).c_str());
    gtk_widget_show_all(GTK_WIDGET(window_));
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer) {
    // Returning FALSE for any other decision type (new windows, responses) leaves it to WebKit's
    // default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The web view never leaves the application for another site.
    if (stays_in_application(uri))
        return FALSE;
    // Navigations away that the user did not start, such as redirects or script-driven loads, are
    // dropped without opening anything. Only user-started http(s) links reach the browser.
    if (webkit_navigation_action_is_user_gesture(action))
        open_externally(uri);
    // Calling ignore and returning TRUE marks the decision as handled, so WebKit does not apply
    // its own default.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* MainWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    // Links that target a new window, such as target="_blank", follow the same rule as
    // navigations: the browser opens them only on a user gesture.
    if (webkit_navigation_action_is_user_gesture(action))
        open_externally(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    return nullptr; // no second window
}

// Alert and confirm boxes appear as native message boxes over the window.
gboolean MainWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    auto* main = static_cast<MainWindow*>(self);
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    // Prompt and before-unload dialogs return FALSE and keep WebKit's own handling.
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM)
        return FALSE;
    bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    GtkWidget* box = gtk_message_dialog_new(
        main->window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
        "%s", webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(box), std::string(config::kProductName).c_str());
    // gtk_dialog_run blocks in a nested main loop until the box is answered. For a confirm, only
    // OK counts as confirmed; closing the box counts as cancel.
    gint response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    if (confirm)
        webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
    return TRUE;
}

// The name is JSON-encoded into a quoted JavaScript string, and detail is dumped with invalid
// UTF-8 replaced rather than thrown. For example, "qel:host-open-files" with {"files":["/a.qel"]}
// yields window.dispatchEvent(new CustomEvent("qel:host-open-files", { detail:
// {"files":["/a.qel"]} }));
void MainWindow::dispatch_page_event(const std::string& name, const Json& detail) {
    std::string script = "window.dispatchEvent(new CustomEvent(" + Json(name).dump() +
                         ", { detail: " + detail.dump(-1, ' ', false, Json::error_handler_t::replace) +
                         " }));";
    // No callback is passed, so the script's result and any error are discarded.
    webkit_web_view_evaluate_javascript(web_view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

void MainWindow::present() {
    gtk_window_present(window_);
}

// Closing lets the default handler proceed, so the window goes away. Open starts the flush.
// Flushing falls through to return TRUE, so repeated close requests during the flush are
// swallowed.
gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* main = static_cast<MainWindow*>(self);
    if (main->close_state_ == CloseState::Closing)
        return FALSE;
    if (main->close_state_ == CloseState::Open) {
        main->close_state_ = CloseState::Flushing;
        // Listeners call detail.waitUntil(promise); the page answers once
        // every promise has settled or its limit has passed.
        std::string body = R"(
            const waits = [];
            const detail = { waitUntil(work) { waits.push(Promise.resolve(work).catch(() => undefined)); } };
            window.dispatchEvent(new CustomEvent("qel:host-before-close", { detail }));
            await Promise.race([Promise.all(waits), new Promise((done) => setTimeout(done, )" +
                           std::to_string(kPageCloseLimitMs) + R"())]);
            return waits.length;)";
        webkit_web_view_call_async_javascript_function(main->web_view_, body.c_str(), -1, nullptr, nullptr,
                                                       nullptr, nullptr, on_page_flushed, main);
        // The host limit (5000 ms) exceeds the page limit (3000 ms), so a page that is still
        // responsive answers first. The timer only decides the close when the page hangs.
        main->close_limit_ = g_timeout_add(kHostCloseLimitMs, on_close_limit, main);
    }
    return TRUE; // closed by finish_close once the page has answered
}

void MainWindow::on_page_flushed(GObject* view, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    auto value = GObjectPtr<JSCValue>::adopt(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error));
    // Whatever the page returned or failed with, the window still closes.
    g_clear_error(&error); // a page that failed to answer still lets the window close
    static_cast<MainWindow*>(self)->finish_close();
}

gboolean MainWindow::on_close_limit(gpointer self) {
    auto* main = static_cast<MainWindow*>(self);
    // The id is cleared first because returning G_SOURCE_REMOVE ends this source. Otherwise
    // finish_close would try to remove a source that is already ending.
    main->close_limit_ = 0;
    main->finish_close();
    return G_SOURCE_REMOVE;
}

void MainWindow::finish_close() {
    // Whichever of the page's answer and the timer comes second finds Closing and returns, so the
    // window is destroyed only once.
    if (close_state_ == CloseState::Closing)
        return;
    close_state_ = CloseState::Closing;
    // When the page answered first, the pending timer is cancelled so it cannot fire with a
    // pointer to a window that is being torn down.
    if (close_limit_) {
        g_source_remove(close_limit_);
        close_limit_ = 0;
    }
    // gtk_widget_destroy does not emit delete-event, so this close does not pass through on_delete
    // again.
    gtk_widget_destroy(GTK_WIDGET(window_));
}

} // namespace qel::host
