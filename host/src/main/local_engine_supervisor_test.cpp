/*
 * Tests the engine supervisor against fakes. `FakeEngine` serves canned HTTP answers for the
 * status records. Shell scripts placed as "node" in a temporary PATH give ensure_running and
 * start_in_background something observable to spawn. `child_pid` reads the recorded child through
 * the same lock the supervisor uses, and `process_exists` checks afterwards that a stopped child
 * is gone. Parameterized suites cover the shapes of the status record and the order of the script
 * lookup. Other tests cover the secret handoff, a foreign program on the port, and the real engine
 * when node and its script are present.
 */
#include "main/local_engine_supervisor.h"

#include "main/bridge_token.h"
#include "main/command_outcome.h"
#include "main/command_table.h"
#include "main/companion_secret.h"
#include "main/companion_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace qel::host {
namespace {

using testing::FakeEngine;
using testing::http_answer;
using testing::ScopedEnv;
using testing::TempDir;

// No secret is set, so `status` skips the proof and any /health answer counts as a reused engine.
EngineSupervisorConfig config_for(std::uint16_t port, std::optional<std::filesystem::path> executable_dir) {
    EngineSupervisorConfig config;
    config.address.port = port;
    config.executable_dir = std::move(executable_dir);
    return config;
}

std::optional<pid_t> child_pid(ManagedEngine& engine) {
    // `with_lock` wraps the lambda's result in another optional; `value_or` flattens the two,
    // giving nullopt when no child is recorded.
    auto pid = engine.with_lock([](std::optional<EngineChild>& child) {
        return child ? std::optional<pid_t>(child->process.pid()) : std::nullopt;
    });
    return pid.value_or(std::nullopt);
}

// True while `pid` names a process that has not been reaped.
bool process_exists(pid_t pid) {
    // Signal 0 delivers nothing; it only asks whether the pid can be signalled.
    return ::kill(pid, 0) == 0;
}

// These bodies reappear verbatim inside the expected records below.
const std::string kHealth = R"({"service":"qel-local-engine","ok":true})";
const std::string kCapabilities = R"({"capabilities":{"cutout":true},"runtimes":["cpu"]})";
const std::string kModels = R"({"modelsRoot":"/models","models":[{"id":"m1"}]})";

struct StatusCase {
    const char* name;
    // Keys are request paths and values are raw HTTP responses the fake sends back.
    std::map<std::string, std::optional<std::string>> answers;
    std::string expected; // with PORT for the fake engine's port
};

class EngineStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(EngineStatus, ReportsWhatTheEngineAnswers) {
    FakeEngine fake(GetParam().answers);
    ManagedEngine engine("local engine");
    EngineSupervisor supervisor(engine, config_for(fake.port(), std::nullopt));
    std::string expected = GetParam().expected;
    // Replaces only the first "PORT"; each expected string holds exactly one.
    expected.replace(expected.find("PORT"), 4, std::to_string(fake.port()));
    EXPECT_EQ(supervisor.status(), Json::parse(expected));
}

// Shared by every case in which the /health answer does not count.
const std::string kStopped = R"({"serving":false,"mode":"stopped","endpoint":"http://127.0.0.1:PORT",
    "health":null,"capabilities":null,"runtimes":null,"modelsRoot":null,"models":[]})";

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineStatus,
    ::testing::Values(
        StatusCase{"all_answer",
                   {{"/health", http_answer("200 OK", kHealth)},
                    {"/capabilities/models", http_answer("200 OK", kCapabilities)},
                    {"/models", http_answer("200 OK", kModels)}},
                   R"({"serving":true,"mode":"reused","endpoint":"http://127.0.0.1:PORT",
                       "health":{"service":"qel-local-engine","ok":true},"capabilities":{"cutout":true},
                       "runtimes":["cpu"],"modelsRoot":"/models","models":[{"id":"m1"}]})"},
        StatusCase{"health_503",
                   {{"/health", http_answer("503 Service Unavailable", kHealth)},
                    {"/capabilities/models", http_answer("200 OK", kCapabilities)},
                    {"/models", http_answer("200 OK", kModels)}},
                   kStopped},
        StatusCase{"health_chunked",
                   {{"/health", std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                            "2\r\n{}\r\n0\r\n\r\n")}},
                   kStopped},
        StatusCase{"nothing_listens_but_404s", {}, kStopped},
        StatusCase{"capabilities_failing",
                   {{"/health", http_answer("200 OK", kHealth)},
                    {"/capabilities/models", http_answer("500 Internal Server Error", kCapabilities)},
                    {"/models", http_answer("200 OK", kModels)}},
                   R"({"serving":true,"mode":"reused","endpoint":"http://127.0.0.1:PORT",
                       "health":{"service":"qel-local-engine","ok":true},"capabilities":null,
                       "runtimes":null,"modelsRoot":"/models","models":[{"id":"m1"}]})"},
        StatusCase{"models_without_models_member",
                   {{"/health", http_answer("200 OK", "true")},
                    {"/capabilities/models", http_answer("200 OK", R"({"runtimes":[]})")},
                    {"/models", http_answer("200 OK", R"({"modelsRoot":"/m"})")}},
                   R"({"serving":true,"mode":"reused","endpoint":"http://127.0.0.1:PORT",
                       "health":true,"capabilities":null,"runtimes":[],"modelsRoot":"/m","models":[]})"},
        StatusCase{"bodies_that_are_not_objects",
                   {{"/health", http_answer("200 OK", "{}")},
                    {"/capabilities/models", http_answer("200 OK", "[1]")},
                    {"/models", http_answer("200 OK", "\"models\"")}},
                   R"({"serving":true,"mode":"reused","endpoint":"http://127.0.0.1:PORT",
                       "health":{},"capabilities":null,"runtimes":null,"modelsRoot":null,"models":[]})"}),
    [](const auto& info) { return std::string(info.param.name); });

