/*
 * Exercises the file-access layer: atomic whole-file writes through write_file_atomically and
 * AtomicFileWriter, the hidden temporary names they use, removal of temporaries left by ended
 * processes, ranged and whole-file reads, and how system errors come back as text. Each test works
 * inside its own TempDir and checks the file system state after the call with the plain read and
 * write helpers from test_support, not any internal state. Several tests require that no other
 * entry remains beside the target, which is how a leaked temporary file would show.
 */
#include "main/file_access.h"
#include "main/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qel::host {
namespace {

using testing::other_entries;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Views the string's bytes in place without copying, so the span is valid only while the string
// lives; callers use it within the same full expression or keep the string in a named local.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(AtomicWrite, CreatesMissingFolderChainAndLeavesNoTemporaryFile) {
    TempDir dir;
    // Three folders are missing, so the write has to create the whole chain before it can place
    // the file.
    const std::string target = dir / "a/b/c/design.qel";
    EXPECT_EQ(write_file_atomically(target, as_bytes("content")), std::nullopt);
    EXPECT_EQ(read_text(target), "content");
    // other_entries lists what else the folder holds besides the named file; an empty list means
    // no temporary was left behind.
    EXPECT_TRUE(other_entries(dir.path() / "a/b/c", "design.qel").empty());
}

TEST(AtomicWrite, ReplacesExistingContentWhole) {
    TempDir dir;
    const std::string target = dir / "file.txt";
    // The old content is longer than the new, so writing in place would leave a tail; reading back
    // exactly "new" shows the file was replaced whole.
    write_text(target, "a much longer old content");
    ASSERT_EQ(write_file_atomically(target, as_bytes("new")), std::nullopt);
    EXPECT_EQ(read_text(target), "new");
    EXPECT_TRUE(other_entries(dir.path(), "file.txt").empty());
}

TEST(AtomicWrite, RenameOntoDirectoryFailsAndLeavesNothingBehind) {
    TempDir dir;
    const std::string target = dir / "taken";
    // A non-empty directory at the target makes the final step fail with EISDIR after the data was
    // written, so the test checks that the directory and its content stay and no temporary
    // remains.
    std::filesystem::create_directory(target);
    write_text(dir.path() / "taken" / "inside.txt", "keep");

    auto error = write_file_atomically(target, as_bytes("data"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, os_error_text(EISDIR));
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(read_text(dir.path() / "taken" / "inside.txt"), "keep");
    EXPECT_TRUE(other_entries(dir.path(), "taken").empty());
}

TEST(AtomicWrite, DoesNotWriteThroughALinkPlantedAtTheTemporaryName) {
    TempDir dir;
    const std::string target = dir / "doc.qel";
    const std::string victim = dir / "victim.txt";
    write_text(victim, "untouched");
    // A symbolic link sits at the plain temporary name for this process; the save still succeeds,
    // victim.txt keeps its text and the link stays, so the write neither follows nor replaces an
    // entry at that name.
    ASSERT_EQ(::symlink(victim.c_str(), atomic_write_temp_prefix(target, ::getpid()).c_str()), 0);

    ASSERT_EQ(write_file_atomically(target, as_bytes("saved")), std::nullopt);
    EXPECT_EQ(read_text(victim), "untouched");
    EXPECT_EQ(read_text(target), "saved");
    struct stat info {};
    // lstat does not follow links, so S_ISREG shows the target itself became a regular file rather
    // than a link.
    ASSERT_EQ(::lstat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(read_text(atomic_write_temp_prefix(target, ::getpid())), "untouched")
        << "the planted link stays";
}

TEST(AtomicWrite, TemporaryNamesAreUnpredictable) {
    // Two temporary paths for the same target and process id differ, and each is the prefix, a
    // dash and 16 more characters, hence 17 beyond the prefix.
    const std::string prefix = atomic_write_temp_prefix("/srv/shared/doc.qel", 77);
    const std::string first = atomic_write_temp_path("/srv/shared/doc.qel", 77);
    const std::string second = atomic_write_temp_path("/srv/shared/doc.qel", 77);
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        ASSERT_EQ(name.rfind(prefix + "-", 0), 0u) << name;
        EXPECT_EQ(name.size(), prefix.size() + 17) << name;
    }
}

// One row of the mode table: the mode of the file before the save, the umask in force during it
// and the mode expected afterwards.
struct ModeCase {
    const char* name;
    mode_t before; // 0: no file before the save
    mode_t umask;
    mode_t after;
};

class AtomicWriteMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(AtomicWriteMode, TheSavedFileKeepsTheModeOfTheFileItReplaces) {
    TempDir dir;
    const std::string target = dir / "doc.qel";
    if (GetParam().before != 0) {
        write_text(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), GetParam().before), 0);
    }
    // The umask is changed around the call only and restored before any assertion, so a failing
    // check cannot leave it set for later tests.
    mode_t previous = ::umask(GetParam().umask);
    auto error = write_file_atomically(target, as_bytes(std::string("new")));
    ::umask(previous);
    ASSERT_EQ(error, std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // Only the permission bits are compared; masking with 07777 drops the file type bits of
    // st_mode.
    EXPECT_EQ(info.st_mode & 07777, GetParam().after);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(read_text(target), "new");
}

