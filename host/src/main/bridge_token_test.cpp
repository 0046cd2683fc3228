#include "main/bridge_token.h"
#include "main/page_bridge_script.h"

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

TEST(PageBridgeScript, CarriesTheTokenAsAQuotedLiteral) {
    std::string script = page_bridge_script("abc\"def", "http://127.0.0.1:1/file");
    EXPECT_NE(script.find("const token = \"abc\\\"def\";"), std::string::npos);
    EXPECT_EQ(script.find('@'), std::string::npos) << "a placeholder was left unfilled";
    EXPECT_NE(script.find("const companionSecret = \"\";"), std::string::npos);
}

TEST(PageBridgeScript, HandsTheCompanionSecretToThePageObjectOnly) {
    std::string script = page_bridge_script("t", "", "c0ffee");
    EXPECT_NE(script.find("const companionSecret = \"c0ffee\";"), std::string::npos);
    EXPECT_NE(script.find("writeFileBytes, companionSecret })"), std::string::npos);
    // Installed by the same script, after its top-frame check.
    EXPECT_LT(script.find("window.top !== window"), script.find("companionSecret"));
}

} // namespace
} // namespace qel::host
