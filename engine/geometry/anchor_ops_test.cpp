#include "geometry/anchor_ops.h"

#include "geometry/curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qel::geometry {
namespace {

Anchor at(double x, double y, std::optional<Point> in = std::nullopt,
          std::optional<Point> out = std::nullopt) {
    return Anchor{x, y, in, out, false, false};
}

TEST(CurvatureHandles, OpenDraftEndsHaveOneHandleAndLengthsFollowTension) {
    std::vector<Anchor> draft = {at(0, 0), at(60, 0), at(60, 60)};
    curvature_handles(draft, false, 1);
    EXPECT_FALSE(draft[0].in);
    EXPECT_FALSE(draft[2].out);
    // Middle: d = (60, 60) - (0, 0), length |d| / 6.
    ASSERT_TRUE(draft[1].out);
    EXPECT_NEAR(length(*draft[1].out), std::sqrt(7200.0) / 6, 1e-12);
    EXPECT_NEAR(draft[1].in->x, -draft[1].out->x, 0);
    // First: its own position stands in for the previous anchor.
    EXPECT_NEAR(draft[0].out->x, 10, 1e-12);
    curvature_handles(draft, false, 2);
    EXPECT_NEAR(draft[0].out->x, 20, 1e-12);
    curvature_handles(draft, true, 1);
    EXPECT_TRUE(draft[0].in && draft[2].out);
}

TEST(AutoSmooth, ThirdsOfNeighbourDistancesRoundedWithoutNegativeZero) {
    Anchor middle = at(10, 0);
    const Anchor prev = at(0, 0), next = at(40, 0);
    auto_smooth_anchor(middle, &prev, &next);
    EXPECT_EQ(*middle.in, (Point{-3.3333, 0}));
    EXPECT_EQ(*middle.out, (Point{10, 0}));
    EXPECT_FALSE(std::signbit(middle.in->y));
    Anchor lonely = at(1, 1, Point{1, 1}, Point{2, 2});
    auto_smooth_anchor(lonely, nullptr, nullptr);
    EXPECT_FALSE(lonely.in || lonely.out);
    Anchor zero_dir = at(0, 0, Point{1, 1}, {});
    const Anchor same = at(5, 5);
    auto_smooth_anchor(zero_dir, &same, &same);
    EXPECT_FALSE(zero_dir.in || zero_dir.out);
}

TEST(SmoothPath, DefaultsToInteriorOfOpenAndEveryAnchorOfClosed) {
    std::vector<Anchor> open = {at(0, 0), at(10, 10), at(20, 0)};
    ASSERT_TRUE(smooth_path(open, {}));
    EXPECT_FALSE(open[0].in || open[0].out || open[2].in || open[2].out);
    EXPECT_TRUE(open[1].in && open[1].out);
    std::vector<Anchor> closed = open;
    closed.back().close = true;
    ASSERT_TRUE(smooth_path(closed, {}));
    EXPECT_TRUE(closed[0].in && closed[2].out);
    std::vector<Anchor> two = {at(0, 0), at(5, 5)};
    EXPECT_FALSE(smooth_path(two, {}));
}

TEST(DouglasPeucker, UsesDistanceToTheChordSegmentNotItsLine) {
    // (30, 0) is on the chord's line but 20 beyond its end: kept as a segment distance.
    const std::vector<Point> pts = {{0, 0}, {30, 0}, {10, 0}};
    EXPECT_EQ(douglas_peucker(pts, 1).size(), 3u);
    const std::vector<Point> noisy = {{0, 0}, {5, 0.1}, {10, -0.1}, {15, 0}, {20, 5}};
    EXPECT_EQ(douglas_peucker(noisy, 0.5), (std::vector<Point>{{0, 0}, {15, 0}, {20, 5}}));
}

TEST(SimplifyAnchors, KeepsAnchorsWithHandlesAndReportsNoChange) {
    std::vector<Anchor> path = {at(0, 0), at(5, 0.1), at(10, 0, Point{-1, 0}, Point{1, 0}), at(15, 0.1),
                                at(20, 0)};
    const auto simplified = simplify_anchors(path, 1);
    ASSERT_TRUE(simplified);
    ASSERT_EQ(simplified->size(), 3u);
    EXPECT_EQ((*simplified)[1].x, 10);
    EXPECT_FALSE(simplify_anchors(*simplified, 1).has_value());
}

TEST(ReverseAnchors, SwapsHandlesAndMovesClose) {
    std::vector<Anchor> path = {at(0, 0, {}, Point{1, 0}), at(5, 0, Point{-1, 0}, {}), at(5, 5)};
    path.back().close = true;
    const auto r = reverse_anchors(path);
    EXPECT_EQ(r[0].position(), (Point{5, 5}));
    EXPECT_TRUE(r.back().close && !r[0].close);
    EXPECT_EQ(*r[1].out, (Point{-1, 0}));
    EXPECT_EQ(*r[2].in, (Point{1, 0}));
}

// After an edit the box changes; anchors that were not touched must stay at the
// same page position whatever the rotation, shear and flips.
TEST(RebaseAnchors, KeepsUntouchedAnchorsInPlaceOnTransformedNodes) {
    struct Case {
        double rotation, shear;
        bool flip_h, flip_v;
    };
    for (const Case c : {Case{0, 0, false, false}, Case{30, 0, false, false}, Case{-75, 20, false, false},
                         Case{180, -40, true, false}, Case{45, 10, true, true}}) {
        NodeFrame frame{100, 50, 80, 40, 40, 20, c.rotation, c.shear, c.flip_h, c.flip_v};
        std::vector<Anchor> anchors = {at(0, 0), at(40, 0, {}, Point{5, 10}), at(40, 20), at(0, 20)};
        anchors.back().close = true;
        const auto before = anchors_to_page(anchors, frame);
        // Drag the first anchor far outside the old box.
        anchors[0].x = -30;
        anchors[0].y = -15;
        const auto rebased = rebase_anchors(anchors, frame, 2);
        ASSERT_TRUE(rebased);
        EXPECT_EQ(rebased->frame.width, rebased->frame.base_width);
        const auto after = anchors_to_page(rebased->anchors, rebased->frame);
        for (std::size_t i = 1; i < 4; ++i) {
            EXPECT_NEAR(after[i].x, before[i].x, 1e-9) << c.rotation << " " << i;
            EXPECT_NEAR(after[i].y, before[i].y, 1e-9) << c.rotation << " " << i;
        }
        EXPECT_NEAR(after[1].out->x, before[1].out->x, 1e-9);
        // The new box hugs the curves: its corner is half the stroke outside them.
        const Box box = *path_bounds(rebased->anchors);
        EXPECT_NEAR(box.min_x, 2, 1e-9);
        EXPECT_NEAR(box.min_y, 2, 1e-9);
    }
}

// The frames of the transform cases: every combination the page mapping has.
const NodeFrame kFrames[] = {
    {100, 50, 80, 40, 40, 20, 0, 0, false, false},    {100, 50, 80, 40, 40, 20, 30, 0, false, false},
    {100, 50, 80, 40, 40, 20, -75, 20, false, false}, {100, 50, 80, 40, 0, 0, 180, -40, true, false},
    {-20, 10, 30, 60, 15, 60, 45, 10, true, true},    {0, 0, 10, 10, 0, 0, 0, 0, false, true},
};

TEST(NodeFrame, ToLocalUndoesToPage) {
    for (const NodeFrame& f : kFrames)
        for (const Point p : {Point{0, 0}, Point{3.5, -7}, Point{f.width, f.height}, Point{-40, 90}}) {
            const Point back = f.to_local(f.to_page(p));
            EXPECT_NEAR(back.x, p.x, 1e-9) << f.rotation_deg << " " << f.shear_deg;
            EXPECT_NEAR(back.y, p.y, 1e-9) << f.rotation_deg << " " << f.shear_deg;
        }
}

// The mask box moves with the change of origin: its corners stay at the same page
// positions, whatever the transform, and its size does not change.
TEST(RebaseAnchors, ShiftsTheMaskBoxSoTheMaskStaysInPlace) {
    for (const NodeFrame& frame : kFrames) {
        std::vector<Anchor> anchors = {at(0, 0), at(10, 0, {}, Point{5, 10}), at(10, 20), at(0, 20)};
        anchors[0].x = -30;
        anchors[0].y = 45;
        const MaskBox mask{4, -6, frame.width, frame.height / 2};
        const auto rebased = rebase_anchors(anchors, frame, 1.5, mask);
        ASSERT_TRUE(rebased);
        ASSERT_TRUE(rebased->mask_box);
        const MaskBox moved = *rebased->mask_box;
        EXPECT_EQ(moved.width, mask.width);
        EXPECT_EQ(moved.height, mask.height);
        for (const Point corner : {Point{0, 0}, Point{1, 0}, Point{0, 1}, Point{1, 1}}) {
            const Point before =
                frame.to_page({mask.dx + corner.x * mask.width, mask.dy + corner.y * mask.height});
            const Point after = rebased->frame.to_page(
                {moved.dx + corner.x * moved.width, moved.dy + corner.y * moved.height});
            EXPECT_NEAR(after.x, before.x, 1e-9) << frame.rotation_deg;
            EXPECT_NEAR(after.y, before.y, 1e-9) << frame.rotation_deg;
        }
        // Without a mask there is nothing to move.
        EXPECT_FALSE(rebase_anchors(anchors, frame, 1.5)->mask_box);
    }
}

TEST(JoinPaths, MergesTouchingEndsAndReversesToMeet) {
    const std::vector<Anchor> a = {at(0, 0), at(10, 0, Point{-2, 0}, {})};
    const std::vector<Anchor> b = {at(50, 50), at(11, 1, {}, Point{3, 3})};
    // b's end is nearest a's end: b is reversed, the ends merge at the midpoint.
    const auto joined = join_paths(a, b);
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined[1].position(), (Point{10.5, 0.5}));
    EXPECT_EQ(*joined[1].in, (Point{-2, 0}));
    // The merged anchor's `out` is the reversed b's first `out`, which was b's
    // last `in` (absent); b's last `out` is now an `in` and is dropped.
    EXPECT_FALSE(joined[1].out);
    EXPECT_EQ(joined[2].position(), (Point{50, 50}));
    const std::vector<Anchor> far = {at(100, 0), at(200, 0)};
    EXPECT_EQ(join_paths(a, far).size(), 4u);
}