// An existing file keeps its mode whatever the umask, even one that would narrow it, as 0664 under
// 077; a new file gets 0666 masked by the umask, so 022 gives 0644 and 077 gives 0600.
INSTANTIATE_TEST_SUITE_P(Modes, AtomicWriteMode,
                         ::testing::Values(ModeCase{"private_file_stays_private", 0600, 022, 0600},
                                           ModeCase{"group_readable_stays", 0640, 077, 0640},
                                           ModeCase{"wide_file_stays_wide", 0664, 077, 0664},
                                           ModeCase{"read_only_file_stays_read_only", 0444, 022, 0444},
                                           ModeCase{"new_file_follows_umask_022", 0, 022, 0644},
                                           ModeCase{"new_file_follows_umask_077", 0, 077, 0600}),
                         [](const auto& info) { return std::string(info.param.name); });

// A process id that no process holds: a child that has already ended.
long ended_process_id() {
    // The child exits at once and waitpid reaps it, so the returned id no longer belongs to a live
    // process.
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(AtomicWrite, LeftoversOfEndedProcessesAreRemovedBeforeWriting) {
    TempDir dir;
    const long ended = ended_process_id();
    // Leftovers of the ended process come in both name forms, without and with the random suffix;
    // the parent's id stands for a process that is still running.
    const std::string dead_plain = atomic_write_temp_prefix(dir / "a.qel", ended);
    const std::string dead_random = atomic_write_temp_path(dir / "b.qel", ended);
    const std::string live = atomic_write_temp_path(dir / "c.qel", ::getppid());
    const std::string own = atomic_write_temp_path(dir / "d.qel", ::getpid());
    for (const std::string& path : {dead_plain, dead_random, live, own})
        write_text(path, "partial");
    // These two names look like temporaries but do not fit the pattern, one lacking a number after
    // the marker and one not hidden, so the sweep has to leave both.
    write_text(dir.path() / ".notes.qel-tmp-x", "not ours");
    write_text(dir.path() / "plain.qel-tmp-1", "not hidden");

    ASSERT_EQ(write_file_atomically(dir / "saved.qel", as_bytes(std::string("new"))), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dead_plain));
    EXPECT_FALSE(std::filesystem::exists(dead_random));
    EXPECT_TRUE(std::filesystem::exists(live)) << "a running process may still be writing";
    EXPECT_TRUE(std::filesystem::exists(own)) << "this process's own writes are its business";
    EXPECT_TRUE(std::filesystem::exists(dir.path() / ".notes.qel-tmp-x"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "plain.qel-tmp-1"));
    // Everything removable went during the save, so a second sweep finds nothing and returns zero.
    EXPECT_EQ(remove_dead_temp_files(dir.path().string()), 0u);
}

TEST(AtomicWrite, FailureInUnwritableFolderReturnsTheSystemText) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permission bits do not bind root";
    TempDir dir;
    std::filesystem::create_directory(dir / "locked");
    ::chmod((dir / "locked").c_str(), 0500);
    auto error = write_file_atomically(dir / "locked/x.txt", as_bytes("x"));
    ::chmod((dir / "locked").c_str(), 0700);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, os_error_text(EACCES));
}

TEST(AtomicWrite, ParentThatIsAFileFails) {
    TempDir dir;
    write_text(dir.path() / "plain", "x");
    // The parent path names a regular file, so no folder can be made there; the write reports an
    // error and that file keeps its content.
    EXPECT_TRUE(write_file_atomically(dir / "plain/child.txt", as_bytes(std::string("x"))).has_value());
    EXPECT_EQ(read_text(dir.path() / "plain"), "x");
}

TEST(AtomicWrite, EmptyContentMakesAnEmptyFileAndReadsBackEmpty) {
    TempDir dir;
    const std::string target = dir / "empty.bin";
    // An empty span is accepted and yields a zero-length file; both readers then succeed with
    // empty results rather than failing.
    ASSERT_EQ(write_file_atomically(target, std::span<const std::uint8_t>()), std::nullopt);
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
    auto bytes = read_file_bytes(target);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes.value().empty());
    auto text = read_file_text(target);
    ASSERT_TRUE(text);
    EXPECT_EQ(text.value(), "");
}

TEST(AtomicWrite, PiecesAreWrittenInOrder) {
    TempDir dir;
    const std::string a = "first,", b = "", c = "third";
    // The overload taking several spans writes them one after another; the empty middle piece adds
    // nothing, giving "first," followed by "third".
    const std::span<const std::uint8_t> pieces[] = {as_bytes(a), as_bytes(b), as_bytes(c)};
    ASSERT_EQ(write_file_atomically(dir / "joined.txt", pieces), std::nullopt);
    EXPECT_EQ(read_text(dir.path() / "joined.txt"), "first,third");
}

