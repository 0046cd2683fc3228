#pragma once

#include "desktop_updates/desktop_updates.h"
#include "main/local_engine_supervisor.h"
#include "main/path_grants.h"
#include "main/pending_project_files.h"
#include "main/provider_secrets.h"

namespace qel::host {

// The state objects every command handler shares, created before the window.
// Each has its own lock and no code path holds two at once.
struct HostState {
    ManagedEngine engine{"local engine"};
    PendingQelFiles pending_qel_files{"pending project files"};
    DesktopUpdates desktop_updates{"desktop updates"};
    PathGrants grants;
    ProviderSecretStore provider_secrets{provider_secret_file(), true};
};

} // namespace qel::host