// A PATH and HOME of empty temp folders, so only what a test puts there is found.
class SupervisorTest : public ::testing::Test {
  protected:
    // `dir_` is declared before the `ScopedEnv` members, so it already exists when `bin_dir()` and
    // `home_dir()` are called here; reordering the members would break that. Setting the script
    // variable to nullopt unsets it, so an inherited value cannot supply a script.
    SupervisorTest()
        : path_("PATH", bin_dir().string()), home_("HOME", home_dir().string()),
          script_variable_(kEngineScriptVariable, std::nullopt) {}

    std::filesystem::path bin_dir() const { return dir_.path() / "bin"; }
    std::filesystem::path home_dir() const { return dir_.path() / "home"; }
    // The script beside this folder is app/bin/scripts/…, and the one in its parent is
    // app/scripts/….
    std::filesystem::path app_dir() const { return dir_.path() / "app" / "bin"; }

    // The content is never run by the fake nodes; only the file's presence matters to the lookup.
    void place_engine_script() { testing::write_file(app_dir() / kEngineScriptRelativePath, "// engine\n"); }

    TempDir dir_;
    ScopedEnv path_;
    ScopedEnv home_;
    ScopedEnv script_variable_;
    ManagedEngine engine_{"local engine"};
};

TEST_F(SupervisorTest, EnsureRunningWithAServingEngineStartsNothing) {
    FakeEngine fake({{"/health", http_answer("200 OK", kHealth)}});
    // A node and a script that would be started are there, and must not be.
    testing::write_script(bin_dir() / "node", "echo started > '" + (dir_.path() / "started").string() + "'");
    place_engine_script();
    EngineSupervisor supervisor(engine_, config_for(fake.port(), app_dir()));
    Json status = supervisor.ensure_running();
    EXPECT_EQ(status["serving"], true);
    EXPECT_EQ(status["mode"], "reused");
    EXPECT_EQ(child_pid(engine_), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "started"));
}

