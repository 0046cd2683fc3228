// The flat C ABI of the geometry kernels.
// Each export reads its arguments with geometry/flat_records.h, calls one kernel
// and leaves the answer in the result buffers below, which the caller copies out
// before its next call; src/canvas/geometry_kernel/ is the caller. Status codes:
// 0 ok, 1 invalid input, 2 input too large, 10 + an OffsetError for offsets, 20
// "nothing to do" (simplify removed nothing, bend was degenerate, empty path).

#include "geometry/anchor_ops.h"
#include "geometry/contour_anchors.h"
#include "geometry/curve.h"
#include "geometry/expand_stroke.h"
#include "geometry/flat_records.h"
#include "geometry/offset.h"
#include "geometry/outline.h"
#include "geometry/polygon_boolean.h"
#include "geometry/shape_anchors.h"
#include "wasm/wasm_export.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace {

using namespace qel::geometry;

// These are the codes returned directly here. Parser failures instead return their FlatStatus
// value cast to int, so that enum's values must line up with the codes listed above.
constexpr int kOk = 0;
constexpr int kInvalid = 1;
constexpr int kNothing = 20;

// One answer at a time: the UI is single-threaded and copies each result out.
std::vector<double> g_doubles;
// The int side of the current answer: filled by write_outline for outlines, one value for strokes
// and rebased answers, and cleared for anchor, bounds and nearest-point answers.
std::vector<std::int32_t> g_ints;

// A null pointer becomes an empty span whatever the length, so the readers see no data instead of
// dereferencing null.
template <typename T> std::span<const T> view(const T* data, std::size_t length) {
    return data == nullptr ? std::span<const T>{} : std::span<const T>(data, length);
}

int status(FlatStatus s) {
    return static_cast<int>(s);
}

// Clears g_ints so the caller never reads the previous answer's ints beside these anchors.
int answer_anchors(std::span<const Anchor> anchors) {
    write_anchors(anchors, g_doubles);
    g_ints.clear();
    return kOk;
}

int answer_outline(const Outline& outline) {
    write_outline(outline, g_doubles, g_ints);
    return kOk;
}

// The anchors, then the frame (and the mask box when there is one); the one
// int says how many anchors come first.
int answer_rebased(const Rebased& r) {
    // The write order fixes that layout, so it must match how the caller splits g_doubles.
    write_anchors(r.anchors, g_doubles);
    write_frame(r.frame, g_doubles);
    if (r.mask_box)
        write_mask_box(*r.mask_box, g_doubles);
    g_ints.assign(1, static_cast<std::int32_t>(r.anchors.size()));
    return kOk;
}

// g_ints holds one value: 1 when the expanded stroke fills even-odd, 0 otherwise.
int answer_stroke(const ExpandedStroke& e) {
    write_anchors(e.anchors, g_doubles);
    g_ints.assign(1, e.even_odd ? 1 : 0);
    return kOk;
}

} // namespace

