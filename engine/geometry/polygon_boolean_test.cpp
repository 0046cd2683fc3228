#include "geometry/polygon_boolean.h"

#include "geometry/outline.h"

#include <clipper.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace qel::geometry {
namespace {

Contour rect(double x, double y, double w, double h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

double total_abs_area(const Outline& o) {
    double sum = 0;
    for (const Contour& c : o)
        sum += std::abs(signed_area(c));
    return sum;
}

// The cases every build must answer exactly.
TEST(PolygonBoolean, SquaresOverlappingDisjointAndCovered) {
    const Outline a{rect(0, 0, 10, 10)};
    const Outline overlap{rect(5, 5, 10, 10)};
    const Outline apart{rect(20, 0, 10, 10)};
    const Outline cover{rect(-1, -1, 12, 12)};

    const Outline united = polygon_boolean(a, overlap, BooleanOperation::union_);
    ASSERT_EQ(united.size(), 1u);
    EXPECT_EQ(united[0].size(), 8u);
    EXPECT_DOUBLE_EQ(total_abs_area(united), 175);

    EXPECT_EQ(polygon_boolean(a, apart, BooleanOperation::union_).size(), 2u);
    EXPECT_TRUE(polygon_boolean(a, cover, BooleanOperation::subtract).empty());
    EXPECT_TRUE(polygon_boolean(a, apart, BooleanOperation::intersect).empty());

    struct Case {
        BooleanOperation op;
        double area;
        std::size_t rings;
    };
    for (const Case c : {Case{BooleanOperation::intersect, 25, 1}, Case{BooleanOperation::subtract, 75, 1},
                         Case{BooleanOperation::exclude, 150, 2}}) {
        const Outline r = polygon_boolean(a, overlap, c.op);
        EXPECT_EQ(r.size(), c.rings) << static_cast<int>(c.op);
        EXPECT_DOUBLE_EQ(total_abs_area(r), c.area) << static_cast<int>(c.op);
    }
}

TEST(PolygonBoolean, EmptyOperands) {
    const Outline a{rect(0, 0, 10, 10)};
    const Outline none;
    using Op = BooleanOperation;
    EXPECT_TRUE(polygon_boolean(none, none, Op::union_).empty());
    EXPECT_EQ(polygon_boolean(none, a, Op::union_), a);
    EXPECT_EQ(polygon_boolean(none, a, Op::exclude), a);
    EXPECT_TRUE(polygon_boolean(none, a, Op::subtract).empty());
    EXPECT_TRUE(polygon_boolean(none, a, Op::intersect).empty());
    EXPECT_EQ(polygon_boolean(a, none, Op::union_), a);
    EXPECT_EQ(polygon_boolean(a, none, Op::subtract), a);
    EXPECT_EQ(polygon_boolean(a, none, Op::exclude), a);
    EXPECT_TRUE(polygon_boolean(a, none, Op::intersect).empty());
}

TEST(PolygonBoolean, SharedEdgesAndIdenticalShapes) {
    const Outline a{rect(0, 0, 10, 10)};
    const Outline right{rect(10, 0, 10, 10)};
    // Side by side: union is one ring covering both, intersect is nothing.
    const Outline u = polygon_boolean(a, right, BooleanOperation::union_);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_DOUBLE_EQ(total_abs_area(u), 200);
    EXPECT_TRUE(polygon_boolean(a, right, BooleanOperation::intersect).empty());
    // A shape with itself: union and intersect give it back, subtract nothing.
    EXPECT_DOUBLE_EQ(total_abs_area(polygon_boolean(a, a, BooleanOperation::union_)), 100);
    EXPECT_DOUBLE_EQ(total_abs_area(polygon_boolean(a, a, BooleanOperation::intersect)), 100);
    EXPECT_TRUE(polygon_boolean(a, a, BooleanOperation::subtract).empty());
}

// Two combs whose teeth all cross: 20 x 20 crossings between the operands.
TEST(PolygonBoolean, BoundedVersionGivesUpPastItsCrossingLimit) {
    Contour comb_a, comb_b;
    for (int i = 0; i < 20; ++i) {
        comb_a.insert(comb_a.end(), {{i * 10.0, 0}, {i * 10.0 + 5, 200}});
        comb_b.insert(comb_b.end(), {{0, i * 10.0}, {200, i * 10.0 + 5}});
    }
    const Outline a{comb_a}, b{comb_b};
    EXPECT_FALSE(polygon_boolean_bounded(a, b, BooleanOperation::union_, 100).has_value());
    const auto within = polygon_boolean_bounded(a, b, BooleanOperation::union_, 100000);
    ASSERT_TRUE(within.has_value());
    EXPECT_EQ(*within, polygon_boolean(a, b, BooleanOperation::union_));
}

TEST(PolygonBoolean, ParseOperation) {
    EXPECT_EQ(parse_boolean_operation("exclude"), BooleanOperation::exclude);
    EXPECT_FALSE(parse_boolean_operation("xor").has_value());
}

// The region the nonzero union removes inner edges from: a figure eight made of
// one self-crossing contour and two overlapping loops.
TEST(UnionNonzero, RemovesSelfOverlapsAndInnerEdges) {
    // Two squares as one contour running through both (overlap 5 x 5).
    const Outline overlapping{rect(0, 0, 10, 10), rect(5, 5, 10, 10)};
    const Outline u = *union_nonzero(overlapping);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].size(), 8u);
    EXPECT_DOUBLE_EQ(total_abs_area(u), 175);
    // A bow tie: both lobes come back turning the same way (one ring through the
    // crossing twice, or two rings), so their areas add up instead of cancelling.
    const Outline bow{{{0, 0}, {10, 10}, {10, 0}, {0, 10}}};
    const Outline b = *union_nonzero(bow);
    ASSERT_FALSE(b.empty());
    double signed_sum = 0;
    for (const Contour& c : b)
        signed_sum += signed_area(c);
    EXPECT_NEAR(signed_sum, 50, 1e-9);
    // A contour retraced backwards cancels to nothing.
    Contour there_and_back = {{0, 0}, {10, 0}, {10, 10}};
    EXPECT_TRUE(union_nonzero({there_and_back, {{0, 0}, {10, 10}, {10, 0}}})->empty());
    // Past its crossing limit it gives up rather than answer partly.
    EXPECT_FALSE(union_nonzero(bow, 0).has_value());
}

