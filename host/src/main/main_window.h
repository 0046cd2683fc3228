#pragma once

#include "main/asset_scheme.h"
#include "main/command_bridge.h"
#include "main/file_transfer_server.h"
#include "main/gobject_ptr.h"
#include "main/json_fwd.h"
#include "main/window_commands.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace qel::host {

// The only window: a GTK window holding the web view that shows the
// embedded web application. Its web storage lives in a per-user folder named
// by the application identifier, so it survives restarts.
class MainWindow {
  public:
    // `companions` reaches only the application's own top-level page.
    // `grants` decides which files the page's file commands may touch; the
    // window's dialogs add what the user chooses.
    MainWindow(CommandTable& commands, const AssetTable& assets, const BridgeToken& token,
               const PageCompanions& companions, PathGrants& grants);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Starts loading the start page.
    void load_start_page();

    // Raises `name` as a DOM event on the page's window with `detail`
    // (JSON), e.g. "qel:host-open-files" when a later launch handed over
    // project files.
    void dispatch_page_event(const std::string& name, const Json& detail);

    // Brings the window to the front (a later launch's files arrived).
    void present();

    GtkWindow* window() const { return window_; }
    WebKitWebView* web_view() const { return web_view_; }
    const std::string& label() const { return label_; }

    // Where the web view keeps IndexedDB and localStorage for this user.
    static std::string data_directory();

  private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);

    // Closing (by the title bar's button or the window manager) first lets
    // the page flush: it gets "qel:host-before-close" and may hold the close
    // for up to kPageCloseLimitMs; the host waits at most kHostCloseLimitMs
    // for its answer, in case the page hangs.
    static constexpr int kPageCloseLimitMs = 3000;
    static constexpr int kHostCloseLimitMs = 5000;
    enum class CloseState { Open, Flushing, Closing };
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_page_flushed(GObject* view, GAsyncResult* result, gpointer self);
    static gboolean on_close_limit(gpointer self);
    void finish_close();

    std::string label_;
    AssetScheme scheme_;
    CommandBridge bridge_;
    FileTransferServer file_transfer_;
    GObjectPtr<WebKitWebContext> context_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* web_view_ = nullptr;
    std::unique_ptr<WindowCommands> window_commands_;
    CloseState close_state_ = CloseState::Open;
    guint close_limit_ = 0;
};

} // namespace qel::host
