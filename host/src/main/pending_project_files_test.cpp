/*
 * Tests collecting project files from arguments in a temporary folder and draining the pending
 * list, including a lock left poisoned by a throwing holder.
 */
#include "main/pending_project_files.h"

#include "main/command_outcome.h"
#include "main/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace qel::host {
namespace {

using testing::TempDir;
using testing::write_text;

TEST(PendingProjectFiles, KeepsOnlyExistingRegularFilesWithTheProjectExtension) {
    TempDir dir;
    write_text(dir.path() / "a.QEL", "");
    write_text(dir.path() / "b.txt", "");
    std::filesystem::create_directory(dir.path() / "c.qel");
    // A file named just .qel has no extension in std::filesystem terms, so it is dropped. c.qel is
    // dropped as a folder, and missing.qel and --flag.qel as names that do not resolve.
    write_text(dir.path() / ".qel", "");

    auto files = collect_pending_qel_files(
        {dir / "a.QEL", dir / "b.txt", dir / "c.qel", dir / "missing.qel", dir / ".qel", "--flag.qel"});
    std::filesystem::path canonical = std::filesystem::canonical(dir.path() / "a.QEL");
    EXPECT_EQ(files, std::vector<std::string>{canonical.string()});
}

TEST(PendingProjectFiles, ResolvesRelativePathsAndLinksKeepingArgumentOrder) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "real");
    write_text(dir.path() / "real" / "one.qel", "");
    write_text(dir.path() / "real" / "two.Qel", "");
    std::filesystem::create_directory_symlink(dir.path() / "real", dir.path() / "link");

    auto previous = std::filesystem::current_path();
    // Relative arguments resolve against the current folder, so it is switched to real/ and
    // restored before the checks.
    std::filesystem::current_path(dir.path() / "real");
    // The second argument goes up, through the link and a ., and must come out as real/one.qel.
    auto files = collect_pending_qel_files({"two.Qel", "../link/./one.qel"});
    std::filesystem::current_path(previous);

    auto real = std::filesystem::canonical(dir.path() / "real");
    EXPECT_EQ(files, (std::vector<std::string>{(real / "two.Qel").string(), (real / "one.qel").string()}));
}

TEST(PendingProjectFiles, TakeDrainsTheList) {
    // The first argument is the name the poison message uses; the second is the starting list.
    PendingQelFiles pending("pending project files", {"/p/a.qel", "/p/b.qel"});
    EXPECT_EQ(take_pending_qel_files(pending).value(), Json::parse(R"(["/p/a.qel","/p/b.qel"])"));
    // The first take left the list empty.
    EXPECT_EQ(take_pending_qel_files(pending).value(), Json::array());
}

TEST(PendingProjectFiles, PoisonedLockIsReported) {
    PendingQelFiles pending("pending project files");
    // A holder that throws leaves the lock poisoned, and the exception itself still reaches the
    // caller.
    EXPECT_THROW(
        pending.with_lock([](std::vector<std::string>&) -> int { throw std::runtime_error("boom"); }),
        std::runtime_error);
    CommandOutcome outcome = take_pending_qel_files(pending);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "the pending project files lock is poisoned: a previous holder failed");
}

} // namespace
} // namespace qel::host
