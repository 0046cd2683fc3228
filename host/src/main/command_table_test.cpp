/*
 * Tests CommandTable through dispatch. A parameterized suite feeds malformed arguments to one sync
 * command and checks both the exact rejection text and that the handler never ran. Single tests
 * cover null arguments, optional dialog options, unknown names, a deferred async reply and the
 * abort on a duplicate name. The call helper wraps dispatch and asserts that exactly one reply
 * arrives.
 */
#include "main/command_table.h"

#include "main/command_outcome.h"

#include <gtest/gtest.h>

namespace qel::host {
namespace {

// Dispatches and captures the single reply.
CommandOutcome call(const CommandTable& table, std::string_view name, const Json& args) {
    std::optional<CommandOutcome> got;
    int replies = 0;
    table.dispatch(name, args, [&](CommandOutcome outcome) {
        ++replies;
        got = std::move(outcome);
    });
    // Sync commands and rejections answer inside dispatch, so by this point exactly one reply must
    // have been recorded.
    EXPECT_EQ(replies, 1);
    // Falls back to a failed outcome only when no reply came, which the check above has already
    // reported, so the caller never reads an empty optional.
    return got.value_or(CommandOutcome::failure("no reply"));
}

struct RejectCase {
    const char* name;
    const char* args;
    const char* error;
};

class ArgumentCheck : public ::testing::TestWithParam<RejectCase> {};

TEST_P(ArgumentCheck, RejectsBeforeTheHandlerRuns) {
    CommandTable table;
    int runs = 0;
    // The specs are two required keys and one optional dialog-options object, which gives each
    // rejection kind a key to fail on.
    table.add_sync("write_file_bytes",
                   {{"filePath", ArgKind::String},
                    {"bytes", ArgKind::Bytes},
                    {"options", ArgKind::DialogOptions, false}},
                   [&](const Json&) {
                       ++runs;
                       return CommandOutcome::success();
                   });
    CommandOutcome outcome = call(table, "write_file_bytes", Json::parse(GetParam().args));
    EXPECT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), GetParam().error);
    // Zero runs shows that the argument check stopped the call before the handler ran.
    EXPECT_EQ(runs, 0);
}

// Each case's name is appended to the generated test name by the final lambda, so a failing case
// shows up by its name, such as negative_byte.
INSTANTIATE_TEST_SUITE_P(
    Args, ArgumentCheck,
    ::testing::Values(
        RejectCase{"missing_key", R"({"bytes":[]})",
                   "invalid args `filePath` for command `write_file_bytes`: missing required key"},
        RejectCase{"null_is_missing", R"({"filePath":null,"bytes":[]})",
                   "invalid args `filePath` for command `write_file_bytes`: missing required key"},
        RejectCase{"number_for_string", R"({"filePath":7,"bytes":[]})",
                   "invalid args `filePath` for command `write_file_bytes`: expected a string"},
        RejectCase{
            "byte_too_large", R"({"filePath":"/x","bytes":[1,256]})",
            "invalid args `bytes` for command `write_file_bytes`: expected an array of byte values 0-255"},
        RejectCase{
            "negative_byte", R"({"filePath":"/x","bytes":[-1]})",
            "invalid args `bytes` for command `write_file_bytes`: expected an array of byte values 0-255"},
        RejectCase{
            "fractional_byte", R"({"filePath":"/x","bytes":[1.5]})",
            "invalid args `bytes` for command `write_file_bytes`: expected an array of byte values 0-255"},
        RejectCase{
            "string_for_bytes", R"({"filePath":"/x","bytes":"abc"})",
            "invalid args `bytes` for command `write_file_bytes`: expected an array of byte values 0-255"},
        RejectCase{"options_not_object", R"({"filePath":"/x","bytes":[],"options":"x"})",
                   "invalid args `options` for command `write_file_bytes`: expected an object"},
        RejectCase{"option_field_wrong_type", R"({"filePath":"/x","bytes":[],"options":{"prompt":3}})",
                   "invalid args `options.prompt` for command `write_file_bytes`: expected a string"},
        RejectCase{"args_not_object", R"([1,2])",
                   "invalid args for command `write_file_bytes`: expected an object of arguments"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandTable, PassesCheckedArgumentsAndOptionalOnes) {
    CommandTable table;
    Json seen;
    table.add_sync("pick", {{"options", ArgKind::DialogOptions, false}}, [&](const Json& args) {
        seen = args;
        return CommandOutcome::success("done");
    });
    // A null argument value reaches the handler as an empty object, as the next check confirms.
    EXPECT_EQ(call(table, "pick", nullptr).value(), "done");
    EXPECT_EQ(seen, Json::object());
    // A null default_name is accepted as if it were absent.
    EXPECT_TRUE(
        call(table, "pick", Json::parse(R"({"options":{"prompt":"Title","default_name":null}})")).ok());
    EXPECT_EQ(seen["options"]["prompt"], "Title");
}

TEST(CommandTable, UnknownCommandIsRejected) {
    CommandTable table;
    CommandOutcome outcome = call(table, "format_disk", Json::object());
    EXPECT_EQ(outcome.error(), "unknown command `format_disk`");
}

TEST(CommandTable, AsyncCommandsAnswerLater) {
    CommandTable table;
    CommandTable::Reply parked;
    table.add_async("later", {}, [&](const Json&, CommandTable::Reply reply) { parked = std::move(reply); });
    std::optional<CommandOutcome> got;
    // The handler stores the reply callback instead of calling it, so nothing arrives until parked
    // is invoked.
    table.dispatch("later", nullptr, [&](CommandOutcome outcome) { got = std::move(outcome); });
    EXPECT_FALSE(got.has_value());
    parked(CommandOutcome::success(42));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->value(), 42);
}

TEST(CommandTableDeathTest, RegisteringANameTwiceStopsTheProcess) {
    // The block runs in a child process; the test passes when that process dies and its stderr
    // matches "registered twice".
    EXPECT_DEATH(
        {
            CommandTable table;
            table.add_sync("same", {}, [](const Json&) { return CommandOutcome::success(); });
            table.add_sync("same", {}, [](const Json&) { return CommandOutcome::success(); });
        },
        "registered twice");
}

} // namespace
} // namespace qel::host
