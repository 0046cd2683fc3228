#pragma once

#include "main/command_table.h"
#include "main/path_grants.h"

#include <gtk/gtk.h>

namespace qel::host {

// `pick_directory`, `pick_open_file` and `pick_save_file`: modal native
// dialogs on the main window that answer when the user closes them, the
// chosen path or null when cancelled. The window keeps running meanwhile.
// What the user chooses is granted to the file commands (a folder with
// everything inside it) and kept for later launches.
void register_file_dialog_commands(CommandTable& table, GtkWindow* parent, PathGrants& grants);

} // namespace qel::host
