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

} // namespace
} // namespace qel::geometry
