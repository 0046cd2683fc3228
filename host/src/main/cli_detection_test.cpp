/*
 * Tests the CLI detection code: which ids the status check accepts, the embedded table's order and
 * its parse errors, and first-line version extraction. It also covers executable lookup and
 * version runs against fake shell scripts in two temporary PATH folders, the status command, where
 * the bridge script is found, and the environment the bridge process starts with. A fake node
 * records its arguments and environment in a file, which the test reads back after waiting for the
 * child.
 */
#include "main/cli_detection.h"

#include "main/command_outcome.h"
#include "main/command_table.h"
#include "main/companion_test_support.h"
#include "main/search_path.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace qel::host {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

struct IdCase {
    std::string id;
    bool accepted;
};

class CheckCliId : public ::testing::TestWithParam<IdCase> {};

// Accepted ids are exact table ids or executable names; the refusal text must quote the id back.
TEST_P(CheckCliId, OnlyKnownIdsAndTheirExecutableNames) {
    auto problem = check_cli_id(GetParam().id);
    EXPECT_EQ(!problem.has_value(), GetParam().accepted) << GetParam().id;
    if (problem) {
        EXPECT_NE(problem->find("unknown CLI id `" + GetParam().id + "`"), std::string::npos) << *problem;
    }
}

// The refused cases cover a parent path, an absolute path, a path through an id, a dot-relative
// name, an unlisted name, upper case, empty text and a trailing space. Matching is exact, with no
// trimming or case folding.
INSTANTIATE_TEST_SUITE_P(Ids, CheckCliId,
                         ::testing::Values(IdCase{"codex", true}, IdCase{"claude", true},
                                           IdCase{"gemini", true}, IdCase{"kimi", true},
                                           IdCase{"antigravity", true}, IdCase{"agy", true},
                                           IdCase{"deepseek-harness", true}, IdCase{"dsh", true},
                                           IdCase{"../x", false}, IdCase{"/bin/sh", false},
                                           IdCase{"codex/..", false}, IdCase{"./codex", false},
                                           IdCase{"sh", false}, IdCase{"CODEX", false}, IdCase{"", false},
                                           IdCase{"codex ", false}));

TEST(CliTable, TheEmbeddedTableListsTheToolsInReportingOrder) {
    std::vector<std::string> ids;
    for (const auto& cli : known_clis())
        ids.push_back(cli.id);
    // Ids come back in the embedded table's order; the third entry lists agy before its own id.
    EXPECT_EQ(ids, (std::vector<std::string>{"codex", "claude", "antigravity", "deepseek-harness", "gemini",
                                             "kimi"}));
    EXPECT_EQ(known_clis()[2].executables, (std::vector<std::string>{"agy", "antigravity"}));
    // The refusal names all six ids and only two extra executable names, agy and dsh, since every
    // other executable equals an id.
    EXPECT_EQ(*check_cli_id("sh"), "unknown CLI id `sh`: expected one of codex, claude, antigravity, "
                                   "deepseek-harness, gemini, kimi (or the executable names agy, dsh)");
}

struct TableCase {
    const char* name;
    std::string json;
    std::string error; // empty when the table is accepted
};

class ParseCliTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(ParseCliTable, AcceptsOnlyPlainNamesAndUniqueIds) {
    auto table = parse_cli_table(GetParam().json);
    if (GetParam().error.empty()) {
        ASSERT_TRUE(table) << table.error();
    } else {
        ASSERT_FALSE(table);
        EXPECT_EQ(table.error(), GetParam().error);
    }
}