TEST(JoinMany, JoinsTheClosestPairFirstUntilOneRemains) {
    // c sits between a and b: a + c merge first (gap 1), then b follows (gap 1.5).
    const std::vector<Anchor> a = {at(0, 0), at(10, 0)};
    const std::vector<Anchor> b = {at(30, 0), at(40, 0)};
    const std::vector<Anchor> c = {at(11, 0), at(28.5, 0)};
    const auto joined = join_many({a, b, c});
    ASSERT_EQ(joined.size(), 4u);
    EXPECT_EQ(joined[0].position(), (Point{0, 0}));
    EXPECT_EQ(joined[1].position(), (Point{10.5, 0}));
    EXPECT_EQ(joined[2].position(), (Point{29.25, 0}));
    EXPECT_EQ(joined[3].position(), (Point{40, 0}));
    EXPECT_TRUE(join_many({}).empty());
    EXPECT_EQ(join_many({a}), a);
}

// Joined paths are stored in the first path's frame: it keeps its rotation,
// shear and flips, and every anchor and handle lies on the page where it lay
// before (the merged pair at their midpoint).
TEST(JoinFramedPaths, KeepsTheFirstFrameAndEveryAnchorInPlace) {
    const std::vector<Anchor> first = {at(0, 0, {}, Point{4, -3}), at(20, 5, Point{-2, -6}, Point{1, 1}),
                                       at(30, 30)};
    const std::vector<Anchor> second = {at(0, 0), at(12, 8, Point{-3, 0}, {}), at(25, -4, {}, Point{2, 2})};
    for (const NodeFrame& f1 : kFrames) {
        const NodeFrame f2{f1.x + 60, f1.y + 5, 40, 30, 20, 30, -20, 15, false, true};
        const auto page1 = anchors_to_page(first, f1);
        const auto page2 = anchors_to_page(second, f2);
        const FramedPath paths[] = {{first, f1}, {second, f2}};
        const auto joined = join_framed_paths(paths, 0.5);
        ASSERT_TRUE(joined);
        EXPECT_EQ(joined->frame.rotation_deg, f1.rotation_deg);
        EXPECT_EQ(joined->frame.shear_deg, f1.shear_deg);
        EXPECT_EQ(joined->frame.flip_h, f1.flip_h);
        EXPECT_EQ(joined->frame.flip_v, f1.flip_v);
        EXPECT_EQ(joined->frame.width, joined->frame.base_width);
        const auto expected = join_paths(page1, page2);
        const auto placed = anchors_to_page(joined->anchors, joined->frame);
        ASSERT_EQ(placed.size(), expected.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            EXPECT_NEAR(placed[i].x, expected[i].x, 1e-6) << f1.rotation_deg << " " << i;
            EXPECT_NEAR(placed[i].y, expected[i].y, 1e-6) << f1.rotation_deg << " " << i;
            ASSERT_EQ(placed[i].in.has_value(), expected[i].in.has_value()) << i;
            ASSERT_EQ(placed[i].out.has_value(), expected[i].out.has_value()) << i;
            if (placed[i].in) {
                EXPECT_NEAR(placed[i].in->x, expected[i].in->x, 1e-6) << i;
                EXPECT_NEAR(placed[i].in->y, expected[i].in->y, 1e-6) << i;
            }
            if (placed[i].out) {
                EXPECT_NEAR(placed[i].out->x, expected[i].out->x, 1e-6) << i;
                EXPECT_NEAR(placed[i].out->y, expected[i].out->y, 1e-6) << i;
            }
        }
        // The box hugs the curves grown by the half width.
        const Box box = *path_bounds(joined->anchors);
        EXPECT_NEAR(box.min_x, 0.5, 1e-9);
        EXPECT_NEAR(box.min_y, 0.5, 1e-9);
    }
    const FramedPath none[] = {{{}, kFrames[1]}};
    EXPECT_FALSE(join_framed_paths(none, 0.5));
}

} // namespace
} // namespace qel::geometry
