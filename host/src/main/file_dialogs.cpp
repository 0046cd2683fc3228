/*
 * Registers three asynchronous commands that open GTK native file choosers on the parent window
 * and answer with the chosen path, or null when nothing was chosen. show hands each dialog and its
 * pending reply to a heap DialogJob, which on_response takes back and frees when the dialog
 * answers, after granting the path in PathGrants as a folder or a file by the chooser's action.
 * option reads string settings from the command's "options" object; the save dialog is planned
 * first from the default name and the documents folder, and an empty plan answers null without any
 * dialog.
 */
#include "main/file_dialogs.h"

#include "main/command_outcome.h"
#include "main/gobject_ptr.h"
#include "main/save_dialog_plan.h"
#include "main/test_automation.h"

#include <memory>

namespace qel::host {

namespace {

// A shown dialog and the reply it owes; the job owns the dialog until it answers.
struct DialogJob {
    GObjectPtr<GtkFileChooserNative> dialog;
    CommandTable::Reply reply;
    // A reference, so the PathGrants passed to register_file_dialog_commands has to outlive every
    // dialog still open.
    PathGrants& grants;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // The unique_ptr takes back the job allocated in show, so the dialog reference and the reply
    // are released when this handler returns.
    std::unique_ptr<DialogJob> job(static_cast<DialogJob*>(data));
    Json result = nullptr;
    // Cancel, closing the dialog or any other response leaves the result null.
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            result = path;
            if (gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)) ==
                GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER)
                job->grants.grant_folder(path);
            else
                job->grants.grant_file(path);
            g_free(path);
        }
    }
    // The reply always reports success; a cancel is told apart only by the null result.
    job->reply(CommandOutcome::success(result));
}

// Gives nothing when "options" is missing or not an object, or the key is absent or not a string,
// so callers fall back to their defaults.
std::optional<std::string> option(const Json& args, const char* key) {
    auto options = args.find("options");
    if (options == args.end() || !options->is_object())
        return std::nullopt;
    auto value = options->find(key);
    if (value == options->end() || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

void show(GObjectPtr<GtkFileChooserNative> dialog, CommandTable::Reply reply, PathGrants& grants) {
    GtkNativeDialog* shown = GTK_NATIVE_DIALOG(dialog.get());
    gtk_native_dialog_set_modal(shown, TRUE);
    // The job keeps the dialog alive while it is shown and travels as the signal's user data until
    // on_response frees it.
    auto* job = new DialogJob{std::move(dialog), std::move(reply), grants};
    g_signal_connect(shown, "response", G_CALLBACK(on_response), job);
    gtk_native_dialog_show(shown);
}

std::optional<std::string> documents_dir() {
    const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    // g_get_user_special_dir can return null when no documents folder is configured.
    return dir ? std::optional<std::string>(dir) : std::nullopt;
}

// A bare X server draws the folder dialog black and it takes no keys, so an
// automated run (and only one) may name in QEL_HOST_AUTOMATION_PICK_DIRECTORY
// the existing folder it picks; it is answered and granted as a folder chosen
// in the dialog would be.
std::optional<std::string> automated_folder_choice() {
    if (!TestAutomation::from_environment())
        return std::nullopt;
    const char* folder = g_getenv("QEL_HOST_AUTOMATION_PICK_DIRECTORY");
    // Only an absolute path to an existing folder is taken; anything else falls through to the
    // real dialog.
    if (!folder || !g_path_is_absolute(folder) || !g_file_test(folder, G_FILE_TEST_IS_DIR))
        return std::nullopt;
    return std::string(folder);
}

} // namespace

void register_file_dialog_commands(CommandTable& table, GtkWindow* parent, PathGrants& grants) {
    const std::vector<ArgSpec> options_arg = {{"options", ArgKind::DialogOptions, false}};

    table.add_async(
        "pick_directory", options_arg, [parent, &grants](const Json& args, CommandTable::Reply reply) {
            // With a usable automated choice the dialog is skipped, and the folder is granted and
            // answered at once.
            if (auto chosen = automated_folder_choice()) {
                grants.grant_folder(*chosen);
                reply(CommandOutcome::success(*chosen));
                return;
            }
            std::string title = option(args, "prompt").value_or("Choose folder");
            show(GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
                     title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr)),
                 std::move(reply), grants);
        });
    table.add_async("pick_open_file", options_arg,
                    [parent, &grants](const Json& args, CommandTable::Reply reply) {
                        std::string title = option(args, "prompt").value_or("Open file");
                        show(GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
                                 title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr)),
                             std::move(reply), grants);
                    });
    table.add_async("pick_save_file", options_arg,
                    [parent, &grants](const Json& args, CommandTable::Reply reply) {
                        // When the plan gives nothing, the command answers null, as a cancel
                        // would, and no dialog opens.
                        auto plan = plan_save_dialog(option(args, "default_name"), documents_dir());
                        if (!plan) {
                            reply(CommandOutcome::success(nullptr));
                            return;
                        }
                        auto dialog = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
                            "Save file", parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
                        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
                        // The chooser itself asks before replacing an existing file.
                        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
                        // Without a planned folder the chooser opens wherever GTK starts it.
                        if (plan->folder)
                            gtk_file_chooser_set_current_folder(chooser, plan->folder->c_str());
                        gtk_file_chooser_set_current_name(chooser, plan->file_name.c_str());
                        show(std::move(dialog), std::move(reply), grants);
                    });
}

} // namespace qel::host