extern "C" {

// The four getters describe whatever the last successful export wrote. Every failing export
// returns before touching the buffers, leaving the previous answer in place, so the caller reads
// them only after status 0.
QEL_WASM_EXPORT const double* qel_geometry_result_doubles() {
    return g_doubles.data();
}
QEL_WASM_EXPORT std::size_t qel_geometry_result_double_count() {
    return g_doubles.size();
}
QEL_WASM_EXPORT const std::int32_t* qel_geometry_result_ints() {
    return g_ints.data();
}
QEL_WASM_EXPORT std::size_t qel_geometry_result_int_count() {
    return g_ints.size();
}

// a and b each arrive as flat points plus a per-contour count array, parsed by read_outline in
// that order; the first parse failure is returned.
QEL_WASM_EXPORT int qel_geometry_polygon_boolean(const double* a_points, std::size_t a_points_length,
                                                 const std::int32_t* a_counts, std::size_t a_contours,
                                                 const double* b_points, std::size_t b_points_length,
                                                 const std::int32_t* b_counts, std::size_t b_contours,
                                                 int operation) {
    Outline a, b;
    if (const FlatStatus s = read_outline(view(a_points, a_points_length), view(a_counts, a_contours), a);
        s != FlatStatus::ok)
        return status(s);
    if (const FlatStatus s = read_outline(view(b_points, b_points_length), view(b_counts, b_contours), b);
        s != FlatStatus::ok)
        return status(s);
    // Checked only after both outlines parse, so malformed geometry reports its own status before
    // a bad operation does; 0 to 3 are cast to BooleanOperation.
    if (operation < 0 || operation > 3)
        return kInvalid;
    // An empty optional from the bounded boolean, limited by kMaxBooleanCrossings, is reported as
    // too large.
    const auto result =
        polygon_boolean_bounded(a, b, static_cast<BooleanOperation>(operation), kMaxBooleanCrossings);
    if (!result)
        return status(FlatStatus::too_large);
    return answer_outline(*result);
}

QEL_WASM_EXPORT int qel_geometry_outline_from_anchors(const double* anchors, std::size_t length) {
    std::vector<Anchor> a;
    if (const FlatStatus s = read_anchors(view(anchors, length), a); s != FlatStatus::ok)
        return status(s);
    return answer_outline(outline_from_anchors(a));
}

QEL_WASM_EXPORT int qel_geometry_contours_to_anchors(const double* points, std::size_t points_length,
                                                     const std::int32_t* counts, std::size_t contours,
                                                     int smooth) {
    Outline o;
    if (const FlatStatus s = read_outline(view(points, points_length), view(counts, contours), o);
        s != FlatStatus::ok)
        return status(s);
    // A non-zero smooth picks contours_to_anchors, and zero picks contours_to_corner_anchors.
    return answer_anchors(smooth ? contours_to_anchors(o) : contours_to_corner_anchors(o));
}

QEL_WASM_EXPORT int qel_geometry_offset_path(const double* anchors, std::size_t length, const double* frame,
                                             double distance) {
    std::vector<Anchor> a;
    if (const FlatStatus s = read_anchors(view(anchors, length), a); s != FlatStatus::ok)
        return status(s);
    // The frame is read as exactly kFrameLength doubles from the pointer; a null pointer reads as
    // empty.
    const auto f = read_frame(view(frame, kFrameLength));
    if (!f)
        return kInvalid;
    const OffsetResult r = offset_path(a, *f, distance);
    // OffsetError value e comes back as 10 + e, so value 2 returns 12.
    if (r.error)
        return 10 + static_cast<int>(*r.error);
    return answer_anchors(r.anchors);
}

QEL_WASM_EXPORT int qel_geometry_expand_path(const double* anchors, std::size_t length, int closed,
                                             const double* style) {
    std::vector<Anchor> a;
    if (const FlatStatus s = read_anchors(view(anchors, length), a); s != FlatStatus::ok)
        return status(s);
    const auto st = read_style(view(style, kStyleLength));
    // A path with no anchors is rejected here as invalid rather than expanded.
    if (!st || a.empty())
        return kInvalid;
    // A non-zero closed expands the path as a closed outline, zero as an open one.
    return answer_stroke(closed ? expand_closed_path(a, *st) : expand_open_path(a, *st));
}

QEL_WASM_EXPORT int qel_geometry_expand_box(int shape, const double* frame, const double* radii,
                                            const double* style) {
    const auto f = read_frame(view(frame, kFrameLength));
    const auto st = read_style(view(style, kStyleLength));
    // shape must be 0 or 1, cast to BoxShape, and radii must point at four doubles, which are read
    // without a length.
    if (!f || !st || (shape != 0 && shape != 1) || radii == nullptr)
        return kInvalid;
    return answer_stroke(expand_box_shape(static_cast<BoxShape>(shape), *f,
                                          CornerRadii{radii[0], radii[1], radii[2], radii[3]}, *st));
}

QEL_WASM_EXPORT int qel_geometry_shape_anchors(int shape, double width, double height, const double* radii) {
    // Shape 1 is an ellipse and ignores radii, which may then be null; shape 0 needs the four
    // corner radii.
    if (shape == 1)
        return answer_anchors(ellipse_anchors(width, height));
    if (shape != 0 || radii == nullptr)
        return kInvalid;
    return answer_anchors(
        rectangle_anchors(width, height, CornerRadii{radii[0], radii[1], radii[2], radii[3]}));
}

QEL_WASM_EXPORT int qel_geometry_path_bounds(const double* anchors, std::size_t length) {
    std::vector<Anchor> a;
    if (const FlatStatus s = read_anchors(view(anchors, length), a); s != FlatStatus::ok)
        return status(s);
    const auto box = path_bounds(a);
    if (!box)
        return kNothing;
    // The bounds answer is four doubles (min x, min y, max x, max y) and no ints.
    g_doubles = {box->min_x, box->min_y, box->max_x, box->max_y};
    g_ints.clear();
    return kOk;
}

QEL_WASM_EXPORT int qel_geometry_split_segment(const double* two_anchors, double t) {
    std::vector<Anchor> a;
    // Reads exactly two anchors' worth of doubles: a segment's start and end.
    if (const FlatStatus s = read_anchors(view(two_anchors, 2 * kAnchorStride), a); s != FlatStatus::ok)
        return status(s);
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    if (!(t >= 0 && t <= 1))
        return kInvalid;
    const SegmentSplit split = split_segment(a[0], a[1], t);
    // The split answer is three anchors: the start with its out handle from the split, the new
    // middle anchor, and the end with its in handle from the split.
    Anchor first = a[0], last = a[1];
    first.out = split.a_out;
    last.in = split.b_in;
    const Anchor out[] = {first, split.middle, last};
    return answer_anchors(out);
}

QEL_WASM_EXPORT int qel_geometry_nearest_on_path(const double* anchors, std::size_t length, double x,
                                                 double y) {
    std::vector<Anchor> a;
    if (const FlatStatus s = read_anchors(view(anchors, length), a); s != FlatStatus::ok)
        return status(s);
    const auto hit = nearest_on_path(a, {x, y});
    if (!hit)
        return kNothing;
    // The nearest-point answer is five doubles (segment index as a double, t, the point's x and y,
    // and the distance) and no ints.
    g_doubles = {static_cast<double>(hit->segment), hit->t, hit->point.x, hit->point.y, hit->distance};
    g_ints.clear();
    return kOk;
}

QEL_WASM_EXPORT int qel_geometry_bend_segment(const double* two_anchors, double t, double x, double y) {
    std::vector<Anchor> a;
    if (const FlatStatus s = read_anchors(view(two_anchors, 2 * kAnchorStride), a); s != FlatStatus::ok)
        return status(s);
    // Otherwise the two anchors are answered as bend_segment left them.
    if (!bend_segment(a[0], a[1], t, {x, y}))
        return kNothing;
    return answer_anchors(a);
}

QEL_WASM_EXPORT int qel_geometry_curvature_handles(const double* anchors, std::size_t length, int closed,
                                                   double tension) {
    std::vector<Anchor> a;
    if (const FlatStatus s = read_anchors(view(anchors, length), a); s != FlatStatus::ok)
        return status(s);
    // closed != 0 turns any non-zero int into true, and the anchors are answered after
    // curvature_handles has worked on the vector.
    curvature_handles(a, closed != 0, tension);
    return answer_anchors(a);
}

QEL_WASM_EXPORT int qel_geometry_smooth_path(const double* anchors, std::size_t length,
                                             const std::int32_t* indices, std::size_t index_count) {
    std::vector<Anchor> a;
    if (const FlatStatus s = read_anchors(view(anchors, length), a); s != FlatStatus::ok)
        return status(s);
    // More indices than anchors is rejected before any index is read.
    if (index_count > a.size())
        return kInvalid;
    std::vector<std::size_t> which;
    for (std::int32_t i : view(indices, index_count)) {
        // Negative indices are rejected before the cast to size_t, where -1 would otherwise wrap
        // to a huge value.
        if (i < 0 || static_cast<std::size_t>(i) >= a.size())
            return kInvalid;
        which.push_back(static_cast<std::size_t>(i));
    }
    if (!smooth_path(a, which))
        return kNothing;
    return answer_anchors(a);
}

QEL_WASM_EXPORT int qel_geometry_simplify_anchors(const double* anchors, std::size_t length,
                                                  double tolerance) {
    std::vector<Anchor> a;
    if (const FlatStatus s = read_anchors(view(anchors, length), a); s != FlatStatus::ok)
        return status(s);
    const auto simplified = simplify_anchors(a, tolerance);
    if (!simplified)
        return kNothing;
    return answer_anchors(*simplified);
}

// `mask_box` (four doubles, or null) is a layer mask box to move with the
// origin; when given, it follows the frame in the answer.
QEL_WASM_EXPORT int qel_geometry_rebase_anchors(const double* anchors, std::size_t length,
                                                const double* frame, double grow, const double* mask_box) {
    std::vector<Anchor> a;
    if (const FlatStatus s = read_anchors(view(anchors, length), a); s != FlatStatus::ok)
        return status(s);
    const auto f = read_frame(view(frame, kFrameLength));
    // `!(grow >= 0)` rejects a negative grow and NaN alike.
    if (!f || !(grow >= 0))
        return kInvalid;
    std::optional<MaskBox> mask;
    // A null mask_box skips the mask; a non-null one must parse, or the call is invalid.
    if (mask_box != nullptr) {
        mask = read_mask_box(view(mask_box, kMaskBoxLength));
        if (!mask)
            return kInvalid;
    }
    const auto rebased = rebase_anchors(a, *f, grow, mask);
    if (!rebased)
        return kNothing;
    return answer_rebased(*rebased);
}

QEL_WASM_EXPORT int qel_geometry_join_paths(const double* first, std::size_t first_length,
                                            const double* second, std::size_t second_length) {
    // Each path parses on its own, and the first failure is returned before anything is joined.
    std::vector<Anchor> a, b;
    if (const FlatStatus s = read_anchors(view(first, first_length), a); s != FlatStatus::ok)
        return status(s);
    if (const FlatStatus s = read_anchors(view(second, second_length), b); s != FlatStatus::ok)
        return status(s);
    return answer_anchors(join_paths(a, b));
}

// `anchors` holds every path's anchors one after another; `counts` says how many
// anchors each path has.
QEL_WASM_EXPORT int qel_geometry_join_many(const double* anchors, std::size_t length,
                                           const std::int32_t* counts, std::size_t path_count) {
    std::vector<Anchor> all;
    if (const FlatStatus s = read_anchors(view(anchors, length), all); s != FlatStatus::ok)
        return status(s);
    // Caps the number of counts at one more than the anchor count before any count is read.
    if (path_count > all.size() + 1)
        return kInvalid;
    std::vector<std::vector<Anchor>> paths;
    std::size_t at = 0;
    for (std::int32_t n : view(counts, path_count)) {
        // at never exceeds all.size(), so the subtraction cannot wrap: with 5 anchors and at = 3,
        // a count of 3 is rejected.
        if (n < 0 || static_cast<std::size_t>(n) > all.size() - at)
            return kInvalid;
        paths.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                           all.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(n)));
        at += static_cast<std::size_t>(n);
    }
    // The counts must cover every anchor exactly. A null counts array with anchors present fails
    // here, since view makes it empty.
    if (at != all.size())
        return kInvalid;
    return answer_anchors(join_many(std::move(paths)));
}

