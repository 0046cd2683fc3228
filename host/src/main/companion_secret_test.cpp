/*
 * Tests handing the secret to children and the runtime secret file. They cover the environment
 * entry and its rewrite onto the pipe, and the file's modes and removal. They also cover
 * replacement by other launches and the folder checks. Those checks refuse group- or
 * other-writable folders, links and missing parents.
 */
#include "main/companion_secret.h"

#include "main/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qel::host {
namespace {

using testing::TempDir;

// Only the permission bits are returned, and lstat reports a link's own mode. A failed lstat
// leaves info zeroed, so the result is 0.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(CompanionSecretEnvironment, NamesTheVariableAndLeavesAnEmptySecretOut) {
    EXPECT_EQ(companion_secret_environment("abc"), std::vector<std::string>{"QEL_COMPANION_SECRET=abc"});
    EXPECT_TRUE(companion_secret_environment("").empty());
}

TEST(CompanionSecretEnvironment, HandingThroughThePipeLeavesOnlyTheDescriptorInTheEnvironment) {
    SpawnOptions options;
    // The secret entry comes before OTHER=1. After the rewrite OTHER=1 stays first and the two
    // descriptor entries are appended, both naming descriptor 3.
    options.environment_overrides = companion_secret_environment("abc");
    options.environment_overrides.push_back("OTHER=1");
    hand_secret_through_pipe(options);
    EXPECT_EQ(options.secret_pipe_input, "abc\n");
    EXPECT_TRUE(options.secret_pipe_lifeline);
    EXPECT_EQ(options.environment_overrides, (std::vector<std::string>{"OTHER=1", "QEL_COMPANION_SECRET_FD=3",
                                                                       "QEL_COMPANION_LIFELINE_FD=3"}));

    SpawnOptions without_secret;
    without_secret.environment_overrides = {"OTHER=1"};
    // Without a secret entry the overrides and pipe fields stay as they were.
    hand_secret_through_pipe(without_secret);
    EXPECT_TRUE(without_secret.secret_pipe_input.empty());
    EXPECT_FALSE(without_secret.secret_pipe_lifeline);
    EXPECT_EQ(without_secret.environment_overrides, std::vector<std::string>{"OTHER=1"});
}

TEST(RuntimeSecretFile, IsPrivateAndRemovedAtTheEnd) {
    TempDir dir;
    // The folder does not exist yet, so write creates it with 0700, which is checked below.
    const auto folder = dir.path() / "app.qeldozaze.desktop";
    std::filesystem::path written;
    {
        auto file = RuntimeSecretFile::write(folder, "s3cret", 5123);
        ASSERT_TRUE(file) << file.error();
        written = file.value().path();
        EXPECT_EQ(written, folder / "companion-secret");
        EXPECT_EQ(testing::read_text(written), "s3cret\n5123\n");
        EXPECT_EQ(mode_of(written), 0600u);
        EXPECT_EQ(mode_of(folder), 0700u);
        EXPECT_EQ(testing::other_entries(folder, "companion-secret"), std::vector<std::string>{});
    }
    // Leaving the block destroys the file object, which finds its own text and removes the file.
    EXPECT_FALSE(std::filesystem::exists(written));
}

TEST(RuntimeSecretFile, ReplacesAnOldFileAndLeavesANewerLaunchsSecret) {
    TempDir dir;
    const auto folder = dir.path() / "app";
    ::mkdir(folder.c_str(), 0700);
    // The stale text is longer than the new one, so the exact read-back below shows the file was
    // replaced whole.
    testing::write_text(folder / "companion-secret", "stale and longer than the new one");
    {
        auto first = RuntimeSecretFile::write(folder, "first", 4179);
        ASSERT_TRUE(first) << first.error();
        EXPECT_EQ(testing::read_text(first.value().path()), "first\n4179\n");
        // A second launch with the same secret but its bridge elsewhere still owns the file.
        auto second = RuntimeSecretFile::write(folder, "first", 4180);
        ASSERT_TRUE(second) << second.error();
        // Moving empties first.value(), so of the two only moved compares. Its "first\n4179\n"
        // differs from the file's "first\n4180\n".
        RuntimeSecretFile moved(std::move(first.value()));
        // `moved` (the first launch) ends here without touching the second one's file.
    }
    // second is destroyed after moved, still matches the file and removes it.
    EXPECT_FALSE(std::filesystem::exists(folder / "companion-secret"));

    auto kept = RuntimeSecretFile::write(folder, "kept", 4179);
    ASSERT_TRUE(kept);
    {
        auto older = RuntimeSecretFile::write(folder, "older", 4179);
        ASSERT_TRUE(older);
        // Overwriting the file before older is destroyed makes its comparison fail, so older
        // leaves it; kept, still alive, will leave it too.
        testing::write_text(folder / "companion-secret", "someone else's");
    }
    EXPECT_EQ(testing::read_text(folder / "companion-secret"), "someone else's");
}

TEST(RuntimeSecretFile, RefusesAFolderOthersCanChangeOrALink) {
    TempDir dir;
    // 0770 adds group write and 0703 adds other write; chmod after mkdir keeps the umask from
    // clearing those bits.
    for (mode_t mode : {0770, 0703}) {
        const auto open_folder = dir.path() / ("open" + std::to_string(mode));
        ::mkdir(open_folder.c_str(), 0700);
        ::chmod(open_folder.c_str(), mode);
        auto refused = RuntimeSecretFile::write(open_folder, "s", 4179);
        ASSERT_FALSE(refused) << mode;
        EXPECT_NE(refused.error().find("is not a folder only this user can change"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(open_folder / "companion-secret"));
    }
    // A folder others may read (the web view's cache folder can be one) is fine: the file is 0600.
    const auto readable = dir.path() / "readable";
    ::mkdir(readable.c_str(), 0755);
    // 0755 has no write bit for group or others, so it passes the 022 check.
    auto accepted = RuntimeSecretFile::write(readable, "s", 4179);
    ASSERT_TRUE(accepted) << accepted.error();
    EXPECT_EQ(mode_of(accepted.value().path()), 0600u);

    const auto target = dir.path() / "target";
    ::mkdir(target.c_str(), 0700);
    // lstat sees the link itself rather than the 0700 target, so S_ISDIR fails and nothing is
    // written into the target.
    std::filesystem::create_directory_symlink(target, dir.path() / "link");
    EXPECT_FALSE(RuntimeSecretFile::write(dir.path() / "link", "s", 4179));
    EXPECT_FALSE(std::filesystem::exists(target / "companion-secret"));

    // mkdir creates no parents, so the missing "missing" folder makes it fail with ENOENT.
    EXPECT_FALSE(RuntimeSecretFile::write(dir.path() / "missing" / "deeper", "s", 4179));
}

} // namespace
} // namespace qel::host
