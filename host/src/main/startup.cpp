#include "main/startup.h"

#include "main/app_config.h"
#include "main/bridge_token.h"
#include "main/cli_detection.h"
#include "main/companion_ports.h"
#include "main/companion_secret.h"
#include "main/embedded_assets.h"
#include "main/host_commands.h"
#include "main/main_window.h"
#include "main/profile_instance.h"
#include "main/test_automation.h"
#include "main/workspace_folder.h"

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace qel::host {

namespace {

int fatal(const char* reason) {
    std::fprintf(stderr, "%s could not start: %s\n", std::string(config::kProductName).c_str(), reason);
    return 1;
}

// Where MCP clients started by agent tools find the companion secret.
std::filesystem::path companion_secret_folder() {
    return std::filesystem::path(g_get_user_runtime_dir()) / config::kApplicationId;
}

// The default workspace folder, where projects are saved unless the user
// chooses another place: the documents folder's QEL/Projects.
std::filesystem::path workspace_folder() {
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    std::filesystem::path base =
        documents ? std::filesystem::path(documents) : std::filesystem::path(g_get_home_dir()) / "Documents";
    return base / "QEL" / "Projects";
}

// What the file commands may touch from the start: the grants of earlier
// launches, the workspace folder, and, for end-to-end tests only, the
// folders listed in QEL_HOST_AUTOMATION_GRANTS (separated by ":"); never the
// host's own data and cache folders.
void grant_start_paths(PathGrants& grants, bool automated) {
    grants.keep_in(
        (std::filesystem::path(g_get_user_config_dir()) / config::kApplicationId / "granted-paths.json")
            .string());
    grants.never_grant(MainWindow::data_directory());
    grants.never_grant((std::filesystem::path(g_get_user_cache_dir()) / config::kApplicationId).string());
    grants.grant_folder(workspace_folder().string(), false);
    const char* extra = g_getenv("QEL_HOST_AUTOMATION_GRANTS");
    if (!automated || !extra)
        return;
    gchar** folders = g_strsplit(extra, ":", -1);
    for (gchar** folder = folders; *folder; ++folder) {
        if (**folder)
            grants.grant_folder(*folder, false);
    }
    g_strfreev(folders);
}

} // namespace

int run_host(int argc, char** argv) {
    // Every argument is a candidate project file, so they are kept before the
    // window system takes the options it knows out of argv.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

    // One copy per profile: a later launch hands its project files to the
    // copy that holds the profile's lock and ends here, before it opens any
    // window or storage of its own.
    const std::string data_dir = MainWindow::data_directory();
    auto profile_lock = lock_profile(data_dir);
    if (profile_lock && !profile_lock.value()) {
        auto handed = hand_over_files(instance_socket_path(data_dir), collect_pending_qel_files(arguments),
                                      std::chrono::seconds(10));
        if (handed)
            return 0;
        std::string reason =
            "another copy is running on this profile and did not take the files: " + handed.error();
        return fatal(reason.c_str());
    }
    if (!profile_lock)
        std::fprintf(stderr, "%s: the profile cannot be locked (%s); a second copy would not be noticed\n",
                     std::string(config::kProductName).c_str(), profile_lock.error().c_str());

    // Step 1: the window system, which the dialogs and the window need.
    if (!gtk_init_check(&argc, &argv)) {
        return fatal("no graphical display is available (is DISPLAY set?). "
                     "To use the application in a web browser instead, run scripts/serve.sh");
    }
    g_set_prgname(std::string(config::kApplicationId).c_str());
    g_set_application_name(std::string(config::kProductName).c_str());

    // Step 2: the shared state objects. Detached threads hold them too, so
    // they live until the last holder lets go rather than until this returns.
    auto shared_state = std::make_shared<HostState>();
    HostState& state = *shared_state;

    // This launch's secret for the companion services and where they listen.
    // The secret goes to their environment, the page and a private file; it
    // is never printed.
    const BridgeToken companion_secret;
    CompanionLaunch companions;
    if (auto ports = companion_ports_from_environment())
        companions.ports = ports.value();
    else
        std::fprintf(stderr, "%s: %s; the companion services use their usual ports\n",
                     std::string(config::kProductName).c_str(), ports.error().c_str());
    companions.environment = companion_secret_environment(companion_secret.value());
    auto secret_file = RuntimeSecretFile::write(companion_secret_folder(), companion_secret.value(),
                                                companions.ports.cli_bridge);
    if (!secret_file)
        std::fprintf(stderr, "%s: MCP clients cannot reach the canvas: %s\n",
                     std::string(config::kProductName).c_str(), secret_file.error().c_str());

    // Step 3: the command table, and the paths its file commands may touch.
    std::optional<TestAutomation> automation = TestAutomation::from_environment();
    grant_start_paths(state.grants, automation.has_value());
    CommandTable commands;
    register_host_commands(commands, state, companions);
    register_workspace_commands(commands, state.grants, workspace_folder().string());

    // Step 4: the main window, which starts loading the start page.
    const AssetTable* assets = embedded_asset_table();
    if (!assets)
        return fatal("the embedded user interface is damaged");
    const BridgeToken token;
    MainWindow main_window(commands, *assets, token,
                           PageCompanions{companion_secret.value(), companions.ports.engine_endpoint(),
                                          companions.ports.cli_bridge_url()},
                           state.grants);
    if (automation)
        automation->attach(main_window.web_view(),
                           webkit_web_view_get_user_content_manager(main_window.web_view()));
    g_signal_connect(main_window.window(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    main_window.load_start_page();

    // Files handed over by later launches open like those of the command
    // line: granted, added to the pending list, and announced to the page.
    std::unique_ptr<InstanceChannel> instance_channel;
    if (profile_lock) {
        auto channel = InstanceChannel::listen(
            instance_socket_path(data_dir), [&state, &main_window](std::vector<std::string> files) {
                auto pending = collect_pending_qel_files(files);
                for (const std::string& file : pending)
                    state.grants.grant_file(file);
                state.pending_qel_files.with_lock([&](std::vector<std::string>& list) {
                    list.insert(list.end(), pending.begin(), pending.end());
                    return true;
                });
                main_window.present();
                if (!pending.empty())
                    main_window.dispatch_page_event("qel:host-open-files", Json{{"files", pending}});
            });
        if (channel)
            instance_channel = std::move(channel.value());
        else
            std::fprintf(stderr, "%s: later launches cannot hand files over: %s\n",
                         std::string(config::kProductName).c_str(), channel.error().c_str());
    }

    // Step 5: the page draws its own title bar and window buttons.
    if (main_window.label() != config::kWindowLabel)
        return fatal("the main window was not created");
    gtk_window_set_decorated(main_window.window(), FALSE);

    // Step 6: the update loop.
    start_update_loop(state.desktop_updates);

    // Step 7: project files named on the command line.
    auto pending = collect_pending_qel_files(arguments);
    for (const std::string& file : pending)
        state.grants.grant_file(file);
    state.pending_qel_files.with_lock([&](std::vector<std::string>& files) {
        files.insert(files.end(), pending.begin(), pending.end());
        return true;
    });

    // Step 8: the CLI bridge.
    launch_cli_bridge(companions.ports.cli_bridge, companions.environment);

    // Step 9: the local engine, on its own thread so the window appears at once.
    std::thread([shared_state, engine_config = engine_config_for(companions)]() mutable {
        start_engine_in_background(shared_state->engine, std::move(engine_config));
    }).detach();

    // Step 10: the event loop, until the window closes.
    gtk_main();

    // Exit hook.
    stop_managed_engine(state.engine);
    return 0;
}

} // namespace qel::host
