/*
 * Checks that default tokens are 64 hex digits and differ, and that matches accepts only the full
 * own value, refusing another token, a prefix or empty text.
 */
#include "main/bridge_token.h"

#include <gtest/gtest.h>

namespace qel::host {
namespace {

TEST(BridgeToken, IsFreshHexAndMatchesOnlyItself) {
    BridgeToken a, b;
    EXPECT_EQ(a.value().size(), 64u);
    EXPECT_EQ(a.value().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a.value(), b.value());
    EXPECT_TRUE(a.matches(a.value()));
    EXPECT_FALSE(a.matches(b.value()));
    EXPECT_FALSE(a.matches(a.value().substr(0, 63)));
    EXPECT_FALSE(a.matches(""));
}
} // namespace
} // namespace qel::host
