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
        companions_.ports = {testing::unused_loopback_port(), testing::unused_loopback_port()};
        register_host_commands(table_, state_, companions_);
    }

    CommandOutcome call(std::string_view name, const Json& args = Json::object()) {
        std::optional<CommandOutcome> got;
        table_.dispatch(name, args, [&](CommandOutcome outcome) { got = std::move(outcome); });
        return got.value_or(CommandOutcome::failure("no reply"));
    }

    testing::ForeignCompanions foreign_;
    CompanionLaunch companions_;
    HostState state_;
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
    const std::string text_path = dir / "notes/deep/a.txt";
    ASSERT_TRUE(call("write_file_text", {{"filePath", text_path}, {"content", "grüße"}}).ok());
    EXPECT_EQ(call("read_file_text", {{"filePath", text_path}}).value(), "grüße");

    const std::string bytes_path = dir / "b.bin";
    ASSERT_TRUE(call("write_file_bytes", {{"filePath", bytes_path}, {"bytes", {0, 1, 255}}}).ok());
    EXPECT_EQ(call("read_file_bytes", {{"filePath", bytes_path}}).value(), Json::parse("[0,1,255]"));

    ASSERT_TRUE(call("write_file_bytes", {{"filePath", bytes_path}, {"bytes", Json::array()}}).ok());
    EXPECT_EQ(call("read_file_bytes", {{"filePath", bytes_path}}).value(), Json::array());

    CommandOutcome missing = call("read_file_text", {{"filePath", dir / "none.txt"}});
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST_F(HostCommandsTest, RevealAlwaysFailsOnLinux) {
    for (const char* path : {"/", "/tmp", "relative.qel", ""})
        EXPECT_EQ(call("reveal_project_file", {{"filePath", path}}).error(),
                  "Finder is only available on macOS.");
}

TEST_F(HostCommandsTest, CompanionCommandsReportNothingRunning) {
    // An empty world: no tools or runtime on PATH, no home folders, no script;
    // on the product's ports another copy of the application may be serving.
    testing::TempDir empty;
    testing::ScopedEnv path("PATH", empty.path().string());
    testing::ScopedEnv home("HOME", empty.path().string());
    testing::ScopedEnv script("QEL_LOCAL_ENGINE_SCRIPT", std::nullopt);
    Json status = call("local_engine_status").value();
    Json expected = Json::parse(R"({"serving":false,"mode":"stopped","endpoint":"",
        "health":null,"capabilities":null,"runtimes":null,"modelsRoot":null,"models":[]})");
    expected["endpoint"] = companions_.ports.engine_endpoint();
    EXPECT_EQ(status, expected);
    EXPECT_EQ(call("local_engine_stop").value(), status);
    Json ensured = call("local_engine_ensure_running").value();
    EXPECT_EQ(ensured["serving"], false);
    EXPECT_EQ(ensured["error"], "node binary not found");
    EXPECT_FALSE(ensured.contains("mode"));

    Json all = call("cli_check_all").value();
    EXPECT_EQ(all["ok"], true);
    std::vector<std::string> order;
    for (const auto& [id, record] : all["results"].items()) {
        order.push_back(id);
        EXPECT_EQ(record["installed"], false);
        EXPECT_EQ(record["status"], "not_installed");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"codex", "claude", "antigravity", "deepseek-harness", "gemini",
                                               "kimi"}));
    Json one = call("cli_check_status", {{"cliId", "agy"}}).value();
    EXPECT_EQ(one["id"], "agy");
    EXPECT_EQ(one["ok"], true);
    EXPECT_TRUE(one["binPath"].is_null());

    EXPECT_EQ(call("desktop_update_status").value(), "idle");
    EXPECT_EQ(call("install_desktop_update").error(), "The desktop update has not finished downloading");
    EXPECT_EQ(call("desktop_update_status").value(), "idle");
}

TEST_F(HostCommandsTest, PendingFilesAreTakenOnce) {
    state_.pending_qel_files.with_lock([](std::vector<std::string>& files) {
        files = {"/a.qel"};
        return true;
    });
    EXPECT_EQ(call("take_pending_qel_files").value(), Json::parse(R"(["/a.qel"])"));
    EXPECT_EQ(call("take_pending_qel_files").value(), Json::array());
}

} // namespace
} // namespace qel::host
