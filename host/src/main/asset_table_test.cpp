/*
 * Checks that a sample blob survives pack_asset_blob and AssetTable::parse, each fallback step of
 * resolve, the rejection of damaged blobs, and the extension mapping of content_type_for. The
 * fixture packs six files, among them an empty one and a 300,000-byte script. blob_ stays a member
 * because the parsed entries view its bytes.
 */
#include "main/asset_table.h"

#include <gtest/gtest.h>

namespace qel::host {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> sample_blob() {
    std::string large(300000, 'x');
    for (std::size_t i = 0; i < large.size(); i += 7)
        large[i] = static_cast<char>('a' + i % 26);
    return pack_asset_blob({
        {"/index.html", bytes_of("<!doctype html><title>start</title>")},
        {"/LICENSE", bytes_of("licence text")},
        {"/docs.html", bytes_of("docs page")},
        {"/guide/index.html", bytes_of("guide index")},
        {"/assets/app.js", bytes_of(large)},
        {"/empty.txt", {}},
    });
}

class AssetTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        blob_ = sample_blob();
        auto parsed = AssetTable::parse(blob_);
        ASSERT_TRUE(parsed) << parsed.error();
        table_ = std::move(parsed.value());
    }
    std::string read(std::string_view key) {
        const AssetTable::Entry* entry = table_.find(key);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and this helper
        // returns a string.
        EXPECT_NE(entry, nullptr) << key;
        if (!entry)
            return {};
        auto bytes = table_.read(*entry);
        EXPECT_TRUE(bytes) << bytes.error();
        return bytes ? std::string(bytes.value().begin(), bytes.value().end()) : std::string();
    }

    std::vector<std::uint8_t> blob_;
    AssetTable table_;
};

TEST_F(AssetTableTest, RoundTripsEveryFileAndKeepsThemCompressed) {
    EXPECT_EQ(table_.size(), 6u);
    EXPECT_EQ(read("/LICENSE"), "licence text");
    EXPECT_EQ(read("/empty.txt"), "");
    EXPECT_EQ(read("/assets/app.js").size(), 300000u);
    // A compressed size below 75,000 bytes shows that entries stay compressed in the table.
    EXPECT_LT(table_.find("/assets/app.js")->compressed.size(), 300000u / 4);
}

struct FallbackCase {
    const char* request;
    const char* key;
};

class AssetFallback : public AssetTableTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(AssetFallback, ResolvesRequestPaths) {
    EXPECT_EQ(table_.resolve(GetParam().request), GetParam().key);
}

// One case per resolve step: an exact key, the ".html" suffix, "/index.html" with and without a
// trailing slash, and the start page for a deep link or a missing asset. "/" reaches "/index.html"
// through the third step.
INSTANTIATE_TEST_SUITE_P(Paths, AssetFallback,
                         ::testing::Values(FallbackCase{"/LICENSE", "/LICENSE"},
                                           FallbackCase{"/docs", "/docs.html"},
                                           FallbackCase{"/guide", "/guide/index.html"},
                                           FallbackCase{"/guide/", "/guide/index.html"},
                                           FallbackCase{"/", "/index.html"},
                                           FallbackCase{"/projects/123/page/4", "/index.html"},
                                           FallbackCase{"/assets/missing.js", "/index.html"}));

TEST(AssetTableParse, RejectsDamagedBlobs) {
    std::vector<std::uint8_t> blob = sample_blob();
    // Ten bytes end inside the version field, so parsing fails there. Half the blob keeps the
    // small index but cuts off the data.
    EXPECT_FALSE(AssetTable::parse(std::span(blob).first(10)));
    EXPECT_FALSE(AssetTable::parse(std::span(blob).first(blob.size() / 2)));

    std::vector<std::uint8_t> bad_magic = blob;
    bad_magic[0] = 'X';
    EXPECT_FALSE(AssetTable::parse(bad_magic));

    // The first entry's compressed size, pointed far past the end.
    std::vector<std::uint8_t> bad_size = blob;
    // The first header begins at byte 16; skipping its key length (4) and offset (8) reaches the
    // compressed size at byte 28. Byte 35 is that u64's most significant byte, so 0x7f makes the
    // size exceed any blob.
    bad_size[8 + 4 + 4 + 4 + 8 + 7] = 0x7f;
    auto parsed = AssetTable::parse(bad_size);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().find("outside the blob"), std::string::npos);
}

struct TypeCase {
    const char* path;
    const char* type;
};

class ContentType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentType, FollowsTheExtension) {
    EXPECT_EQ(content_type_for(GetParam().path), GetParam().type);
}

// "/canvaskit.WASM" exercises lower-casing, and "/LICENSE" the no-extension case.
INSTANTIATE_TEST_SUITE_P(Types, ContentType,
                         ::testing::Values(TypeCase{"/index.html", "text/html; charset=utf-8"},
                                           TypeCase{"/assets/index-abc.js", "text/javascript; charset=utf-8"},
                                           TypeCase{"/engine/qel-engine.wasm", "application/wasm"},
                                           TypeCase{"/canvaskit.WASM", "application/wasm"},
                                           TypeCase{"/assets/app.css", "text/css; charset=utf-8"},
                                           TypeCase{"/qel-mark.svg", "image/svg+xml"},
                                           TypeCase{"/qel-app-icon.png", "image/png"},
                                           TypeCase{"/fonts/inter.woff2", "font/woff2"},
                                           TypeCase{"/THIRD_PARTY_NOTICES.json", "application/json"},
                                           TypeCase{"/LICENSE", "text/plain; charset=utf-8"},
                                           TypeCase{"/EULA.md", "text/markdown; charset=utf-8"},
                                           TypeCase{"/ort/model.onnx", "application/octet-stream"},
                                           TypeCase{"/downloads/thing.unknown", "application/octet-stream"}));

} // namespace
} // namespace qel::host
