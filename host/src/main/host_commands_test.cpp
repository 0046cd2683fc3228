/*
 * Registers every windowless command into a fresh table over a fresh HostState and exercises them
 * through the table's dispatch. The fixture gives the companions two unused loopback ports, and
 * call() turns the reply callback into a returned outcome. The tests cover the registered names,
 * build constants, file round trips in both JSON forms, refusal of every path outside the grant
 * for all four file commands, the fixed reveal failure, companion commands in an empty
 * environment, and the once-only handoff of pending project files.
 */
#include "main/companion_test_support.h"

#include "main/command_outcome.h"
#include "main/host_commands.h"
#include "main/test_support.h"

#include <gtest/gtest.h>

namespace qel::host {
namespace {

class HostCommandsTest : public ::testing::Test {
  protected:
    HostCommandsTest() {
        // Two unused loopback ports keep engine calls away from any service already listening on
        // the usual ports.
        companions_.ports = {testing::unused_loopback_port(), testing::unused_loopback_port()};
        register_host_commands(table_, state_, companions_);
    }

    // Expects the reply to arrive before dispatch returns; if none does, the outcome is a "no
    // reply" failure.
    CommandOutcome call(std::string_view name, const Json& args = Json::object()) {
        std::optional<CommandOutcome> got;
        table_.dispatch(name, args, [&](CommandOutcome outcome) { got = std::move(outcome); });
        return got.value_or(CommandOutcome::failure("no reply"));
    }

