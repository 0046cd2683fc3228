/*
 * Serves command messages from the application's page. attach installs a start-of-document script
 * that carries the launch token, then listens for script messages that expect replies. Each
 * message goes through handle, which checks the token and the web view's current address before
 * passing the command name and arguments to the command table. Every message is answered through a
 * PendingReply, which is shared with the table's reply callback so an async command can answer
 * after the handler has returned. Non-string messages, unparsable JSON, a wrong token and a
 * foreign address all get the same refusal text.
 */
#include "main/command_bridge.h"

#include "main/app_config.h"
#include "main/command_outcome.h"
#include "main/gobject_ptr.h"
#include "main/page_bridge_script.h"

#include <memory>

namespace qel::host {

namespace {

constexpr const char* kRefused = "the command bridge only serves the application's own page";

bool shows_own_origin(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    std::string_view origin = config::kOrigin;
    return uri && std::string_view(uri).starts_with(origin) &&
           std::string_view(uri).substr(origin.size()).starts_with("/");
}

// Holds the reply (and the context to build its value in) until the command
// answers, which for async commands is after this message handler returned.
struct PendingReply {
    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(GObjectPtr<JSCContext>::retain(c)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() { webkit_script_message_reply_unref(reply); }

    void send(const CommandOutcome& outcome) {
        if (!outcome.ok()) {
            webkit_script_message_reply_return_error_message(reply, outcome.error().c_str());
            return;
        }
        // Produces compact output (indent -1) without escaping non-ASCII; invalid UTF-8 is
        // replaced instead of throwing, so an odd string from a handler cannot abort the reply.
        // The page receives this JSON as a string value, not as an object.
        std::string json = outcome.value().dump(-1, ' ', false, Json::error_handler_t::replace);
        auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context.get(), json.c_str()));
        webkit_script_message_reply_return_value(reply, value.get());
    }

    WebKitScriptMessageReply* reply;
    GObjectPtr<JSCContext> context;
};

} // namespace

void add_top_frame_start_script(WebKitUserContentManager* content, const std::string& source,
                                const char* const* allowed_urls) {
    std::unique_ptr<WebKitUserScript, decltype(&webkit_user_script_unref)> script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed_urls, nullptr),
        &webkit_user_script_unref);
    webkit_user_content_manager_add_script(content, script.get());
}

void CommandBridge::attach(WebKitWebView* view, WebKitUserContentManager* content,
                           const std::string& file_url, const PageCompanions& companions) {
    view_ = view;
    std::string script = page_bridge_script(PageBridgeConfig{token_.value(), file_url, companions});
    // Limits the injected script to top-frame pages under the origin; the list passed on must end
    // with a null pointer.
    std::string allowed = std::string(config::kOrigin) + "/*";
    const char* allow_list[] = {allowed.c_str(), nullptr};
    add_top_frame_start_script(content, script, allow_list);

    std::string signal = "script-message-with-reply-received::" + std::string(kBridgeHandlerName);
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content, std::string(kBridgeHandlerName).c_str(), nullptr);
}

gboolean CommandBridge::on_message(WebKitUserContentManager*, JSCValue* value,
                                   WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<CommandBridge*>(self)->handle(value, reply);
    // Returning TRUE tells WebKit that the reply will be answered, which may happen after this
    // callback returns.
    return TRUE;
}

void CommandBridge::handle(JSCValue* value, WebKitScriptMessageReply* reply) {
    // Built before any check so that every path, including the refusals, answers the reply; the
    // shared_ptr lets the dispatch callback keep the reply alive until an async command answers.
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    if (!jsc_value_is_string(value)) {
        pending->send(CommandOutcome::failure(kRefused));
        return;
    }
    gchar* raw = jsc_value_to_string(value);
    Json message = Json::parse(raw, nullptr, false);
    g_free(raw);
    if (message.is_discarded() || !message.is_object() || !message["token"].is_string() ||
        !token_.matches(message["token"].get_ref<const std::string&>()) || !shows_own_origin(view_)) {
        pending->send(CommandOutcome::failure(kRefused));
        return;
    }
    if (!message["command"].is_string()) {
        pending->send(CommandOutcome::failure("invalid call: the command name must be a string"));
        return;
    }
    // A message without "args" gets null from operator[], which the table treats as a call with no
    // arguments.
    table_.dispatch(message["command"].get_ref<const std::string&>(), message["args"],
                    [pending](CommandOutcome outcome) { pending->send(outcome); });
}

} // namespace qel::host
