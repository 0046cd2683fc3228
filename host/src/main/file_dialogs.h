#pragma once

#include "main/command_table.h"

#include <gtk/gtk.h>

namespace qel::host {

// `pick_directory`, `pick_open_file` and `pick_save_file`: modal native
// dialogs on the main window that answer when the user closes them, the
// chosen path or null when cancelled. The window keeps running meanwhile.
void register_file_dialog_commands(CommandTable& table, GtkWindow* parent);

} // namespace qel::host