TEST(AtomicFileWriter, DroppedUncommittedLeavesTargetAndNoTemporaryFile) {
    TempDir dir;
    write_text(dir.path() / "doc.qel", "old");
    {
        // The second argument names the temporary file itself. The writes land out of order, at
        // offset 3 and then 0, and the writer is destroyed at the closing brace without a commit,
        // which must remove its temporary and leave the old target.
        auto writer = AtomicFileWriter::create(dir / "doc.qel", dir / ".doc.qel.partial");
        ASSERT_TRUE(writer);
        ASSERT_EQ(writer.value().write_at(3, as_bytes(std::string("def"))), std::nullopt);
        ASSERT_EQ(writer.value().write_at(0, as_bytes(std::string("abc"))), std::nullopt);
    }
    EXPECT_EQ(read_text(dir.path() / "doc.qel"), "old");
    EXPECT_TRUE(other_entries(dir.path(), "doc.qel").empty());
}

TEST(ReadFileRange, ReadsPartsAndTellsSizeAndVersion) {
    TempDir dir;
    write_text(dir.path() / "f.bin", "0123456789");
    // Offset 3 and length 4 over the ten digits give "3456"; offset 8 with length 100 is cut to
    // the two bytes left; offset 50 lies past the end and gives an empty result, not an error.
    auto middle = read_file_range(dir / "f.bin", 3, 4);
    ASSERT_TRUE(middle);
    EXPECT_EQ(std::string(middle.value().bytes.begin(), middle.value().bytes.end()), "3456");
    EXPECT_EQ(middle.value().file_size, 10u);
    auto tail = read_file_range(dir / "f.bin", 8, 100);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail.value().bytes.size(), 2u);
    EXPECT_EQ(tail.value().version, middle.value().version);
    EXPECT_TRUE(read_file_range(dir / "f.bin", 50, 10).value().bytes.empty());

    // Rewriting identical bytes still yields a different version, so a reader comparing versions
    // notices a replacement that the content alone would not show.
    ASSERT_EQ(write_file_atomically(dir / "f.bin", as_bytes(std::string("0123456789"))), std::nullopt);
    EXPECT_NE(read_file_range(dir / "f.bin", 0, 1).value().version, middle.value().version)
        << "a replaced file has a new version even with the same content";
    // Reading a directory fails with the EISDIR text.
    EXPECT_EQ(read_file_range(dir.path().string(), 0, 1).error(), os_error_text(EISDIR));
}

struct TempNameCase {
    const char* target;
    const char* expected;
};

class TempName : public ::testing::TestWithParam<TempNameCase> {};

TEST_P(TempName, FollowsTheHiddenSiblingRule) {
    // The name is the target's folder, a dot, the file name, ".qel-tmp-" and the process id; when
    // the last component is empty, "..", or the escaped bytes shown, "file" takes the file name's
    // place.
    EXPECT_EQ(atomic_write_temp_prefix(GetParam().target, 4242), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TempName,
    ::testing::Values(TempNameCase{"/home/u/design.qel", "/home/u/.design.qel.qel-tmp-4242"},
                      TempNameCase{"relative.txt", ".relative.txt.qel-tmp-4242"},
                      TempNameCase{"/home/u/dir/", "/home/u/dir/.file.qel-tmp-4242"},
                      TempNameCase{"/home/u/..", "/home/u/.file.qel-tmp-4242"},
                      TempNameCase{"/home/u/\xff\xfe.qel", "/home/u/.file.qel-tmp-4242"}));

TEST(ReadFile, BytesRoundTripEveryByteValue) {
    TempDir dir;
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(i);
    // The vector converts to the span parameter; each byte value from 0 to 255 must come back
    // unchanged.
    ASSERT_EQ(write_file_atomically(dir / "all.bin", all), std::nullopt);
    auto back = read_file_bytes(dir / "all.bin");
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value(), all);
}

TEST(ReadFile, ErrorsCarryTheSystemText) {
    TempDir dir;
    auto missing = read_file_bytes(dir / "missing.bin");
    ASSERT_FALSE(missing);
    // The error text is the system message with the errno value in parentheses; ENOENT is 2 here.
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    auto directory = read_file_text(dir.path().string());
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error(), os_error_text(EISDIR));
}

TEST(ReadFile, TextRejectsInvalidUtf8AndKeepsValidText) {
    TempDir dir;
    // Only the first two bytes form valid text, so the error names offset 2, where decoding stops.
    write_text(dir.path() / "bad.txt", std::string("ok\xc3\x28", 4));
    auto bad = read_file_text(dir / "bad.txt");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("valid UTF-8"), std::string::npos);
    EXPECT_NE(bad.error().find("offset 2"), std::string::npos);

    // Valid multi-byte sequences of different lengths come back byte for byte.
    write_text(dir.path() / "good.txt", "Zeichen \xe5\xad\x97 \xf0\x9f\x8e\xa8");
    auto good = read_file_text(dir / "good.txt");
    ASSERT_TRUE(good);
    EXPECT_EQ(good.value(), "Zeichen \xe5\xad\x97 \xf0\x9f\x8e\xa8");
}

} // namespace
} // namespace qel::host
