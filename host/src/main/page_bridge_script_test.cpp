/*
 * Checks page_bridge_script in three ways: the embedded script installs its host object only in
 * the top frame; the generated script is the trimmed embedded function followed by a call whose
 * JSON argument carries this launch's values; and no value, however crafted, can end that call or
 * the script. call_text and call_argument split a generated script back into its source and its
 * parsed argument for these checks.
 */
#include "main/page_bridge_script.h"

#include "main/embedded_sources.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qel::host {
namespace {

// What the host appends to the embedded function: "(<argument>);\n".
std::string call_text(const std::string& script) {
    // The trimming here matches page_bridge_script exactly, so the prefix comparison lines up.
    std::string_view source = embedded_page_bridge_script();
    source = source.substr(0, source.find_last_not_of(" \t\r\n") + 1);
    EXPECT_TRUE(std::string_view(script).starts_with(source));
    EXPECT_TRUE(std::string_view(script).ends_with(");\n"));
    return script.substr(source.size());
}

nlohmann::json call_argument(const std::string& script) {
    std::string call = call_text(script);
    // The slice drops the leading "(" and the trailing ");\n", four characters in total. For
    // "({...});\n" of length n, it keeps substr(1, n - 4). Parsing without exceptions turns a
    // broken argument into a discarded value that then fails the equality checks.
    return nlohmann::json::parse(call.substr(1, call.size() - 4), nullptr, false);
}

TEST(PageBridgeScript, InstallsTheHostObjectInTheTopFrameOnly) {
    const std::string_view source = embedded_page_bridge_script();
    EXPECT_TRUE(source.starts_with("// "));
    // The top-frame return must come before defineProperty, so frames never receive the host
    // object.
    const std::size_t top_check = source.find("window.top !== window) return;");
    const std::size_t install = source.find("Object.defineProperty(window, \"__QEL_HOST__\"");
    ASSERT_NE(top_check, std::string_view::npos);
    ASSERT_NE(install, std::string_view::npos);
    EXPECT_LT(top_check, install);
    EXPECT_NE(source.find("Object.freeze({ invoke, readFileBytes, writeFileBytes, companionSecret, "
                          "localEngineEndpoint, cliBridgeUrl })"),
              std::string_view::npos);
}

TEST(PageBridgeScript, IsTheEmbeddedFunctionCalledWithThisLaunchsValues) {
    EXPECT_NE(embedded_page_bridge_script().find("(function installHostBridge(config) {"),
              std::string_view::npos);

    const std::string script = page_bridge_script(
        {"tok", "http://127.0.0.1:9/file", {"abc", "http://127.0.0.1:5001", "ws://127.0.0.1:5002"}});
    EXPECT_EQ(call_argument(script), nlohmann::json::parse(R"({
        "handler": "qelHost", "token": "tok", "fileUrl": "http://127.0.0.1:9/file", "companionSecret": "abc",
        "localEngineEndpoint": "http://127.0.0.1:5001", "cliBridgeUrl": "ws://127.0.0.1:5002",
        "tokenHeader": "X-Qel-Host-Token", "pathHeader": "X-Qel-File-Path"})"));
}

TEST(PageBridgeScript, ValuesCannotEndTheCallOrTheScript) {
    // Quotes, backslashes, line breaks and the line separators that end a
    // JavaScript string in older engines all stay inside their string.
    const std::string hostile = "\"); alert(1); (\"\\\u2028\u2029\n";
    // The hostile text goes into both the token and the companion secret, and both must come back
    // unchanged through the parsed argument.
    const std::string script = page_bridge_script({hostile, "", {hostile, "", ""}});
    const nlohmann::json values = call_argument(script);
    EXPECT_EQ(values["token"], hostile);
    EXPECT_EQ(values["companionSecret"], hostile);
    const std::string call = call_text(script);
    // The invalid byte 0xFF is replaced by U+FFFD, whose UTF-8 bytes are EF BF BD, instead of
    // making the dump throw.
    EXPECT_EQ(call_argument(page_bridge_script({"\xff", "", {}}))["token"], "\xef\xbf\xbd");
    // The only line break in the call text is the final newline.
    EXPECT_EQ(call.find_first_of("\n\r"), call.size() - 1);
    for (const char* separator : {"\u2028", "\u2029"})
        EXPECT_EQ(call.find(separator), std::string::npos);
}

} // namespace
} // namespace qel::host
