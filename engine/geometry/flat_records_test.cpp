/*
 * Exercises the flat record readers and writers. It round-trips anchors, outlines and mask boxes,
 * and checks that malformed lengths, flags, counts, non-finite values and oversized inputs are
 * refused. It also checks that unknown stroke style values fall back to defaults and that a zero
 * width is refused.
 */
#include "geometry/flat_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qel::geometry {
namespace {

TEST(FlatRecords, AnchorsRoundTripWithFlags) {
    const std::vector<Anchor> anchors = {
        Anchor{1, 2, Point{3, 4}, std::nullopt, false, true},
        Anchor{5, 6, std::nullopt, Point{7, 8}, true, false},
    };
    std::vector<double> flat;
    write_anchors(anchors, flat);
    ASSERT_EQ(flat.size(), 2 * kAnchorStride);
    // The first anchor has an in handle and moves_to set, so its flag slot must be 1 | 8 = 9.
    EXPECT_EQ(flat[6], has_in | moves_to);
    std::vector<Anchor> back;
    ASSERT_EQ(read_anchors(flat, back), FlatStatus::ok);
    EXPECT_EQ(back, anchors);
}

TEST(FlatRecords, RefusesMalformedAnchors) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> flat;
        FlatStatus status;
    };
    // Covers six doubles (not a whole anchor), flag 16 (out of range), flag 1.5 (fractional), flag
    // -1 and a NaN coordinate. Each case is a single anchor, so nothing is pushed before the
    // refusal.
    for (const Case& c :
         {Case{{1, 2, 0, 0, 0, 0}, FlatStatus::invalid}, Case{{1, 2, 0, 0, 0, 0, 16}, FlatStatus::invalid},
          Case{{1, 2, 0, 0, 0, 0, 1.5}, FlatStatus::invalid},
          Case{{1, 2, 0, 0, 0, 0, -1}, FlatStatus::invalid},
          Case{{nan, 2, 0, 0, 0, 0, 0}, FlatStatus::invalid}}) {
        std::vector<Anchor> out;
        EXPECT_EQ(read_anchors(c.flat, out), c.status);
        EXPECT_TRUE(out.empty());
    }
    // One anchor past kMaxAnchors, all zeros, so only the size limit can refuse it.
    std::vector<double> huge((kMaxAnchors + 1) * kAnchorStride, 0.0);
    std::vector<Anchor> out;
    EXPECT_EQ(read_anchors(huge, out), FlatStatus::too_large);
}

TEST(FlatRecords, OutlineCountsMustMatchThePoints) {
    const std::vector<double> pts = {0, 0, 1, 0, 1, 1, 5, 5, 6, 5, 6, 6};
    Outline out;
    // {3, 3} splits the six points into two triangles, the second starting at (5, 5).
    const std::int32_t good[] = {3, 3};
    ASSERT_EQ(read_outline(pts, good, out), FlatStatus::ok);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1][0], (Point{5, 5}));
    std::vector<double> back;
    std::vector<std::int32_t> counts;
    write_outline(out, back, counts);
    EXPECT_EQ(back, pts);
    // {3, 2} sums to 5 and {4, 3} to 7. {-1, 7} sums to the right 6 but is refused for its
    // negative count.
    for (const std::vector<std::int32_t>& bad : {std::vector<std::int32_t>{3, 2}, {4, 3}, {-1, 7}}) {
        EXPECT_EQ(read_outline(pts, bad, out), FlatStatus::invalid);
    }
    const std::vector<double> odd = {0, 0, 1};
    const std::int32_t one[] = {1};
    // Three doubles are not whole pairs, so the input is refused before the counts are compared.
    EXPECT_EQ(read_outline(odd, one, out), FlatStatus::invalid);
}

TEST(FlatRecords, FramesAndStyles) {
    const double frame[] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 0};
    const auto f = read_frame(frame);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->flip_h && !f->flip_v);
    EXPECT_FALSE(read_frame(std::span<const double>(frame, 9)));
    // Cap 2 and profile 3 are expected to read as round and taper_both. Join 9 is out of range and
    // falls back to the first enumerator.
    const double style[] = {4, 2, 9, 1, 4, 3};
    const auto s = read_style(style);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->cap, StrokeCap::round);
    EXPECT_EQ(s->join, StrokeJoin::miter); // unknown value
    EXPECT_EQ(s->profile, WidthProfile::taper_both);
    // A zero width is refused even though every other field is valid.
    const double no_width[] = {0, 0, 0, 0, 4, 0};
    EXPECT_FALSE(read_style(no_width));
}

TEST(FlatRecords, PointsArePairsOfFiniteNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> flat;
        FlatStatus status;
        std::size_t count;
    };
    // An empty input is valid and yields zero points. An odd length or an infinity is invalid, and
    // one pair past kMaxAnchors is too_large.
    for (const Case& c : {Case{{}, FlatStatus::ok, 0}, Case{{1, 2, 3, 4}, FlatStatus::ok, 2},
                          Case{{1, 2, 3}, FlatStatus::invalid, 0}, Case{{1, inf}, FlatStatus::invalid, 0},
                          Case{std::vector<double>(2 * (kMaxAnchors + 1), 0.0), FlatStatus::too_large, 0}}) {
        std::vector<Point> out;
        EXPECT_EQ(read_points(c.flat, out), c.status) << c.flat.size();
        EXPECT_EQ(out.size(), c.count);
    }
    std::vector<Point> out;
    const std::vector<double> two = {1, 2, 3, 4};
    ASSERT_EQ(read_points(two, out), FlatStatus::ok);
    EXPECT_EQ(out[1], (Point{3, 4}));
}

TEST(FlatRecords, MaskBoxRoundTripsAndRefusesNonFinite) {
    std::vector<double> flat;
    write_mask_box(MaskBox{1, -2, 30, 40}, flat);
    ASSERT_EQ(flat.size(), kMaskBoxLength);
    EXPECT_EQ(read_mask_box(flat), (MaskBox{1, -2, 30, 40}));
    flat[2] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(read_mask_box(flat));
    // Three doubles are one short of kMaskBoxLength.
    EXPECT_FALSE(read_mask_box(std::span<const double>(flat).first(3)));
}

} // namespace
} // namespace qel::geometry
