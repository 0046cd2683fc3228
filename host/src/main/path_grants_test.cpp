/*
 * Checks PathGrants against real files in a temporary folder. It covers what file and folder
 * grants reach, grants for paths not yet created, and lasting grants written by one instance and
 * read back by a second through the same store. It also covers the host's withheld folders, the
 * limit on kept grants, stores that fail to load, and the canonical form given to paths with and
 * without existing parts.
 */
#include "main/path_grants.h"
#include "main/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qel::host {
namespace {

using testing::TempDir;
using testing::write_text;

TEST(PathGrants, AFileGrantCoversThatFileAlone) {
    TempDir dir;
    write_text(dir.path() / "chosen.qel", "x");
    PathGrants grants;
    // Passing false keeps the grant for this instance only; no store is set here in any case.
    grants.grant_file(dir / "chosen.qel", false);
    auto chosen = grants.check(dir / "chosen.qel");
    ASSERT_TRUE(chosen) << chosen.error();
    // The check returns the resolved path, which differs from the given one when the temporary
    // folder lies behind a link.
    EXPECT_EQ(chosen.value(), std::filesystem::canonical(dir.path() / "chosen.qel").string());
    EXPECT_FALSE(grants.check(dir / "sibling.qel"));
    // The folder holding a granted file is not itself covered.
    EXPECT_FALSE(grants.check(dir.path().string()));
}

TEST(PathGrants, AFolderGrantCoversEverythingInsideItAndNotItsNeighbours) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "work/sub");
    std::filesystem::create_directories(dir.path() / "workshop");
    PathGrants grants;
    grants.grant_folder(dir / "work", false);
    // Only sub exists; the rest is appended to its canonical form and still falls inside the
    // grant.
    EXPECT_TRUE(grants.check(dir / "work/sub/new/deeper/file.qel")) << "files that do not exist yet";
    EXPECT_TRUE(grants.check(dir / "work/./sub/x.qel"));
    // Coverage goes by whole path components: workshop starts with the characters of work but is
    // not inside it.
    EXPECT_FALSE(grants.check(dir / "workshop/x.qel")) << "a name that only starts like the folder";
    // The .. resolves within the existing part to dir/x.qel, which is outside the granted folder.
    EXPECT_FALSE(grants.check(dir / "work/../x.qel"));
}

TEST(PathGrants, AGrantForAFileNotYetSavedCoversItOnceItExists) {
    TempDir dir;
    PathGrants grants;
    // The grant's canonical form is computed while later/ is missing; once the file exists, the
    // check resolves it fully and must arrive at the same path.
    grants.grant_file(dir / "later/save.qel", false);
    std::filesystem::create_directories(dir.path() / "later");
    write_text(dir.path() / "later/save.qel", "saved");
    EXPECT_TRUE(grants.check(dir / "later/save.qel"));
}

TEST(PathGrants, LastingGrantsAreKeptAcrossLaunchesAndOthersAreNot) {
    TempDir dir;
    // config/ does not exist yet, so saving from the first instance has to create it.
    const std::string store = dir / "config/granted-paths.json";
    std::filesystem::create_directories(dir.path() / "folder");
    {
        // The block ends the first instance before the second reads the store, as across two
        // launches.
        PathGrants first;
        first.keep_in(store);
        first.grant_file(dir / "kept.qel");
        first.grant_folder(dir / "folder");
        first.grant_file(dir / "this-launch-only.qel", false);
    }
    PathGrants second;
    second.keep_in(store);
    EXPECT_TRUE(second.check(dir / "kept.qel"));
    EXPECT_TRUE(second.check(dir / "folder/inside.qel"));
    EXPECT_FALSE(second.check(dir / "this-launch-only.qel"));
}

TEST(PathGrants, TheHostsOwnFolderIsNeverGrantedEvenInsideAGrantedFolder) {
    TempDir dir;
    PathGrants grants;
    grants.keep_in(dir / "home/.config/app/granted-paths.json");
    grants.grant_folder(dir / "home", false);
    EXPECT_TRUE(grants.check(dir / "home/design.qel"));
    // The store's own folder is withheld, so the store itself, a sibling file and the folder are
    // all refused with the same message.
    for (const char* inside :
         {"home/.config/app/granted-paths.json", "home/.config/app/other.json", "home/.config/app"}) {
        auto refused = grants.check(dir / inside);
        ASSERT_FALSE(refused) << inside;
        EXPECT_NE(refused.error().find("belongs to the application"), std::string::npos) << refused.error();
    }
    EXPECT_TRUE(grants.check(dir / "home/.config/application.json"))
        << "a neighbour whose name only starts alike";

    // A withheld folder added after a grant applies to later checks, whether or not it exists yet.
    grants.never_grant(dir / "home/.local/share/app");
    EXPECT_FALSE(grants.check(dir / "home/.local/share/app/instance.sock"));
    EXPECT_TRUE(grants.check(dir / "home/.local/share/notes.txt"));
}