// Like qel_geometry_join_many, with `frames` holding one node frame per path
// (kFrameLength doubles each); the answer is the joined path stored in the first
// path's frame, in the form of qel_geometry_rebase_anchors.
QEL_WASM_EXPORT int qel_geometry_join_framed_paths(const double* anchors, std::size_t length,
                                                   const std::int32_t* counts, std::size_t path_count,
                                                   const double* frames, double grow) {
    std::vector<Anchor> all;
    if (const FlatStatus s = read_anchors(view(anchors, length), all); s != FlatStatus::ok)
        return status(s);
    // Unlike join_many, counts and frames are indexed directly rather than through view, so both
    // must be non-null whenever there is a path.
    if (path_count > all.size() + 1 || !(grow >= 0) ||
        (path_count > 0 && (frames == nullptr || counts == nullptr)))
        return kInvalid;
    std::vector<FramedPath> paths;
    std::size_t at = 0;
    for (std::size_t i = 0; i < path_count; ++i) {
        const std::int32_t n = counts[i];
        if (n < 0 || static_cast<std::size_t>(n) > all.size() - at)
            return kInvalid;
        // Path i's frame starts kFrameLength * i doubles into frames.
        const auto f = read_frame(view(frames + i * kFrameLength, kFrameLength));
        if (!f)
            return kInvalid;
        // Each FramedPath holds a span into `all` rather than a copy, and `all` lives until
        // join_framed_paths has returned.
        paths.push_back({std::span<const Anchor>(all).subspan(at, static_cast<std::size_t>(n)), *f});
        at += static_cast<std::size_t>(n);
    }
    if (at != all.size())
        return kInvalid;
    const auto joined = join_framed_paths(paths, grow);
    if (!joined)
        return kNothing;
    return answer_rebased(*joined);
}

