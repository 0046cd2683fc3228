/*
 * Drives ChunkedUploads against a temporary folder. It covers parts in any order, an empty file,
 * rejected parts that must leave the old target and no temporary file, parts that disagree, two
 * uploads to one target, idle expiry and the slot limit. Each helper put sends its text as one
 * piece, with the fixture's target and an explicit time when needed.
 */
#include "main/chunked_upload.h"
#include "main/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace qel::host {
namespace {

using testing::other_entries;
using testing::read_text;
using testing::TempDir;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

class ChunkedUploadsTest : public ::testing::Test {
  protected:
    Result<ChunkedUploads::Progress>
    put(const std::string& id, std::uint64_t total, std::uint32_t count, std::uint64_t offset,
        std::string_view data, ChunkedUploads::Clock::time_point now = ChunkedUploads::Clock::now()) {
        // bytes must outlive the call, since pieces only views it.
        auto bytes = bytes_of(data);
        const std::span<const std::uint8_t> pieces[] = {bytes};
        return uploads_.put(UploadPart{id, target_, total, count, offset}, pieces, now);
    }

    TempDir dir_;
    std::string target_ = dir_ / "out/file.bin";
    ChunkedUploads uploads_{static_cast<long>(::getpid())};
};

TEST_F(ChunkedUploadsTest, PartsInAnyOrderCommitWhenAllHaveArrived) {
    // Nine bytes in three parts are sent third, first, second; only the last put commits.
    auto third = put("u1", 9, 3, 6, "ghi");
    ASSERT_TRUE(third);
    EXPECT_EQ(third.value(), ChunkedUploads::Progress::Stored);
    EXPECT_FALSE(std::filesystem::exists(target_)) << "nothing is visible before the last part";
    ASSERT_TRUE(put("u1", 9, 3, 0, "abc"));
    auto last = put("u1", 9, 3, 3, "def");
    ASSERT_TRUE(last) << last.error();
    EXPECT_EQ(last.value(), ChunkedUploads::Progress::Committed);
    EXPECT_EQ(read_text(target_), "abcdefghi");
    EXPECT_TRUE(other_entries(dir_.path() / "out", "file.bin").empty());
    EXPECT_EQ(uploads_.active(), 0u);
}

TEST_F(ChunkedUploadsTest, EmptyFileIsOnePart) {
    // A zero-byte file in one part commits at once: offset 0 lies within size 0, and 0 bytes
    // received equals the total.
    auto done = put("empty", 0, 1, 0, "");
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done.value(), ChunkedUploads::Progress::Committed);
    EXPECT_EQ(std::filesystem::file_size(target_), 0u);
}

struct BadPartCase {
    const char* name;
    std::uint64_t offset;
    const char* data;
    const char* error;
};

class ChunkedUploadsBadPart : public ChunkedUploadsTest, public ::testing::WithParamInterface<BadPartCase> {};

// Each case follows a good first part, abc at 0 of a 6-byte, 2-part upload, into an existing file
// whose old text must survive.
TEST_P(ChunkedUploadsBadPart, FailsTheUploadAndLeavesNoTrace) {
    testing::write_text(dir_.path() / "keep.txt", "old");
    target_ = dir_ / "keep.txt";
    ASSERT_TRUE(put("u", 6, 2, 0, "abc"));
    auto bad = put("u", 6, 2, GetParam().offset, GetParam().data);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), GetParam().error);
    EXPECT_EQ(read_text(target_), "old");
    EXPECT_TRUE(other_entries(dir_.path(), "keep.txt").empty()) << "the temporary file is removed";
    EXPECT_EQ(uploads_.active(), 0u) << "a failed upload gives up its slot at once";
    // The late part is refused with the first error because its id is remembered, not because of
    // its own content.
    auto late = put("u", 6, 2, 3, "def");
    ASSERT_FALSE(late) << "a failed upload stays failed";
    EXPECT_EQ(late.error(), GetParam().error);
    EXPECT_EQ(read_text(target_), "old");
    EXPECT_TRUE(other_entries(dir_.path(), "keep.txt").empty()) << "a late part starts nothing";
}

