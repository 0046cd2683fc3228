#pragma once

#include "geometry/anchor_ops.h"
#include "geometry/point.h"
#include "geometry/shape_anchors.h"

#include <span>
#include <vector>

namespace qel::geometry {

enum class StrokeCap : int { butt = 0, square = 1, round = 2 };
enum class StrokeJoin : int { miter = 0, round = 1, bevel = 2 };
enum class StrokeAlign : int { center = 0, inside = 1, outside = 2 };
enum class WidthProfile : int { uniform = 0, taper_in = 1, taper_out = 2, taper_both = 3 };

struct StrokeStyle {
    double width = 1;
    StrokeCap cap = StrokeCap::butt;
    StrokeJoin join = StrokeJoin::miter;
    StrokeAlign align = StrokeAlign::center;
    double miter_limit = 4;
    WidthProfile profile = WidthProfile::uniform;
};

// The filled outline a stroke becomes, in page space. `even_odd` is set when the
// anchors are the outline's own points (fill rule "evenodd"); otherwise they were
// smoothed from contours because the centre line had curves.
struct ExpandedStroke {
    std::vector<Anchor> anchors;
    bool even_odd = false;
};

// Rounding round joins with a single anchor uses this handle factor.
inline constexpr double kRoundJoinHandle = 0.552;

// A closed path's stroke as a ring by the alignment: the outline offset outwards
// and inwards (an offset of 0 is the outline itself), the inner shape subtracted
// from the outer one; a failed inner offset leaves the outer shape, and both
// failing fill the outline itself. `page_anchors` are the path in page space.
ExpandedStroke expand_closed_path(std::span<const Anchor> page_anchors, const StrokeStyle& style);

// A rectangle's or ellipse's stroke, from grown and shrunk boxes placed by the
// node's transform; an inner box without positive size is left out.
enum class BoxShape : int { rectangle = 0, ellipse = 1 };
ExpandedStroke expand_box_shape(BoxShape shape, const NodeFrame& frame, CornerRadii radii,
                                const StrokeStyle& style);

// An open path's stroke: one segment for two anchors without handles and a
// uniform profile, otherwise the polyline (20 samples per curved segment) stroked
// with joins, caps and the width profile, its self-overlaps removed by a nonzero
// union of the outline's own pieces.
ExpandedStroke expand_open_path(std::span<const Anchor> page_anchors, const StrokeStyle& style);

// The raw outline of a stroked polyline before overlaps are removed: the minus
// side from start to end, the end cap, the plus side back, the start cap.
std::vector<Anchor> stroke_polyline_outline(std::span<const Point> points, const StrokeStyle& style);

} // namespace qel::geometry
