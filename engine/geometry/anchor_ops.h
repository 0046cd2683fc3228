#pragma once

#include "geometry/point.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace qel::geometry {

// Handles of the curvature pen: for each anchor, d = next - previous (wrapping on
// a closed draft; on an open one the ends use themselves), both handles along d
// with length |d| / 6 * tension, `in` the negative. On an open draft the first
// anchor has no `in` and the last no `out`.
void curvature_handles(std::span<Anchor> anchors, bool closed, double tension);

// Auto-smooth handles for one anchor from its neighbours (either may be absent):
// direction next - previous (or the chord to the only neighbour), `in` one third
// of the distance to the previous anchor backwards, `out` one third of the
// distance to the next forwards, components rounded to 4 decimals. Without
// neighbours or with a zero direction both handles are cleared.
void auto_smooth_anchor(Anchor& anchor, const Anchor* previous, const Anchor* next);

// The smooth operation: auto-smooth the given indices, or by default every anchor
// of a closed path and the interior anchors of an open one. Paths with fewer than
// three anchors are left alone; returns whether anything was applied.
bool smooth_path(std::span<Anchor> anchors, std::span<const std::size_t> indices);

// Douglas-Peucker over a polyline with squared distances to the chord between
// the kept ends (as a segment, not a line); the ends are always kept. Returns
// the indices kept, ascending.
std::vector<std::size_t> douglas_peucker_indices(std::span<const Point> points, double tolerance);
std::vector<Point> douglas_peucker(std::span<const Point> points, double tolerance);

// Simplify over anchors: anchors with a non-zero handle are always kept and split
// the reduction. Returns nothing when no anchor would be removed.
std::optional<std::vector<Anchor>> simplify_anchors(std::span<const Anchor> anchors, double tolerance);

// Anchors in reverse order with `in` and `out` swapped; a closed path keeps
// `close` on its new last anchor.
std::vector<Anchor> reverse_anchors(std::span<const Anchor> anchors);

// The parts of a node that place its path on the page.
struct NodeFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double base_width = 0; // 0 means "same as width"
    double base_height = 0;
    double rotation_deg = 0;
    double shear_deg = 0;
    bool flip_h = false;
    bool flip_v = false;

    double scale_x() const { return base_width > 0 ? width / base_width : 1; }
    double scale_y() const { return base_height > 0 ? height / base_height : 1; }
    bool is_transformed() const { return rotation_deg != 0 || shear_deg != 0 || flip_h || flip_v; }
    // A point relative to the box's top-left corner, placed on the page: flips,
    // shear, then rotation, about the box centre.
    Point to_page(Point local) const;
    // The inverse of to_page: a page point relative to the box's top-left corner.
    Point to_local(Point page) const;
    // The linear part of the transform (flips, then shear, then rotation).
    void linear(double m[4]) const;
};

// The anchors and handles scaled by the base scaling and mapped to the page.
std::vector<Anchor> anchors_to_page(std::span<const Anchor> anchors, const NodeFrame& frame);

// Page-space anchors (and their handles) in the frame's local space, relative to
// its box's top-left corner and unscaled: the inverse of anchors_to_page for a
// frame whose base size is its size.
std::vector<Anchor> anchors_from_page(std::span<const Anchor> anchors, const NodeFrame& frame);

// A layer mask's box relative to the node's top-left corner, in box units.
struct MaskBox {
    double dx = 0;
    double dy = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const MaskBox&, const MaskBox&) = default;
};

struct Rebased {
    std::vector<Anchor> anchors;     // relative to the new box, unscaled (base = size)
    NodeFrame frame;                 // the new box; base size equals the size
    std::optional<MaskBox> mask_box; // the given mask box, moved with the origin
};

// The anchors with positions and handles multiplied by the frame's scale.
std::vector<Anchor> scaled_anchors(std::span<const Anchor> anchors, const NodeFrame& frame);

// After an edit: scale the anchors, take the exact curve box grown by `grow`
// (half the visible stroke width, or 0), at least 1 x 1, and store the anchors
// relative to it. A transformed node is moved so that the path stays where it
// was on the page; a layer mask box is shifted by the change of origin so that
// the mask stays where it was too. Returns nothing for an empty path.
std::optional<Rebased> rebase_anchors(std::span<const Anchor> anchors, const NodeFrame& frame, double grow,
                                      std::optional<MaskBox> mask_box = std::nullopt);

// Joins two open paths given in page coordinates: of the four end-to-end
// distances (end-start, end-end, start-start, start-end; ties in that order) the
// smallest decides which path is reversed so the first path's end meets the
// second's start; ends at most 2 apart merge into one anchor at their midpoint,
// otherwise a straight segment connects them.
std::vector<Anchor> join_paths(std::span<const Anchor> first, std::span<const Anchor> second);

// More than two paths: repeatedly joins the pair whose end points are closest
// (the earlier pair on a tie; the earlier path of the pair goes first) until
// one path remains.
std::vector<Anchor> join_many(std::vector<std::vector<Anchor>> paths);

// A node's stored anchors and the frame that places them on the page.
struct FramedPath {
    std::span<const Anchor> anchors;
    NodeFrame frame;
};

// Joins the paths on the page (join_many) and stores the result in the first
// path's frame: its rotation, shear and flips stay, the anchors are mapped into
// its local space and rebased with `grow`, so every anchor and handle lies on
// the page where it lay before. Returns nothing when no path has anchors.
std::optional<Rebased> join_framed_paths(std::span<const FramedPath> paths, double grow);

} // namespace qel::geometry