// past_the_end ends at 4+3 > 6; overlapping puts cde at 2 inside abc's range 0 to 3;
// same_offset_twice repeats offset 0; short_of_the_size reaches two parts with 5 of 6 bytes.
INSTANTIATE_TEST_SUITE_P(
    Parts, ChunkedUploadsBadPart,
    ::testing::Values(BadPartCase{"past_the_end", 4, "def", "upload part lies outside the file"},
                      BadPartCase{"overlapping", 2, "cde", "upload parts overlap"},
                      BadPartCase{"same_offset_twice", 0, "abc", "upload parts overlap"},
                      BadPartCase{"short_of_the_size", 3, "de", "upload parts do not cover the file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChunkedUploadsTest, PartsMustAgreeAboutTheFile) {
    ASSERT_TRUE(put("u", 6, 2, 0, "abc"));
    // The second part declares 7 bytes against the first's 6, which ends the upload even though
    // the part itself fits.
    auto other_size = put("u", 7, 2, 3, "defg");
    ASSERT_FALSE(other_size);
    EXPECT_EQ(other_size.error(), "upload parts disagree about the file");
}

TEST_F(ChunkedUploadsTest, TwoUploadsToOneTargetDoNotMix) {
    ASSERT_TRUE(put("first", 4, 2, 0, "AA"));
    ASSERT_TRUE(put("second", 4, 2, 0, "bb"));
    // Each upload has its own temporary file, so the first commit shows only AA and the second
    // replaces it with bb.
    ASSERT_EQ(put("first", 4, 2, 2, "AA").value(), ChunkedUploads::Progress::Committed);
    EXPECT_EQ(read_text(target_), "AAAA");
    ASSERT_EQ(put("second", 4, 2, 2, "bb").value(), ChunkedUploads::Progress::Committed);
    EXPECT_EQ(read_text(target_), "bbbb");
}

TEST_F(ChunkedUploadsTest, IdleUploadsAreDroppedWithTheirTemporaryFiles) {
    auto start = ChunkedUploads::Clock::now();
    ASSERT_TRUE(put("stale", 6, 2, 0, "abc", start));
    EXPECT_EQ(other_entries(dir_.path() / "out").size(), 1u);
    // This put runs drop_idle first, with a time past the stale upload's limit; the fresh one-part
    // upload then commits, leaving none active.
    ASSERT_TRUE(put("fresh", 1, 1, 0, "x", start + ChunkedUploads::kIdleLimit + std::chrono::seconds(1)));
    EXPECT_EQ(uploads_.active(), 0u);
    EXPECT_EQ(other_entries(dir_.path() / "out", "file.bin").size(), 0u);
}

TEST_F(ChunkedUploadsTest, IdleUploadsAreDroppedWithoutWaitingForAnotherPart) {
    auto start = ChunkedUploads::Clock::now();
    ASSERT_TRUE(put("stale", 6, 2, 0, "abc", start));
    // Half the limit keeps the upload; one second past it drops the upload and its temporary file
    // without any put.
    uploads_.drop_idle(start + ChunkedUploads::kIdleLimit / 2);
    EXPECT_EQ(uploads_.active(), 1u) << "an upload still within its limit stays";
    uploads_.drop_idle(start + ChunkedUploads::kIdleLimit + std::chrono::seconds(1));
    EXPECT_EQ(uploads_.active(), 0u);
    EXPECT_TRUE(other_entries(dir_.path() / "out").empty());
}

TEST_F(ChunkedUploadsTest, FailedUploadsDoNotHoldTheSlots) {
    for (std::size_t i = 0; i < ChunkedUploads::kMaxUploads; ++i) {
        ASSERT_TRUE(put("bad" + std::to_string(i), 4, 2, 0, "ab"));
        // cd at offset 3 ends past 4 bytes and fails each upload, so every slot is free again
        // afterwards.
        ASSERT_FALSE(put("bad" + std::to_string(i), 4, 2, 3, "cd"));
    }
    EXPECT_EQ(uploads_.active(), 0u);
    auto fresh = put("good", 1, 1, 0, "x");
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_EQ(read_text(target_), "x");
}

TEST_F(ChunkedUploadsTest, NumberOfUploadsInProgressIsBounded) {
    for (std::size_t i = 0; i < ChunkedUploads::kMaxUploads; ++i)
        ASSERT_TRUE(put("u" + std::to_string(i), 2, 2, 0, "a"));
    // With kMaxUploads half-finished uploads open, one more id is refused.
    auto refused = put("one-more", 2, 2, 0, "a");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "too many uploads in progress");
}

} // namespace
} // namespace qel::host
