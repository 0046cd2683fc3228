#pragma once

#include "main/command_table.h"

#include <gtk/gtk.h>

namespace qel::host {

// The window facility's commands ("plugin:window|minimize", "…|toggle_maximize",
// "…|is_maximized", "…|close", "…|start_dragging") that the page's own title
// bar uses in place of system decorations.
class WindowCommands {
  public:
    explicit WindowCommands(GtkWindow* window);
    WindowCommands(const WindowCommands&) = delete;
    WindowCommands& operator=(const WindowCommands&) = delete;

    // Watches `pointer_source` (the web view) for presses, since a drag has to
    // start from the press that is still held when the page asks for it.
    void track_pointer(GtkWidget* pointer_source);
    void register_on(CommandTable& table);

  private:
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);

    GtkWindow* window_;
    struct Press {
        guint button = 0;
        gint root_x = 0;
        gint root_y = 0;
        guint32 time = 0;
    } last_press_;
};

} // namespace qel::host