    testing::ForeignCompanions foreign_;
    CompanionLaunch companions_;
    HostState state_;
    // Declared after state_, so the table, whose handlers hold references into state_, is
    // destroyed first.
    CommandTable table_;
};

TEST_F(HostCommandsTest, RegistersEveryCommandThatNeedsNoWindow) {
    for (const char* name :
         {"desktop_platform", "desktop_version", "get_hardware_info", "take_pending_qel_files",
          "read_file_text", "write_file_text", "read_file_bytes", "write_file_bytes", "reveal_project_file",
          "local_engine_status", "local_engine_ensure_running", "local_engine_stop", "cli_check_all",
          "cli_check_status", "desktop_update_status", "install_desktop_update"})
        EXPECT_TRUE(table_.contains(name)) << name;
}

TEST_F(HostCommandsTest, BuildConstants) {
    EXPECT_EQ(call("desktop_platform").value(), "linux");
    EXPECT_EQ(call("desktop_version").value(), "1.1.0-beta.1");
    EXPECT_EQ(call("get_hardware_info").value()["arch"], "x86_64");
}

TEST_F(HostCommandsTest, FilesRoundTripThroughTheJsonForms) {
    testing::TempDir dir;
    state_.grants.grant_folder(dir.path().string(), false);
    const std::string text_path = dir / "notes/deep/a.txt";
    // The text goes into folders that do not exist yet, and non-ASCII text must come back
    // unchanged.
    ASSERT_TRUE(call("write_file_text", {{"filePath", text_path}, {"content", "grüße"}}).ok());
    EXPECT_EQ(call("read_file_text", {{"filePath", text_path}}).value(), "grüße");

    const std::string bytes_path = dir / "b.bin";
    ASSERT_TRUE(call("write_file_bytes", {{"filePath", bytes_path}, {"bytes", {0, 1, 255}}}).ok());
    EXPECT_EQ(call("read_file_bytes", {{"filePath", bytes_path}}).value(), Json::parse("[0,1,255]"));

    // An empty byte array writes an empty file that reads back as an empty array.
    ASSERT_TRUE(call("write_file_bytes", {{"filePath", bytes_path}, {"bytes", Json::array()}}).ok());
    EXPECT_EQ(call("read_file_bytes", {{"filePath", bytes_path}}).value(), Json::array());

    CommandOutcome missing = call("read_file_text", {{"filePath", dir / "none.txt"}});
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

struct RefusedPathCase {
    const char* name;
    const char*
        path; // "{granted}" and "{outside}" stand for the two folders, "{outside_name}" for the latter's name
};

class HostCommandsRefusedPath : public HostCommandsTest,
                                public ::testing::WithParamInterface<RefusedPathCase> {
  protected:
    // Replaces the first occurrence of each placeholder with the fixture's folder or its name.
    std::string path() const {
        std::string out = GetParam().path;
        for (auto [key, value] :
             {std::pair{std::string("{granted}"), granted_.path().string()},
              std::pair{std::string("{outside}"), outside_.path().string()},
              std::pair{std::string("{outside_name}"), outside_.path().filename().string()}}) {
            if (auto at = out.find(key); at != std::string::npos)
                out.replace(at, key.size(), value);
        }
        return out;
    }
    testing::TempDir granted_;
    testing::TempDir outside_;
};

// Links from the granted folder to the outside folder and to a file in it must not let any of the
// four file commands through.
TEST_P(HostCommandsRefusedPath, FileCommandsActOnlyOnGrantedPaths) {
    state_.grants.grant_folder(granted_.path().string(), false);
    testing::write_text(outside_.path() / "secret.txt", "secret");
    std::filesystem::create_symlink(outside_.path(), granted_.path() / "link-out");
    std::filesystem::create_symlink(outside_.path() / "secret.txt", granted_.path() / "secret-link.txt");

    const Json calls[] = {
        Json{{"command", "read_file_text"}, {"args", {{"filePath", path()}}}},
        Json{{"command", "read_file_bytes"}, {"args", {{"filePath", path()}}}},
        Json{{"command", "write_file_text"}, {"args", {{"filePath", path()}, {"content", "planted"}}}},
        Json{{"command", "write_file_bytes"}, {"args", {{"filePath", path()}, {"bytes", {1, 2}}}}},
    };
    for (const Json& c : calls) {
        CommandOutcome outcome = call(c["command"].get<std::string>(), c["args"]);
        ASSERT_FALSE(outcome.ok()) << c["command"];
        // A relative path is refused as "must be absolute", every other case as "is not granted".
        EXPECT_TRUE(outcome.error().find("is not granted") != std::string::npos ||
                    outcome.error().find("must be absolute") != std::string::npos)
            << outcome.error();
    }
    EXPECT_EQ(testing::read_text(outside_.path() / "secret.txt"), "secret");
    // The outside folder gains no new entry, so refused writes left no file behind there.
    EXPECT_EQ(testing::other_entries(outside_.path(), "secret.txt"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Paths, HostCommandsRefusedPath,
    ::testing::Values(RefusedPathCase{"outside_every_grant", "{outside}/secret.txt"},
                      RefusedPathCase{"new_file_outside", "{outside}/new.txt"},
                      RefusedPathCase{"dot_dot_out_of_the_grant", "{granted}/../{outside_name}/secret.txt"},
                      RefusedPathCase{"dot_dot_in_a_missing_part", "{granted}/missing/../../x.txt"},
                      RefusedPathCase{"folder_link_leading_out", "{granted}/link-out/secret.txt"},
                      RefusedPathCase{"file_link_leading_out", "{granted}/secret-link.txt"},
                      RefusedPathCase{"relative", "secret.txt"},
                      RefusedPathCase{"system_file", "/etc/passwd"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostCommandsTest, RevealAlwaysFailsOnLinux) {
    // Any path, even an empty one, gets the same fixed failure.
    for (const char* path : {"/", "/tmp", "relative.qel", ""})
        EXPECT_EQ(call("reveal_project_file", {{"filePath", path}}).error(),
                  "Finder is only available on macOS.");
}

TEST_F(HostCommandsTest, CompanionCommandsReportNothingRunning) {
    // An empty world: no tools or runtime on PATH, no home folders, no script;
    // on the product's ports another copy of the application may be serving.
    testing::TempDir empty;
    // PATH and HOME point at an empty folder and the engine script variable is unset, so no tool,
    // runtime or script can be found.
    testing::ScopedEnv path("PATH", empty.path().string());
    testing::ScopedEnv home("HOME", empty.path().string());
    testing::ScopedEnv script("QEL_LOCAL_ENGINE_SCRIPT", std::nullopt);
    Json status = call("local_engine_status").value();
    Json expected = Json::parse(R"({"serving":false,"mode":"stopped","endpoint":"",
        "health":null,"capabilities":null,"runtimes":null,"modelsRoot":null,"models":[]})");
    // Only the endpoint depends on the fixture's ports, so it is filled in after parsing.
    expected["endpoint"] = companions_.ports.engine_endpoint();
    EXPECT_EQ(status, expected);
    // Stopping an engine that is not running answers the same status record.
    EXPECT_EQ(call("local_engine_stop").value(), status);
    Json ensured = call("local_engine_ensure_running").value();
    EXPECT_EQ(ensured["serving"], false);
    // Ensuring it runs fails with an error field and no mode field.
    EXPECT_EQ(ensured["error"], "node binary not found");
    EXPECT_FALSE(ensured.contains("mode"));

    Json all = call("cli_check_all").value();
    EXPECT_EQ(all["ok"], true);
    std::vector<std::string> order;
    // Results come back in a fixed order, each marked not installed.
    for (const auto& [id, record] : all["results"].items()) {
        order.push_back(id);
        EXPECT_EQ(record["installed"], false);
        EXPECT_EQ(record["status"], "not_installed");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"codex", "claude", "antigravity", "deepseek-harness", "gemini",
                                               "kimi"}));
    // The id is echoed back as given, with no path since nothing was found.
    Json one = call("cli_check_status", {{"cliId", "agy"}}).value();
    EXPECT_EQ(one["id"], "agy");
    EXPECT_EQ(one["ok"], true);
    EXPECT_TRUE(one["binPath"].is_null());

    EXPECT_EQ(call("desktop_update_status").value(), "idle");
    // Installing before a download has finished fails and leaves the status idle.
    EXPECT_EQ(call("install_desktop_update").error(), "The desktop update has not finished downloading");
    EXPECT_EQ(call("desktop_update_status").value(), "idle");
}

TEST_F(HostCommandsTest, PendingFilesAreTakenOnce) {
    // Fills the shared list under its lock; the first take returns it and the second finds it
    // empty.
    state_.pending_qel_files.with_lock([](std::vector<std::string>& files) {
        files = {"/a.qel"};
        return true;
    });
    EXPECT_EQ(call("take_pending_qel_files").value(), Json::parse(R"(["/a.qel"])"));
    EXPECT_EQ(call("take_pending_qel_files").value(), Json::array());
}

} // namespace
} // namespace qel::host