TEST(PathGrants, TheKeptListForgetsTheOldestBeyondItsLimit) {
    TempDir dir;
    const std::string store = dir / "config/grants.json";
    {
        PathGrants first;
        first.keep_in(store);
        // i runs from 0 to kMaxKept inclusive, so kMaxKept + 1 files are granted and f0, the
        // oldest, is the one forgotten.
        for (std::size_t i = 0; i <= PathGrants::kMaxKept; ++i)
            first.grant_file(dir / ("f" + std::to_string(i) + ".qel"));
    }
    PathGrants second;
    second.keep_in(store);
    EXPECT_FALSE(second.check(dir / "f0.qel"));
    EXPECT_TRUE(second.check(dir / "f1.qel"));
    EXPECT_TRUE(second.check(dir / ("f" + std::to_string(PathGrants::kMaxKept) + ".qel")));
}

TEST(PathGrants, ABrokenStoreGrantsNothing) {
    TempDir dir;
    // The four stores are not JSON, an array instead of an object, a field holding a string
    // instead of a list, and a relative entry. Each must load as an empty store, so nothing, not
    // even root, is granted.
    for (const char* text : {"not json", "[\"/\"]", R"({"folders":"/"})", R"({"folders":["relative"]})"}) {
        write_text(dir.path() / "grants.json", text);
        PathGrants grants;
        grants.keep_in(dir / "grants.json");
        EXPECT_FALSE(grants.check("/etc/passwd")) << text;
        EXPECT_FALSE(grants.check(dir / "x.qel")) << text;
    }
}

// One canonical() case, whose `name` becomes the generated test's suffix.
struct CanonicalCase {
    const char* name;
    const char* path;     // under the test folder
    const char* expected; // under the test folder's canonical form, or null for a refusal
};

class PathGrantsCanonical : public ::testing::TestWithParam<CanonicalCase> {};

TEST_P(PathGrantsCanonical, ResolvesTheExistingPartAndAppendsPlainNames) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "real/inner");
    // alias is a link to real, for the case whose result must come out resolved.
    std::filesystem::create_symlink(dir.path() / "real", dir.path() / "alias");
    // Expected paths start from the temporary folder's canonical form, since the folder itself may
    // be reached through a link.
    const std::string base = std::filesystem::canonical(dir.path()).string();
    // The path is joined as text, so doubled slashes reach canonical() as written.
    auto got = PathGrants::canonical(dir.path().string() + GetParam().path);
    if (!GetParam().expected) {
        EXPECT_EQ(got, std::nullopt);
        return;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, base + GetParam().expected);
}

// Missing parts are appended only as plain names: a . or .. after the first missing component
// gives nullopt. A .. in the existing part is resolved normally.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathGrantsCanonical,
    ::testing::Values(CanonicalCase{"existing_file_folder", "/real/inner", "/real/inner"},
                      CanonicalCase{"link_resolved", "/alias/inner/new.qel", "/real/inner/new.qel"},
                      CanonicalCase{"dot_dot_in_existing_part", "/real/inner/../x.qel", "/real/x.qel"},
                      CanonicalCase{"doubled_and_trailing_slashes", "//real//inner/", "/real/inner"},
                      CanonicalCase{"missing_chain", "/real/a/b/c.qel", "/real/a/b/c.qel"},
                      CanonicalCase{"dot_dot_in_missing_part", "/real/a/../../x.qel", nullptr},
                      CanonicalCase{"dot_in_missing_part", "/real/a/./x.qel", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathGrants, RelativeAndEmptyPathsAreRefused) {
    EXPECT_EQ(PathGrants::canonical("relative/x.qel"), std::nullopt);
    EXPECT_EQ(PathGrants::canonical(""), std::nullopt);
    PathGrants grants;
    // With root granted every absolute path is covered, so the refusal below comes only from the
    // path being relative.
    grants.grant_folder("/", false);
    EXPECT_TRUE(grants.check("/etc/hostname"));
    EXPECT_FALSE(grants.check("etc/hostname"));
}

} // namespace
} // namespace qel::host