Outline moved_by(Outline o, double d) {
    for (Contour& c : o)
        for (Point& p : c)
            p = {p.x + d, p.y + d};
    return o;
}

// A contour that goes out and back along an edge traces that edge three times;
// the edge is boundary by its net direction, not by whichever copy came first.
TEST(PolygonBoolean, RetracedEdgesCountByTheirNetWinding) {
    const Outline retraced{{{10, 0}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}};
    struct Case {
        Outline other;
        BooleanOperation op;
        double area;
    };
    const Case cases[] = {
        {{rect(5, 5, 10, 10)}, BooleanOperation::union_, 175},
        {{rect(-5, -5, 25, 25)}, BooleanOperation::intersect, 100},
        {{rect(5, 5, 10, 10)}, BooleanOperation::subtract, 75},
        {{rect(5, 5, 10, 10)}, BooleanOperation::exclude, 150},
        {{rect(5, -5, 10, 10)}, BooleanOperation::intersect, 25},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(total_abs_area(polygon_boolean(retraced, c.other, c.op)), c.area, 1e-9)
            << static_cast<int>(c.op);
        // The same shape as the second operand.
        if (c.op == BooleanOperation::union_ || c.op == BooleanOperation::intersect) {
            EXPECT_NEAR(total_abs_area(polygon_boolean(c.other, retraced, c.op)), c.area, 1e-9);
        }
    }
}

// Tolerances follow the operands' extent: far from the origin (1e11) the same
// squares give the same answers as at the origin.
TEST(PolygonBoolean, FarFromTheOriginAnswersAsNearIt) {
    for (const double far : {1e8, 1e11, -3e11}) {
        const Outline a{rect(far, far, 10, 10)};
        const Outline b{rect(far + 5, far + 5, 10, 10)};
        struct Case {
            BooleanOperation op;
            double area;
            std::size_t rings;
        };
        for (const Case c :
             {Case{BooleanOperation::union_, 175, 1}, Case{BooleanOperation::intersect, 25, 1},
              Case{BooleanOperation::subtract, 75, 1}, Case{BooleanOperation::exclude, 150, 2}}) {
            // Measured back at the origin: the shoelace sum itself cancels at 1e11.
            const Outline r = moved_by(polygon_boolean(a, b, c.op), -far);
            EXPECT_EQ(r.size(), c.rings) << far << " op " << static_cast<int>(c.op);
            EXPECT_NEAR(total_abs_area(r), c.area, 1e-2) << far << " op " << static_cast<int>(c.op);
            for (const Contour& ring : r)
                for (Point p : ring)
                    EXPECT_NEAR(p.x, std::clamp(p.x, 0.0, 15.0), 1e-3);
        }
        const auto u = union_nonzero({rect(far, far, 10, 10), rect(far + 5, far + 5, 10, 10)});
        ASSERT_TRUE(u.has_value());
        EXPECT_NEAR(total_abs_area(moved_by(*u, -far)), 175, 1e-2) << far;
    }
}

// ---- Against Clipper ------------------------------------------------------

constexpr double kClipperScale = 1e6;

ClipperLib::Paths to_clipper(const Outline& o) {
    ClipperLib::Paths paths;
    for (const Contour& c : o) {
        ClipperLib::Path p;
        for (Point q : c)
            p.push_back({static_cast<ClipperLib::cInt>(std::llround(q.x * kClipperScale)),
                         static_cast<ClipperLib::cInt>(std::llround(q.y * kClipperScale))});
        paths.push_back(p);
    }
    return paths;
}

