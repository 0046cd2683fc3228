/*
 * Tests how the search path for agent tools is built, how an executable is found on it, how a list
 * of folders is joined back into one variable, and where the running test program lives. The
 * folder list is checked on fixed PATH and home values, plus one run against the real environment.
 * PATH entries come first, in order and with duplicates kept, then the install folders. Install
 * folders already named in PATH are left out, even when written with a trailing or doubled slash.
 * Executable lookup uses a scratch folder of plain files, folders and links.
 */
#include "main/search_path.h"

#include "main/companion_test_support.h"

#include <gtest/gtest.h>

namespace qel::host {
namespace {

using Dirs = std::vector<std::string>;

// One table row: the test-name suffix, the PATH value and home folder given to search_directories,
// and the full list it must return.
struct DirsCase {
    const char* name;
    std::string path_variable;
    std::string home;
    Dirs expected;
};

class SearchDirectories : public ::testing::TestWithParam<DirsCase> {};

// Compares the whole list, so both order and length are checked for each row.
TEST_P(SearchDirectories, PathEntriesThenTheInstallFoldersOnce) {
    EXPECT_EQ(search_directories(GetParam().path_variable, GetParam().home), GetParam().expected);
}

// The home-based install folders for home "/h", in the order they follow the two fixed folders;
// rows that expect every install folder append this list whole.
const Dirs kHomeFolders = {"/h\\AppData\\Roaming\\npm",  "/h/.npm-global/bin", "/h/.local/bin",
                           "/h/.gemini/antigravity/bin", "/h/.volta/bin",      "/h/.bun/bin"};

// Takes `head` by value so each row can append to its own copy.
Dirs joined(Dirs head, const Dirs& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The lambda turns each row's name into the test name, so a failure reports
// "Cases/SearchDirectories.no_path/…" and not a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchDirectories,
    ::testing::Values(
        DirsCase{"path_order_kept", "/b:/a", "/h",
                 joined({"/b", "/a", "/opt/homebrew/bin", "/usr/local/bin"}, kHomeFolders)},
        DirsCase{"empty_entries_dropped", ":/a::/b:", "/h",
                 joined({"/a", "/b", "/opt/homebrew/bin", "/usr/local/bin"}, kHomeFolders)},
        DirsCase{"trailing_slash_is_the_same_folder",
                 "/usr/local/bin/:/h/.local//bin",
                 "/h",
                 {"/usr/local/bin/", "/h/.local//bin", "/opt/homebrew/bin", "/h\\AppData\\Roaming\\npm",
                  "/h/.npm-global/bin", "/h/.gemini/antigravity/bin", "/h/.volta/bin", "/h/.bun/bin"}},
        DirsCase{"duplicate_path_entries_kept", "/a:/a", "/h",
                 joined({"/a", "/a", "/opt/homebrew/bin", "/usr/local/bin"}, kHomeFolders)},
        DirsCase{"no_home_no_home_folders", "/a", "", {"/a", "/opt/homebrew/bin", "/usr/local/bin"}},
        DirsCase{"no_path", "", "", {"/opt/homebrew/bin", "/usr/local/bin"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs against the real environment: with HOME unset and USERPROFILE at "/p", the home folders are
// built under "/p", so the last one is "/p/.bun/bin".
TEST(SearchDirectories, HomeFallsBackToUserProfile) {
    testing::ScopedEnv path("PATH", "/a");
    testing::ScopedEnv home("HOME", std::nullopt);
    testing::ScopedEnv profile("USERPROFILE", "/p");
    Dirs dirs = search_directories();
    EXPECT_EQ(dirs.front(), "/a");
    EXPECT_EQ(dirs.back(), "/p/.bun/bin");
}

// Only the folder order and the kind of entry decide a match: a folder or a dangling link is
// skipped, a non-executable plain file matches, and a link to a regular file is returned under the
// link's own path.
TEST(FindExecutable, FirstRegularFileWinsWithoutAPermissionCheck) {
    testing::TempDir dir;
    const auto first = dir.path() / "first";
    const auto second = dir.path() / "second";
    const auto third = dir.path() / "third";
    std::filesystem::create_directories(first / "codex"); // a folder is not a match
    std::filesystem::create_directories(second);
    std::filesystem::create_symlink(dir.path() / "gone", second / "kimi"); // a dangling link neither
    testing::write_text(second / "codex", "plain file, not executable");
    std::filesystem::create_directories(third);
    testing::write_text(third / "target", "x");
    std::filesystem::create_symlink(third / "target", third / "kimi");

    const Dirs dirs = {first.string(), second.string(), third.string()};
    EXPECT_EQ(find_executable("codex", dirs), (second / "codex").string());
    EXPECT_EQ(find_executable("kimi", dirs), (third / "kimi").string());
    EXPECT_EQ(find_executable("gemini", dirs), std::nullopt);
    EXPECT_EQ(find_executable("codex", {}), std::nullopt);
}

// A colon inside an entry cannot be kept in a colon-separated variable, so the whole join fails,
// while spaces are kept as they are.
TEST(JoinSearchPath, JoinsWithColonsUnlessAnEntryHoldsOne) {
    EXPECT_EQ(join_search_path({"/a", "/b c", "/d"}), "/a:/b c:/d");
    EXPECT_EQ(join_search_path({}), "");
    EXPECT_EQ(join_search_path({"/a", "/b:c"}), std::nullopt);
}

// Depends on the test binary being named qel_host_tests.
TEST(ExecutableDirectory, IsTheFolderOfThisTestProgram) {
    auto dir = executable_directory();
    ASSERT_TRUE(dir.has_value());
    EXPECT_TRUE(std::filesystem::is_directory(*dir));
    EXPECT_TRUE(names_regular_file(*dir / "qel_host_tests"));
}

} // namespace
} // namespace qel::host