TEST_F(SupervisorTest, MissingNodeOrScriptGivesTheStartFailureRecord) {
    const std::uint16_t port = testing::unused_loopback_port();
    // A node found in those folders would defeat the empty PATH, so the first expectation could
    // not hold.
    if (names_regular_file("/usr/local/bin/node") || names_regular_file("/opt/homebrew/bin/node"))
        GTEST_SKIP() << "a node in a fixed install folder is always found";
    EngineSupervisor supervisor(engine_, config_for(port, app_dir()));
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(port);
    place_engine_script();
    EXPECT_EQ(supervisor.ensure_running(), (Json{{"serving", false},
                                                 {"error", "node binary not found"},
                                                 {"endpoint", endpoint},
                                                 {"models", Json::array()}}));

    // From here node exists but the executable folder holds no script, so the second failure
    // record is the script one. The unused port keeps status at stopped throughout.
    testing::write_script(bin_dir() / "node", "exit 0");
    EngineSupervisor without_script(engine_, config_for(port, dir_.path() / "elsewhere" / "bin"));
    EXPECT_EQ(without_script.ensure_running(), (Json{{"serving", false},
                                                     {"error", "local engine script not found"},
                                                     {"endpoint", endpoint},
                                                     {"models", Json::array()}}));
    EXPECT_EQ(child_pid(engine_), std::nullopt);
}

struct ScriptCase {
    const char* name;
    std::vector<std::string> files;      // relative to the temp folder
    // A folder or missing name here must be skipped in favour of the executable-relative
    // candidates.
    std::optional<std::string> variable; // relative to the temp folder
    std::optional<std::string> expected; // relative to the temp folder
};

class FindEngineScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(FindEngineScript, VariableThenBesideTheExecutableThenItsParent) {
    TempDir dir;
    // Gives the variable_naming_a_folder case a real directory to point at.
    std::filesystem::create_directories(dir.path() / "folder");
    for (const auto& file : GetParam().files)
        testing::write_file(dir.path() / file, "// engine\n");
    std::optional<std::string> variable;
    if (GetParam().variable)
        variable = (dir.path() / *GetParam().variable).string();
    auto found = find_engine_script(variable, dir.path() / "app" / "bin");
    std::optional<std::string> expected;
    if (GetParam().expected)
        expected = (dir.path() / *GetParam().expected).string();
    EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindEngineScript,
    ::testing::Values(
        ScriptCase{
            "variable_wins", {"own.mjs", "app/bin/scripts/qel-local-engine.mjs"}, "own.mjs", "own.mjs"},
        ScriptCase{"variable_naming_a_folder_is_skipped",
                   {"app/bin/scripts/qel-local-engine.mjs"},
                   "folder",
                   "app/bin/scripts/qel-local-engine.mjs"},
        ScriptCase{"variable_naming_nothing_is_skipped",
                   {"app/scripts/qel-local-engine.mjs"},
                   "missing.mjs",
                   "app/scripts/qel-local-engine.mjs"},
        ScriptCase{"beside_before_parent",
                   {"app/bin/scripts/qel-local-engine.mjs", "app/scripts/qel-local-engine.mjs"},
                   std::nullopt,
                   "app/bin/scripts/qel-local-engine.mjs"},
        ScriptCase{
            "parent", {"app/scripts/qel-local-engine.mjs"}, std::nullopt, "app/scripts/qel-local-engine.mjs"},
        ScriptCase{"none", {"scripts/qel-local-engine.mjs.bak"}, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindEngineScriptOutsideTheApp, TheWorkingDirectoryIsNeverSearched) {
    TempDir dir;
    // The planted file sits at dir/scripts/…, reachable only through the working directory, since
    // the parent of app/bin is dir/app, not dir.
    testing::write_file(dir.path() / kEngineScriptRelativePath, "// planted\n");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    auto found = find_engine_script(std::nullopt, dir.path() / "app" / "bin");
    auto found_without_app = find_engine_script(std::nullopt, std::nullopt);
    // The previous directory is restored before the expectations so that later tests start in it.
    std::filesystem::current_path(previous);
    EXPECT_EQ(found, std::nullopt);
    EXPECT_EQ(found_without_app, std::nullopt);
}

// A fake "node" that serves a canned engine from python, on the port the
// supervisor hands it in QEL_LOCAL_ENGINE_PORT.
std::string fake_node_serving() {
    // Python answers every GET with 200 and a JSON body echoing the path and an empty models list.
    // It reads its port only from QEL_LOCAL_ENGINE_PORT, so it serves where probed only if the
    // supervisor's override wins. The script path arrives as an unused argv entry.
    return "exec /usr/bin/python3 -c '\n"
           "import http.server, json, os\n"
           "class H(http.server.BaseHTTPRequestHandler):\n"
           "    def do_GET(self):\n"
           "        b = json.dumps({\"path\": self.path, \"models\": []}).encode()\n"
           "        self.send_response(200)\n"
           "        self.send_header(\"Content-Length\", str(len(b)))\n"
           "        self.end_headers()\n"
           "        self.wfile.write(b)\n"
           "    def log_message(self, *a):\n"
           "        pass\n"
           "port = int(os.environ[\"QEL_LOCAL_ENGINE_PORT\"])\n"
           "http.server.HTTPServer((\"127.0.0.1\", port), H).serve_forever()\n' \"$1\"";
}

TEST_F(SupervisorTest, EnsureRunningStartsTheEngineAndStopLeavesNothingBehind) {
    if (!names_regular_file("/usr/bin/python3"))
        GTEST_SKIP() << "the fake engine needs /usr/bin/python3";
    const std::uint16_t port = testing::unused_loopback_port();
    // Whatever port the host inherited, the engine it starts listens where it probes.
    ScopedEnv inherited(kEnginePortVariable, std::to_string(kDefaultEnginePort));
    testing::write_script(bin_dir() / "node", fake_node_serving());
    place_engine_script();
    EngineSupervisor supervisor(engine_, config_for(port, app_dir()));

    Json status = supervisor.ensure_running();
    EXPECT_EQ(status["serving"], true);
    EXPECT_EQ(status["mode"], "reused");
    EXPECT_EQ(status["health"]["path"], "/health");
    // The echo body has no "capabilities" member, so the record holds null.
    EXPECT_EQ(status["capabilities"], nullptr);
    const std::optional<pid_t> pid = child_pid(engine_);
    ASSERT_TRUE(pid.has_value());
    EXPECT_TRUE(process_exists(*pid));

    // Serving now, so a second call reuses it and the same child stays recorded.
    EXPECT_EQ(supervisor.ensure_running()["serving"], true);
    EXPECT_EQ(child_pid(engine_), pid);

    Json stopped = supervisor.stop();
    EXPECT_EQ(stopped["serving"], false);
    EXPECT_EQ(stopped["mode"], "stopped");
    EXPECT_EQ(child_pid(engine_), std::nullopt);
    EXPECT_FALSE(process_exists(*pid)); // killed and reaped: not even a zombie
}

TEST_F(SupervisorTest, ALiveChildIsNotStartedTwiceAndTheExitHookEndsIt) {
    const std::uint16_t port = testing::unused_loopback_port();
    // Never serves, so every ensure_running ends after its rounds with a live child.
    testing::write_script(bin_dir() / "node", "exec /bin/sleep 30");
    place_engine_script();
    EngineSupervisorConfig config = config_for(port, app_dir());
    config.wait_rounds = 2;
    config.wait_interval = std::chrono::milliseconds(10);
    EngineSupervisor supervisor(engine_, config);

    EXPECT_EQ(supervisor.ensure_running()["mode"], "stopped");
    const std::optional<pid_t> pid = child_pid(engine_);
    ASSERT_TRUE(pid.has_value());
    // Both calls reach `start_engine`, which keeps the live child instead of spawning another.
    supervisor.ensure_running();
    supervisor.start_in_background();
    EXPECT_EQ(child_pid(engine_), pid);

    stop_managed_engine(engine_);
    EXPECT_EQ(child_pid(engine_), std::nullopt);
    EXPECT_FALSE(process_exists(*pid));
}

TEST_F(SupervisorTest, AnExitedChildIsReplacedByANewStart) {
    const std::uint16_t port = testing::unused_loopback_port();
    // The node exits at once. The 50 ms round gives it time to end, so the second call finds it
    // not running and spawns a new child.
    testing::write_script(bin_dir() / "node", "exit 3");
    place_engine_script();
    EngineSupervisorConfig config = config_for(port, app_dir());
    config.wait_rounds = 1;
    config.wait_interval = std::chrono::milliseconds(50);
    EngineSupervisor supervisor(engine_, config);

    supervisor.ensure_running();
    const std::optional<pid_t> first = child_pid(engine_);
    ASSERT_TRUE(first.has_value());
    supervisor.ensure_running();
    const std::optional<pid_t> second = child_pid(engine_);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(first, second);
    // Reaps the second child so it does not outlive the test.
    supervisor.stop_child();
}

TEST_F(SupervisorTest, TheEngineGetsTheSecretOnItsPipeItsPortAndTheHostPid) {
    const std::uint16_t port = testing::unused_loopback_port();
    const auto seen = dir_.path() / "seen";
    // The secret comes on the pipe at descriptor 3, never in the environment.
    testing::write_script(bin_dir() / "node",
                          "printf '%s|%s|%s\\n%s\\n%s\\n' \"$QEL_COMPANION_SECRET\" "
                          "\"$QEL_COMPANION_SECRET_FD\" \"$(read -r s <&3; printf %s \"$s\")\" \"$" +
                              std::string(kEngineParentPidVariable) + "\" \"$" + kEnginePortVariable +
                              "\" > '" + seen.string() + "'");
    place_engine_script();
    CompanionLaunch companions;
    companions.ports.engine = port;
    companions.environment = {"QEL_COMPANION_SECRET=launch-secret"};
    // Takes both the port and the secret out of the launch's companions.
    EngineSupervisorConfig config = engine_config_for(companions);
    config.executable_dir = app_dir();
    config.wait_rounds = 1;
    EXPECT_EQ(config.address.endpoint(), "http://127.0.0.1:" + std::to_string(port));
    EngineSupervisor(engine_, config).ensure_running();
    const std::string expected =
        "|3|launch-secret\n" + std::to_string(::getpid()) + "\n" + std::to_string(port) + "\n";
    // The script runs on its own after the spawn, so the file is polled for up to 250 × 20 ms = 5
    // s.
    for (int i = 0; i < 250 && testing::read_text(seen) != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The child is ended before the final check so it is reaped even if the expectation fails.
    stop_managed_engine(engine_);
    EXPECT_EQ(testing::read_text(seen), expected);
}

TEST_F(SupervisorTest, StopWithoutAChildReportsAnEngineStartedByOthersUntouched) {
    FakeEngine fake({{"/health", http_answer("200 OK", kHealth)}});
    EngineSupervisor supervisor(engine_, config_for(fake.port(), app_dir()));
    // Nothing is recorded, so `stop_child` does nothing, and the fake, needing no proof, still
    // reports "reused".
    Json status = supervisor.stop();
    EXPECT_EQ(status["serving"], true);
    EXPECT_EQ(status["mode"], "reused");
    EXPECT_EQ(supervisor.status()["serving"], true);
}

TEST_F(SupervisorTest, BackgroundStartWithAServingEngineStartsNothing) {
    FakeEngine fake({{"/health", http_answer("200 OK", kHealth)}});
    testing::write_script(bin_dir() / "node", "exec /bin/sleep 30");
    place_engine_script();
    // The first supervisor sees the fake answer /health and spawns nothing. The second, on an
    // unused port, spawns at once, since `start_engine` records the child synchronously.
    EngineSupervisor(engine_, config_for(fake.port(), app_dir())).start_in_background();
    EXPECT_EQ(child_pid(engine_), std::nullopt);

    EngineSupervisor(engine_, config_for(testing::unused_loopback_port(), app_dir())).start_in_background();
    EXPECT_TRUE(child_pid(engine_).has_value());
    stop_managed_engine(engine_);
}

TEST_F(SupervisorTest, CommandsAnswerWithTheRecords) {
    FakeEngine fake({{"/health", http_answer("200 OK", kHealth)}});
    CommandTable table;
    register_local_engine_commands(table, engine_, config_for(fake.port(), app_dir()));
    // All three commands, stop included, report the fake's health, because the fake is not our
    // child.
    for (const char* name : {"local_engine_status", "local_engine_ensure_running", "local_engine_stop"}) {
        std::optional<CommandOutcome> got;
        table.dispatch(name, Json::object(), [&](CommandOutcome outcome) { got = std::move(outcome); });
        ASSERT_TRUE(got && got->ok()) << name;
        EXPECT_EQ(got->value()["health"], Json::parse(kHealth)) << name;
    }
}

// The companions of a launch with a fresh secret, the engine on `port`.
CompanionLaunch launch_on(std::uint16_t port) {
    CompanionLaunch companions;
    companions.ports.engine = port;
    // A fresh token for each call, so two launches never share a secret.
    companions.environment = companion_secret_environment(BridgeToken().value());
    return companions;
}

TEST_F(SupervisorTest, AProgramOnThePortThatCannotProveTheSecretIsReportedAsForeignAndLeftAlone) {
    // Answering every path, the handshake included with ok and a token, is still not enough to
    // count as the engine.
    FakeEngine squatter({{"/health", http_answer("200 OK", kHealth)},
                         {"/capabilities/models", http_answer("200 OK", kCapabilities)},
                         {"/models", http_answer("200 OK", kModels)},
                         {"/auth/handshake", http_answer("200 OK", R"({"ok":true,"token":"t"})")}});
    // A node and a script that would be started are there, and must not be.
    testing::write_script(bin_dir() / "node", "echo started > '" + (dir_.path() / "started").string() + "'");
    place_engine_script();
    EngineSupervisorConfig config = engine_config_for(launch_on(squatter.port()));
    config.executable_dir = app_dir();
    CommandTable table;
    register_local_engine_commands(table, engine_, config);
    const std::string message =
        "Another program holds 127.0.0.1:" + std::to_string(squatter.port()) +
        ": it answers there but cannot prove this launch's secret, so it is not used as "
        "the local engine. Quit that program or give the engine another port "
        "(QEL_LOCAL_ENGINE_PORT).";
    // `ensure_running` returns early on "foreign" and `stop` has no child to end, so all three
    // give the same foreign record.
    for (const char* name : {"local_engine_status", "local_engine_ensure_running", "local_engine_stop"}) {
        std::optional<CommandOutcome> got;
        table.dispatch(name, Json::object(), [&](CommandOutcome outcome) { got = std::move(outcome); });
        ASSERT_TRUE(got && got->ok()) << name;
        EXPECT_EQ(got->value()["serving"], false) << name;
        EXPECT_EQ(got->value()["mode"], "foreign") << name;
        EXPECT_EQ(got->value()["error"], message) << name;
        EXPECT_EQ(got->value()["health"], nullptr) << name;
        EXPECT_EQ(got->value()["models"], Json::array()) << name;
    }
    EXPECT_EQ(child_pid(engine_), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "started"));
}

// The real engine script, started by the supervisor with the real node.
TEST(SupervisorWithTheRealEngine, ItsOwnEngineProvesTheSecretAndAnotherLaunchsDoesNot) {
    const auto node = find_executable("node", search_directories());
    // Looks beside the test binary's own folder and its parent; the test is skipped when either
    // lookup fails.
    const auto script = find_engine_script(std::nullopt, executable_directory());
    if (!node || !script)
        GTEST_SKIP() << "needs node and the engine script beside the build";
    ManagedEngine engine("local engine");
    const std::uint16_t port = testing::unused_loopback_port();
    EngineSupervisor ours(engine, engine_config_for(launch_on(port)));
    Json started = ours.ensure_running();
    EXPECT_EQ(started["serving"], true) << started.dump();
    EXPECT_EQ(started["mode"], "reused");
    EXPECT_EQ(started["health"]["service"], "qel-local-engine");
    EXPECT_FALSE(started.contains("error"));

    // The same engine, as a launch with another secret sees it: another program on its port.
    ManagedEngine other_engine("local engine");
    // A second launch with its own fresh secret sees the engine started above as a foreign program
    // and spawns nothing of its own.
    EngineSupervisor other(other_engine, engine_config_for(launch_on(port)));
    Json foreign = other.ensure_running();
    EXPECT_EQ(foreign["serving"], false);
    EXPECT_EQ(foreign["mode"], "foreign");
    EXPECT_EQ(child_pid(other_engine), std::nullopt);

    // Only `ours` recorded the child, so its stop ends the real engine and leaves the port free.
    EXPECT_EQ(ours.stop()["mode"], "stopped");
}

} // namespace
} // namespace qel::host
