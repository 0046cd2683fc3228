/*
 * Tests port parsing and companion_ports_from. A parameterized table covers accepted and refused
 * port texts. Further cases cover defaulting, per-variable overrides, error texts that name a
 * variable and the shared-port refusal. The last case reads the real environment through
 * ScopedEnv.
 */
#include "main/companion_ports.h"

#include "main/companion_test_support.h"

#include <gtest/gtest.h>

namespace qel::host {
namespace {

// One table row: the text to parse and the port expected, or nullopt when it must be refused.
struct PortCase {
    const char* text;
    std::optional<std::uint16_t> expected;
};

class ParsePort : public ::testing::TestWithParam<PortCase> {};

TEST_P(ParsePort, TakesOnlyDecimalPortsFromOneUp) {
    // The text is streamed in quotes on failure so the failing row is identifiable, including the
    // rows that differ only by a space.
    EXPECT_EQ(parse_port(GetParam().text), GetParam().expected) << '"' << GetParam().text << '"';
}

// 1 and 65535 are the bounds, and 65536 parses but fails the range check. 4294967297 exceeds a
// 32-bit unsigned. The rest fail on a sign, a space, a prefix or a trailing letter.
INSTANTIATE_TEST_SUITE_P(Values, ParsePort,
                         ::testing::Values(PortCase{"1", 1}, PortCase{"1234", 1234}, PortCase{"65535", 65535},
                                           PortCase{"0", std::nullopt}, PortCase{"65536", std::nullopt},
                                           PortCase{"4294967297", std::nullopt}, PortCase{"", std::nullopt},
                                           PortCase{" 80", std::nullopt}, PortCase{"80 ", std::nullopt},
                                           PortCase{"+80", std::nullopt}, PortCase{"-1", std::nullopt},
                                           PortCase{"0x50", std::nullopt}, PortCase{"8o", std::nullopt}));

TEST(CompanionPorts, UnsetOrEmptyMeansTheProductPorts) {
    // Both nullopt and an empty string are run because port_or_default treats them the same.
    for (const auto& empty : {std::optional<std::string>(), std::optional<std::string>("")}) {
        auto ports = companion_ports_from(empty, empty);
        ASSERT_TRUE(ports) << ports.error();
        EXPECT_EQ(ports.value().engine_endpoint(), "http://127.0.0.1:1234");
        EXPECT_EQ(ports.value().cli_bridge_url(), "ws://127.0.0.1:4179");
    }
}

TEST(CompanionPorts, EachVariableMovesItsOwnService) {
    auto engine_only = companion_ports_from("5001", std::nullopt);
    ASSERT_TRUE(engine_only);
    EXPECT_EQ(engine_only.value().engine, 5001);
    EXPECT_EQ(engine_only.value().cli_bridge, kDefaultCliBridgePort);

    auto bridge_only = companion_ports_from(std::nullopt, "5002");
    ASSERT_TRUE(bridge_only);
    EXPECT_EQ(bridge_only.value().engine, kDefaultEnginePort);
    EXPECT_EQ(bridge_only.value().cli_bridge_url(), "ws://127.0.0.1:5002");
}

TEST(CompanionPorts, AValueThatIsNotAPortNamesItsVariable) {
    // "0" is refused even though the bridge value is valid, and the message names only the engine
    // variable.
    auto bad_engine = companion_ports_from("0", "5002");
    ASSERT_FALSE(bad_engine);
    EXPECT_EQ(bad_engine.error(), "QEL_LOCAL_ENGINE_PORT must be a port number from 1 to 65535");
    auto bad_bridge = companion_ports_from("5001", "4179x");
    ASSERT_FALSE(bad_bridge);
    EXPECT_EQ(bad_bridge.error(), "QEL_CLI_BRIDGE_PORT must be a port number from 1 to 65535");
}

// Three collisions: an engine value equal to the bridge default, two equal explicit values, and a
// bridge value equal to the engine default.
TEST(CompanionPorts, TheTwoServicesNeverShareAPort) {
    for (const auto& [engine, bridge] :
         {std::pair<std::optional<std::string>, std::optional<std::string>>{"4179", {}},
          {"5003", "5003"},
          {{}, "1234"}}) {
        auto ports = companion_ports_from(engine, bridge);
        ASSERT_FALSE(ports);
        EXPECT_EQ(ports.error(), "QEL_LOCAL_ENGINE_PORT and QEL_CLI_BRIDGE_PORT must name different ports");
    }
}

TEST(CompanionPorts, ReadFromTheEnvironment) {
    // ScopedEnv restores both variables at the end of the test. Unsetting the bridge variable
    // keeps a value from the surrounding environment out of the result.
    testing::ScopedEnv engine(kEnginePortVariable, "5101");
    testing::ScopedEnv bridge(kCliBridgePortVariable, std::nullopt);
    auto ports = companion_ports_from_environment();
    ASSERT_TRUE(ports) << ports.error();
    EXPECT_EQ(ports.value().engine, 5101);
    EXPECT_EQ(ports.value().cli_bridge, kDefaultCliBridgePort);
}

} // namespace
} // namespace qel::host