double clipper_area(const ClipperLib::Paths& paths) {
    double sum = 0;
    for (const auto& p : paths)
        sum += ClipperLib::Area(p);
    return sum / (kClipperScale * kClipperScale);
}

double clipper_result_area(const Outline& a, const Outline& b, BooleanOperation op) {
    static constexpr ClipperLib::ClipType types[] = {ClipperLib::ctUnion, ClipperLib::ctDifference,
                                                     ClipperLib::ctIntersection, ClipperLib::ctXor};
    ClipperLib::Clipper clipper;
    clipper.AddPaths(to_clipper(a), ClipperLib::ptSubject, true);
    clipper.AddPaths(to_clipper(b), ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    clipper.Execute(types[static_cast<int>(op)], out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    return std::abs(clipper_area(out));
}

// Our rings are filled even-odd (holes come back as rings of their own), so the
// covered area is measured by letting Clipper resolve them the same way.
double even_odd_area(const Outline& o) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(to_clipper(o), ClipperLib::ptSubject, true);
    ClipperLib::Paths out;
    clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    return std::abs(clipper_area(out));
}

struct Rng {
    std::uint64_t s;
    double next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    }
    int integer(int lo, int hi) { return lo + static_cast<int>(next() * (hi - lo + 1)); }
};

// Integer coordinates, so Clipper sees exactly the same input.
Contour star(Rng& rng, double cx, double cy, double r_min, double r_max, int n) {
    Contour c;
    for (int i = 0; i < n; ++i) {
        const double angle = 2 * std::numbers::pi * (i + 0.8 * rng.next()) / n;
        const double r = r_min + (r_max - r_min) * rng.next();
        c.push_back({std::round(cx + r * std::cos(angle)), std::round(cy + r * std::sin(angle))});
    }
    return c;
}

Outline random_shape(Rng& rng, int kind) {
    const double cx = rng.integer(300, 700), cy = rng.integer(300, 700);
    switch (kind) {
    case 0: // convex
        return {star(rng, cx, cy, 250, 250, rng.integer(3, 24))};
    case 1: // concave
        return {star(rng, cx, cy, 60, 300, rng.integer(5, 40))};
    case 2: // with a hole (enough outer vertices that no outer chord reaches it)
        return {star(rng, cx, cy, 220, 300, rng.integer(12, 30)),
                star(rng, cx, cy, 50, 120, rng.integer(3, 12))};
    default: { // axis-aligned rectangles on a coarse grid: shared and collinear edges
        Outline o;
        const int count = rng.integer(1, 3);
        for (int i = 0; i < count; ++i) {
            const double x = rng.integer(0, 8) * 100, y = rng.integer(0, 8) * 100;
            o.push_back(rect(x, y, rng.integer(1, 4) * 100, rng.integer(1, 4) * 100));
        }
        return o;
    }
    }
}

// The contour run from its second point back to the first and out again: its
// first edge is traced three times and its area is unchanged.
Contour retraced(const Contour& c) {
    Contour out{c[1], c[0]};
    out.insert(out.end(), c.begin() + 1, c.end());
    out.push_back(c[0]);
    return out;
}

Outline even_odd_clean(Outline o) {
    // Overlapping rectangles within one operand are an even-odd shape; the
    // orientation is normalised as every outline is.
    normalise_orientation(o);
    return o;
}

TEST(PolygonBooleanAgainstClipper, AreasAgreeOnRandomPairs) {
    Rng rng{0x2545f4914f6cdd1dULL};
    int compared = 0;
    for (int pair = 0; pair < 320; ++pair) {
        const int kind = pair % 4;
        const Outline a = even_odd_clean(random_shape(rng, kind));
        Outline b = even_odd_clean(random_shape(rng, (pair / 4) % 4));
        if (pair % 7 == 0)
            b = {a[0]}; // an operand sharing every edge of the other's first contour
        std::vector<Outline> others{b};
        if (pair % 5 == 0) {
            // The same operand as a contour that goes out and back along its first edge.
            Outline there_and_back = b;
            there_and_back[0] = retraced(b[0]);
            others.push_back(there_and_back);
        }
        for (const Outline& other : others)
            for (int op = 0; op < 4; ++op) {
                const auto operation = static_cast<BooleanOperation>(op);
                const Outline ours = polygon_boolean(a, other, operation);
                for (const Contour& ring : ours) {
                    EXPECT_GE(ring.size(), 3u);
                    EXPECT_GT(std::abs(signed_area(ring)), 1e-4);
                }
                const double expected = clipper_result_area(a, other, operation);
                const double got = even_odd_area(ours);
                EXPECT_NEAR(got, expected, std::max(expected, 1.0) * 1e-6)
                    << "pair " << pair << " kinds " << kind << "/" << (pair / 4) % 4 << " op " << op
                    << (&other == &others.front() ? "" : " retraced");
                ++compared;
            }
    }
    EXPECT_EQ(compared, 1280 + 64 * 4);
}

} // namespace
} // namespace qel::geometry