// plain shows '-', '_' and '.' after the first character, and an empty array is a valid table. A
// top-level object, an empty executable list or a numeric id fails before any name is checked.
// Path, option, shell and upper-case names fail plain_name, and a duplicate id fails on its second
// entry.
INSTANTIATE_TEST_SUITE_P(
    Tables, ParseCliTable,
    ::testing::Values(TableCase{"plain", R"([{"id":"a-1","executables":["a_1","a.2"]}])", ""},
                      TableCase{"empty", "[]", ""},
                      TableCase{"not_json", "{", "the agent CLI table is not a JSON array"},
                      TableCase{"object", R"({"id":"a"})", "the agent CLI table is not a JSON array"},
                      TableCase{"no_executables", R"([{"id":"a","executables":[]}])",
                                "each agent CLI needs an id and a list of executables"},
                      TableCase{"id_not_string", R"([{"id":1,"executables":["a"]}])",
                                "each agent CLI needs an id and a list of executables"},
                      TableCase{"path_as_executable", R"([{"id":"a","executables":["/bin/sh"]}])",
                                "an executable of `a` is not a plain name"},
                      TableCase{"parent_folder", R"([{"id":"a","executables":["../a"]}])",
                                "an executable of `a` is not a plain name"},
                      TableCase{"option", R"([{"id":"a","executables":["-rf"]}])",
                                "an executable of `a` is not a plain name"},
                      TableCase{"shell_text", R"([{"id":"a","executables":["a;rm"]}])",
                                "an executable of `a` is not a plain name"},
                      TableCase{"upper_case_id", R"([{"id":"A","executables":["a"]}])",
                                "agent CLI id `A` is not a plain name"},
                      TableCase{"hidden_id", R"([{"id":".a","executables":["a"]}])",
                                "agent CLI id `.a` is not a plain name"},
                      TableCase{"twice", R"([{"id":"a","executables":["a"]},{"id":"a","executables":["b"]}])",
                                "agent CLI id `a` appears twice"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LineCase {
    const char* name;
    std::string output;
    std::optional<std::string> expected;
};

class VersionLine : public ::testing::TestWithParam<LineCase> {};

// Compared as optionals, so an expected nullopt also checks that no empty string is returned.
TEST_P(VersionLine, FirstLineTrimmed) {
    EXPECT_EQ(version_line(GetParam().output), GetParam().expected);
}

// crlf loses its '\r' to the trim, and blank_first_line shows a later line is never used.
// Multibyte UTF-8 passes through unchanged, while an invalid byte is replaced rather than kept or
// dropped.
INSTANTIATE_TEST_SUITE_P(Outputs, VersionLine,
                         ::testing::Values(LineCase{"one_line", "1.2.3\n", "1.2.3"},
                                           LineCase{"first_of_many",
                                                    "  tool 0.9.1 (abc)  \nsecond line\nthird\n",
                                                    "tool 0.9.1 (abc)"},
                                           LineCase{"crlf", "v2\r\nmore\r\n", "v2"},
                                           LineCase{"no_newline", "\tv3 ", "v3"},
                                           LineCase{"empty", "", std::nullopt},
                                           LineCase{"blank_first_line", "  \nv4\n", std::nullopt},
                                           LineCase{"invalid_utf8_replaced",
                                                    "v\xff"
                                                    "5\n",
                                                    "v\xef\xbf\xbd"
                                                    "5"},
                                           LineCase{"utf8_kept", "版本 1\n", "版本 1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A fake tool: its "--version" body, or nullopt for a folder of that name.
struct FakeTool {
    std::string dir; // "a" or "b": two PATH folders, "a" first
    std::string name;
    std::optional<std::string> body;
};

struct DetectCase {
    const char* name;
    std::vector<FakeTool> tools;
    std::string id;
    std::optional<std::string> bin_path; // "dir/name" relative to the temp folder
    std::optional<std::string> version;
};

// PATH is two empty temp folders and HOME a third, so only the fakes are found.
class DetectCli : public ::testing::TestWithParam<DetectCase> {
  protected:
    DetectCli()
        : path_("PATH", (dir_.path() / "a").string() + ":" + (dir_.path() / "b").string()),
          home_("HOME", (dir_.path() / "home").string()) {
        std::filesystem::create_directories(dir_.path() / "a");
        std::filesystem::create_directories(dir_.path() / "b");
    }

    // A tool with a body becomes an executable script; one without becomes a directory of that
    // name, which lookup must pass over.
    void place(const std::vector<FakeTool>& tools) {
        for (const auto& tool : tools) {
            auto path = dir_.path() / tool.dir / tool.name;
            if (tool.body)
                testing::write_script(path, *tool.body);
            else
                std::filesystem::create_directories(path);
        }
    }

    // A 300 ms version timeout keeps the hanging-tool cases short.
    static CliDetectionConfig quick() {
        CliDetectionConfig config;
        config.version_timeout = std::chrono::milliseconds(300);
        return config;
    }

    TempDir dir_;
    ScopedEnv path_;
    ScopedEnv home_;
};

TEST_P(DetectCli, ReportsTheExecutableFoundAndItsVersion) {
    // As the skip message says, the search also covers a fixed install folder, so a tool really
    // installed there would be found and change the expected record.
    if (names_regular_file("/usr/local/bin/" + GetParam().id))
        GTEST_SKIP() << "a real tool in a fixed install folder is always found";
    place(GetParam().tools);
    Json record = detect_cli(GetParam().id, quick());
    const bool installed = GetParam().bin_path.has_value();
    // bin_path is relative to the temporary folder, so the expected path is rebuilt from it.
    Json path = installed ? Json((dir_.path() / *GetParam().bin_path).string()) : Json(nullptr);
    EXPECT_EQ(record, (Json{
                          {"id", GetParam().id},
                          {"status", installed ? "ready" : "not_installed"},
                          {"installed", installed},
                          {"authenticated", installed},
                          {"ready", installed},
                          {"available", installed},
                          {"binPath", path},
                          {"path", path},
                          {"version", GetParam().version ? Json(*GetParam().version) : Json(nullptr)},
                      }));
}

// missing finds no fake, so every flag is false and every value null. only_agy_reports_antigravity
// and only_second_name show either executable standing for its id.
// first_name_wins_in_a_later_folder has dsh in b beat the longer name in a, so executable order
// outranks folder order, and an agy query finds only agy. A nonzero exit or stderr-only output
// keeps the path without a version, and argument_is_version shows exactly one argument. A
// same-named folder is skipped for b's script, a hanging tool loses its version to the timeout,
// and a backgrounded child holding the pipe does not hide the echoed v9.
INSTANTIATE_TEST_SUITE_P(
    Tools, DetectCli,
    ::testing::Values(
        DetectCase{"missing", {}, "codex", std::nullopt, std::nullopt},
        DetectCase{
            "plain", {{"a", "codex", "echo 'codex-cli 0.5.0'"}}, "codex", "a/codex", "codex-cli 0.5.0"},
        DetectCase{"only_agy_reports_antigravity",
                   {{"b", "agy", "echo 'agy 1.0'"}},
                   "antigravity",
                   "b/agy",
                   "agy 1.0"},
        DetectCase{
            "only_second_name", {{"a", "antigravity", "echo 2.0"}}, "antigravity", "a/antigravity", "2.0"},
        DetectCase{"first_name_wins_in_a_later_folder",
                   {{"a", "deepseek-harness", "echo second"}, {"b", "dsh", "echo first"}},
                   "deepseek-harness",
                   "b/dsh",
                   "first"},
        DetectCase{"agy_query_keeps_its_id", {{"a", "agy", "echo 1.1"}}, "agy", "a/agy", "1.1"},
        DetectCase{"agy_query_does_not_take_the_second_name",
                   {{"a", "antigravity", "echo 1.1"}},
                   "agy",
                   std::nullopt,
                   std::nullopt},
        DetectCase{"version_exit_1",
                   {{"a", "claude", "echo 'claude 3'; exit 1"}},
                   "claude",
                   "a/claude",
                   std::nullopt},
        DetectCase{"multi_line_first_line_trimmed",
                   {{"a", "gemini", "printf '  gemini 0.1.2  \\nbuilt today\\n'"}},
                   "gemini",
                   "a/gemini",
                   "gemini 0.1.2"},
        DetectCase{
            "version_only_on_stderr", {{"a", "kimi", "echo 'kimi 1' >&2"}}, "kimi", "a/kimi", std::nullopt},
        DetectCase{"argument_is_version", {{"a", "kimi", "echo \"$#:$1\""}}, "kimi", "a/kimi", "1:--version"},
        DetectCase{"folder_named_codex_is_skipped",
                   {{"a", "codex", std::nullopt}, {"b", "codex", "echo from-b"}},
                   "codex",
                   "b/codex",
                   "from-b"},
        DetectCase{"hanging_tool_times_out",
                   {{"a", "codex", "exec /bin/sleep 30"}},
                   "codex",
                   "a/codex",
                   std::nullopt},
        DetectCase{"tool_leaving_a_child_on_the_pipe",
                   {{"a", "codex", "/bin/sleep 1 & echo v9"}},
                   "codex",
                   "a/codex",
                   "v9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DetectCli, AFileThatCannotRunIsInstalledWithoutVersion) {
    // A file written as plain text, which cannot run, is still reported installed with its path;
    // only the version is missing.
    testing::write_text(dir_.path() / "a" / "claude", "not a program");
    Json record = detect_cli("claude", quick());
    EXPECT_EQ(record["installed"], true);
    EXPECT_EQ(record["binPath"], (dir_.path() / "a" / "claude").string());
    EXPECT_EQ(record["version"], nullptr);
}

TEST_F(DetectCli, AHangingToolIsKilledWithinTheTimeout) {
    place({{"a", "codex", "exec /bin/sleep 30"}});
    const auto started = std::chrono::steady_clock::now();
    Json record = detect_cli("codex", quick());
    // Three seconds against a 300 ms timeout shows the sleep 30 was not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(record["installed"], true);
    EXPECT_EQ(record["version"], nullptr);
}

TEST_F(DetectCli, CheckAllReportsTheSixIdsInOrder) {
    // agy in a reports the third id, and the last id's executable is found in the second folder.
    // The first id counts as installed only when the fixed install folder holds it.
    place({{"a", "agy", "echo a1"}, {"b", "kimi", "echo k2"}});
    Json all = check_all_clis(quick());
    EXPECT_EQ(all["ok"], true);
    std::vector<std::string> order;
    // items() yields keys in the stored order, which must match the table's order.
    for (const auto& [id, record] : all["results"].items()) {
        order.push_back(id);
        EXPECT_EQ(record["id"], id);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"codex", "claude", "antigravity", "deepseek-harness", "gemini",
                                               "kimi"}));
    EXPECT_EQ(all["results"]["antigravity"]["version"], "a1");
    EXPECT_EQ(all["results"]["kimi"]["version"], "k2");
    EXPECT_EQ(all["results"]["codex"]["installed"], names_regular_file("/usr/local/bin/codex"));
}

TEST_F(DetectCli, StatusCommandRefusesUnknownIdsAndAddsOk) {
    CommandTable table;
    register_cli_commands(table, quick());
    auto call = [&](const Json& args) {
        std::optional<CommandOutcome> got;
        table.dispatch("cli_check_status", args, [&](CommandOutcome outcome) { got = std::move(outcome); });
        return got.value_or(CommandOutcome::failure("no reply"));
    };
    // A fake that would run if the id were taken as a path.
    testing::write_script(dir_.path() / "x", "echo ran > '" + (dir_.path() / "ran").string() + "'");
    // A relative path, an absolute path and a bare name outside the table are each refused with
    // check_cli_id's own text. The missing ran marker shows none of them was run.
    for (const std::string& id : std::vector<std::string>{"../x", (dir_.path() / "x").string(), "x"}) {
        CommandOutcome refused = call({{"cliId", id}});
        EXPECT_FALSE(refused.ok()) << id;
        EXPECT_EQ(refused.error(), *check_cli_id(id));
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "ran"));

    place({{"a", "dsh", "echo d1"}});
    // dsh is an executable name, so it is accepted and reported under dsh itself.
    CommandOutcome ok = call({{"cliId", "dsh"}});
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.value()["id"], "dsh");
    EXPECT_EQ(ok.value()["version"], "d1");
    EXPECT_EQ(ok.value()["ok"], true);
    // Nine record fields plus ok.
    EXPECT_EQ(ok.value().size(), 10u);
}

struct BridgeScriptCase {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::optional<std::string> expected;
};

class FindCliBridgeScript : public ::testing::TestWithParam<BridgeScriptCase> {};

// executable_dir is app/bin, so app/bin/mcp is tried first, then app/mcp; the root's mcp, two
// levels up, is never searched.
TEST_P(FindCliBridgeScript, BesideTheExecutableThenItsParent) {
    TempDir dir;
    for (const auto& file : GetParam().files)
        testing::write_file(dir.path() / file, "// bridge\n");
    for (const auto& folder : GetParam().folders)
        std::filesystem::create_directories(dir.path() / folder);
    std::optional<std::string> expected;
    if (GetParam().expected)
        expected = (dir.path() / *GetParam().expected).string();
    EXPECT_EQ(find_cli_bridge_script(dir.path() / "app" / "bin"), expected);
}

// beside has both copies and the nearer one wins; a folder with the script's name is not a script.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindCliBridgeScript,
    ::testing::Values(BridgeScriptCase{"beside",
                                       {"app/bin/mcp/cli-bridge.mjs", "app/mcp/cli-bridge.mjs"},
                                       {},
                                       "app/bin/mcp/cli-bridge.mjs"},
                      BridgeScriptCase{"parent", {"app/mcp/cli-bridge.mjs"}, {}, "app/mcp/cli-bridge.mjs"},
                      BridgeScriptCase{
                          "folder_is_not_a_script", {}, {"app/bin/mcp/cli-bridge.mjs"}, std::nullopt},
                      BridgeScriptCase{"missing", {"mcp/cli-bridge.mjs"}, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchCliBridge, MissingScriptMeansNothingToLaunch) {
    EXPECT_EQ(find_cli_bridge_script(std::nullopt), std::nullopt);
    // A folder without a bridge beside it or above it: launching is a silent no-op.
    TempDir dir;
    ::testing::internal::CaptureStderr();
    launch_cli_bridge(testing::unused_loopback_port(), {}, dir.path() / "bin");
    // nullopt also returns before any thread starts.
    launch_cli_bridge(testing::unused_loopback_port(), {}, std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(StartCliBridge, PassesTheScriptThePathListTheHostPidAndThePort) {
    TempDir dir;
    const auto out = dir.path() / "seen";
    // The fake node writes its first argument, PATH, the parent pid and the port, one per line.
    testing::write_script(dir.path() / "node",
                          "printf '%s\\n%s\\n%s\\n%s\\n' \"$1\" \"$PATH\" \"$QEL_CLI_BRIDGE_PARENT_PID\" "
                          "\"$QEL_CLI_BRIDGE_PORT\" > '" +
                              out.string() + "'");
    // The port given wins over one the host inherited.
    ScopedEnv inherited("QEL_CLI_BRIDGE_PORT", "4179");
    auto bridge =
        start_cli_bridge((dir.path() / "node").string(), "/app/mcp/cli-bridge.mjs", {"/x/bin", "/y"}, 5123);
    ASSERT_TRUE(bridge) << bridge.error();
    // Waiting makes sure the file is complete before it is read.
    auto status = bridge.value().wait();
    ASSERT_TRUE(status && WIFEXITED(*status));
    // The search folders are joined with ':' in their given order.
    EXPECT_EQ(testing::read_text(out),
              "/app/mcp/cli-bridge.mjs\n/x/bin:/y\n" + std::to_string(::getpid()) + "\n5123\n");
}

TEST(StartCliBridge, HandsTheSecretOnItsPipeAndNeverInTheEnvironment) {
    TempDir dir;
    const auto out = dir.path() / "seen";
    // Prints the secret variable, the descriptor variable and one line read from descriptor 3,
    // separated by '|'.
    testing::write_script(dir.path() / "node",
                          "printf '%s|%s|%s' \"$QEL_COMPANION_SECRET\" \"$QEL_COMPANION_SECRET_FD\" "
                          "\"$(read -r s <&3; printf %s \"$s\")\" > '" +
                              out.string() + "'");
    // An inherited secret must not reach the child either.
    ScopedEnv inherited("QEL_COMPANION_SECRET", "inherited");
    auto bridge = start_cli_bridge((dir.path() / "node").string(), "b.mjs", {"/x"}, 4179,
                                   {"QEL_COMPANION_SECRET=launch-secret"});
    ASSERT_TRUE(bridge) << bridge.error();
    bridge.value().wait();
    // The expected output is an empty variable, descriptor 3, and the launch secret read from it.
    EXPECT_EQ(testing::read_text(out), "|3|launch-secret");
}

TEST(StartCliBridge, KeepsTheHostPathWhenTheListCannotBeJoined) {
    TempDir dir;
    const auto out = dir.path() / "seen";
    testing::write_script(dir.path() / "node", "printf '%s' \"$PATH\" > '" + out.string() + "'");
    ScopedEnv path("PATH", "/host/bin");
    // '/odd:dir' cannot sit in a ':'-separated list, so PATH stays as the host's.
    auto bridge = start_cli_bridge((dir.path() / "node").string(), "b.mjs", {"/x", "/odd:dir"}, 4179);
    ASSERT_TRUE(bridge) << bridge.error();
    bridge.value().wait();
    EXPECT_EQ(testing::read_text(out), "/host/bin");
}

TEST(StartCliBridge, AFailedStartIsAnError) {
    auto bridge = start_cli_bridge("/nonexistent/node", "b.mjs", {}, 4179);
    ASSERT_FALSE(bridge);
    // The spawn error carries the system message and errno 2 for the missing node.
    EXPECT_EQ(bridge.error(), "No such file or directory (os error 2)");
}

} // namespace
} // namespace qel::host