QEL_WASM_EXPORT int qel_geometry_reverse_anchors(const double* anchors, std::size_t length) {
    std::vector<Anchor> a;
    if (const FlatStatus s = read_anchors(view(anchors, length), a); s != FlatStatus::ok)
        return status(s);
    return answer_anchors(reverse_anchors(a));
}

QEL_WASM_EXPORT int qel_geometry_polyline_anchors(const double* points, std::size_t length, int closed) {
    std::vector<Point> p;
    if (const FlatStatus s = read_points(view(points, length), p); s != FlatStatus::ok)
        return status(s);
    // A non-zero closed asks polyline_anchors for a closed path; the points come through
    // read_points, not the anchor reader.
    return answer_anchors(polyline_anchors(p, closed != 0));
}

QEL_WASM_EXPORT int qel_geometry_anchors_to_page(const double* anchors, std::size_t length,
                                                 const double* frame) {
    std::vector<Anchor> a;
    if (const FlatStatus s = read_anchors(view(anchors, length), a); s != FlatStatus::ok)
        return status(s);
    const auto f = read_frame(view(frame, kFrameLength));
    if (!f)
        return kInvalid;
    // Converts the anchors using the parsed frame; an unreadable frame was already rejected as
    // invalid.
    return answer_anchors(anchors_to_page(a, *f));
}

} // extern "C"
