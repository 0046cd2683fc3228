/*
 * Carries out the page's window commands on one GtkWindow. track_pointer records the last button
 * press on the web view into last_press_. register_on adds five synchronous commands without
 * arguments. The commands minimize, toggle or report maximizing, close, or start a move drag. Only
 * start_dragging reads the recorded press, so it can only work after track_pointer has seen a
 * press.
 */
#include "main/window_commands.h"

#include "main/command_outcome.h"

namespace qel::host {

WindowCommands::WindowCommands(GtkWindow* window) : window_(window) {}

void WindowCommands::track_pointer(GtkWidget* pointer_source) {
    // `this` is the handler's data, so the object must outlive the tracked widget's signals.
    g_signal_connect(pointer_source, "button-press-event", G_CALLBACK(on_button_press), this);
}

gboolean WindowCommands::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* commands = static_cast<WindowCommands*>(self);
    // Screen coordinates are truncated to whole pixels; the event time is kept so the drag can
    // name the press that started it.
    commands->last_press_ = {event->button, static_cast<gint>(event->x_root),
                             static_cast<gint>(event->y_root), event->time};
    return FALSE; // the page still receives the press
}

void WindowCommands::register_on(CommandTable& table) {
    table.add_sync("plugin:window|minimize", {}, [this](const Json&) {
        gtk_window_iconify(window_);
        return CommandOutcome::success();
    });
    table.add_sync("plugin:window|toggle_maximize", {}, [this](const Json&) {
        // Toggles on the window's present state, so two calls in a row return it to where it
        // began.
        if (gtk_window_is_maximized(window_))
            gtk_window_unmaximize(window_);
        else
            gtk_window_maximize(window_);
        return CommandOutcome::success();
    });
    table.add_sync("plugin:window|is_maximized", {}, [this](const Json&) {
        // The gboolean is turned into bool so the page receives JSON true or false, not a number.
        return CommandOutcome::success(static_cast<bool>(gtk_window_is_maximized(window_)));
    });
    table.add_sync("plugin:window|close", {}, [this](const Json&) {
        // Closing goes through the normal exit path, so the exit hook runs.
        gtk_window_close(window_);
        return CommandOutcome::success();
    });
    table.add_sync("plugin:window|start_dragging", {}, [this](const Json&) {
        // A button of 0 means no press has been seen since construction; after that, the most
        // recent press is used even if it has since been released.
        if (last_press_.button == 0)
            return CommandOutcome::failure("start_dragging needs a pointer press on the window");
        gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_.button), last_press_.root_x,
                                   last_press_.root_y, last_press_.time);
        return CommandOutcome::success();
    });
}

} // namespace qel::host
