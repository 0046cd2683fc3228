/*
 * Editing operations on anchor lists, where each anchor has a position, optional in and out
 * handles stored as offsets from that position, and close and move_to flags. Handles come from
 * neighbour geometry (curvature_handles, auto_smooth_anchor), and point counts are cut with a
 * Douglas–Peucker pass over an explicit stack. NodeFrame maps points between a frame's local space
 * and the page by flipping, shearing and rotating about the frame centre. join_framed_paths maps
 * every path to the page, joins them greedily by nearest endpoints, maps the result back into the
 * first path's frame and rebases it so the frame wraps the anchors' bounds.
 */
#include "geometry/anchor_ops.h"

#include "geometry/angles.h"
#include "geometry/curve.h"
#include "geometry/rounding.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace qel::geometry {

// Each out handle is parallel to next − prev, with length |next − prev| / 6 × tension, and the in
// handle is its negation. With prev (0,0), next (12,0) and tension 1, out is (2,0) and in is
// (−2,0). On an open path each end stands in for its own missing neighbour.
void curvature_handles(std::span<Anchor> anchors, bool closed, double tension) {
    const std::size_t n = anchors.size();
    if (n == 0)
        return;
    if (n == 1) {
        // A lone anchor has no direction to follow, so it gets no handles.
        anchors[0].in.reset();
        anchors[0].out.reset();
        return;
    }
    // Positions are read before any write so every anchor sees the same neighbours.
    std::vector<Point> positions(n);
    for (std::size_t i = 0; i < n; ++i)
        positions[i] = anchors[i].position();
    for (std::size_t i = 0; i < n; ++i) {
        const Point prev = closed ? positions[(i + n - 1) % n] : positions[i == 0 ? 0 : i - 1];
        const Point next = closed ? positions[(i + 1) % n] : positions[i + 1 == n ? i : i + 1];
        const Point d = next - prev;
        const double len = length(d);
        // Coincident neighbours give zero-length handles instead of dividing by zero.
        const Point out = len > 0 ? d * ((len / 6 * tension) / len) : Point{0, 0};
        anchors[i].out = out;
        anchors[i].in = Point{-out.x, -out.y};
    }
    // On an open path nothing comes before the first anchor or after the last, so those outer
    // handles are removed.
    if (!closed) {
        anchors[0].in.reset();
        anchors[n - 1].out.reset();
    }
}

// Both handles lie along one unit direction, so the anchor is smooth. The in handle is a third of
// the distance to the previous anchor and the out handle a third of the distance to the next. With
// prev (0,0), p (3,0) and next (9,0), the direction is (1,0), so in is (−1,0) and out is (2,0).
void auto_smooth_anchor(Anchor& anchor, const Anchor* previous, const Anchor* next) {
    const Point p = anchor.position();
    Point dir{0, 0};
    if (previous && next)
        dir = next->position() - previous->position();
    else if (next)
        dir = next->position() - p;
    else if (previous)
        dir = p - previous->position();
    const double len = length(dir);
    // No neighbours, or coincident ones, leave no direction, so both handles are cleared.
    if (len == 0) {
        anchor.in.reset();
        anchor.out.reset();
        return;
    }
    const Point unit = dir * (1 / len);
    // Handle components are rounded to 4 decimals.
    auto rounded = [](Point v) { return Point{round_to_decimals(v.x, 4), round_to_decimals(v.y, 4)}; };
    if (previous)
        anchor.in = rounded(unit * (-distance(p, previous->position()) / 3));
    else
        anchor.in.reset();
    if (next)
        anchor.out = rounded(unit * (distance(p, next->position()) / 3));
    else
        anchor.out.reset();
}

// The path counts as closed if any anchor has close set. With no indices, a closed path smooths
// every anchor and an open one only the interior anchors. Out-of-range indices are dropped.
// Returns false when there are fewer than 3 anchors or nothing to smooth.
bool smooth_path(std::span<Anchor> anchors, std::span<const std::size_t> indices) {
    const std::size_t n = anchors.size();
    if (n < 3)
        return false;
    const bool closed = std::any_of(anchors.begin(), anchors.end(), [](const Anchor& a) { return a.close; });
    std::vector<std::size_t> targets;
    if (indices.empty()) {
        for (std::size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i)
            targets.push_back(i);
    } else {
        for (std::size_t i : indices)
            if (i < n)
                targets.push_back(i);
    }
    // Neighbours are the positions before smoothing; handles never move anchors.
    const std::vector<Anchor> before(anchors.begin(), anchors.end());
    for (std::size_t i : targets) {
        // On a closed path, neighbours wrap around: index 0 takes n − 1 as previous and index n −
        // 1 takes 0 as next.
        const Anchor* prev = i > 0 ? &before[i - 1] : (closed ? &before[n - 1] : nullptr);
        const Anchor* next = i + 1 < n ? &before[i + 1] : (closed ? &before[0] : nullptr);
        auto_smooth_anchor(anchors[i], prev, next);
    }
    return !targets.empty();
}

namespace {

// The projection parameter is clamped to [0, 1], so points beyond an end measure to that end. A
// zero-length segment measures to a.
double squared_segment_distance(Point p, Point a, Point b) {
    const Point d = b - a;
    const double len2 = dot(d, d);
    Point q = a;
    if (len2 > 0) {
        const double t = std::clamp(dot(p - a, d) / len2, 0.0, 1.0);
        q = a + d * t;
    }
    const Point e = p - q;
    return dot(e, e);
}

// Marks the points kept between first and last (exclusive) with an explicit
// stack, so long polylines cannot exhaust the call stack.
void reduce_range(std::span<const Point> points, std::size_t first, std::size_t last, double tol2,
                  std::vector<char>& keep) {
    // Each popped range finds the interior point farthest from the chord a–b. The order ranges are
    // processed in does not change the result, because it only sets flags in keep.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{first, last}};
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        // A range with no interior point has nothing to test.
        if (b <= a + 1)
            continue;
        double worst = -1;
        std::size_t index = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            const double d = squared_segment_distance(points[i], points[a], points[b]);
            if (d > worst) {
                worst = d;
                index = i;
            }
        }
        // The test is strict on squared distances, so a point exactly at the tolerance is dropped,
        // and no square root is needed.
        if (worst > tol2) {
            keep[index] = 1;
            stack.push_back({index, b});
            stack.push_back({a, index});
        }
    }
}

} // namespace

// Both endpoints are always kept, and the indices come out ascending. Points (0,0), (1,0.1), (2,0)
// with tolerance 0.5 have a worst squared distance of 0.01, which is not above 0.25, so the result
// is {0, 2}.
std::vector<std::size_t> douglas_peucker_indices(std::span<const Point> points, double tolerance) {
    const std::size_t n = points.size();
    std::vector<std::size_t> kept;
    // Two or fewer points have nothing to remove and are returned whole.
    if (n <= 2) {
        for (std::size_t i = 0; i < n; ++i)
            kept.push_back(i);
        return kept;
    }
    std::vector<char> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    reduce_range(points, 0, n - 1, tolerance * tolerance, keep);
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i])
            kept.push_back(i);
    return kept;
}

// Returns the kept points themselves rather than their indices.
std::vector<Point> douglas_peucker(std::span<const Point> points, double tolerance) {
    std::vector<Point> out;
    for (std::size_t i : douglas_peucker_indices(points, tolerance))
        out.push_back(points[i]);
    return out;
}

// Anchors whose handles pass is_zero_handle on neither side stay, as do both ends. Only the runs
// between two such anchors are reduced, so curved anchors are never dropped. Returns nullopt when
// there are two or fewer anchors or nothing was removed.
std::optional<std::vector<Anchor>> simplify_anchors(std::span<const Anchor> anchors, double tolerance) {
    const std::size_t n = anchors.size();
    if (n <= 2)
        return std::nullopt;
    std::vector<Point> points(n);
    std::vector<char> keep(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        points[i] = anchors[i].position();
        keep[i] = !is_zero_handle(anchors[i].in) || !is_zero_handle(anchors[i].out);
    }
    keep[0] = keep[n - 1] = 1;
    // Each run between two anchors that must stay is reduced on its own.
    const std::vector<char> fixed = keep;
    std::size_t from = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (!fixed[i])
            continue;
        reduce_range(points, from, i, tolerance * tolerance, keep);
        from = i;
    }
    std::vector<Anchor> out;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i])
            out.push_back(anchors[i]);
    // nullopt tells the caller nothing changed.
    if (out.size() == n)
        return std::nullopt;
    // A dropped last anchor is impossible, so its `close` flag survives as is.
    return out;
}

// Swapping in and out makes each curve segment trace the same shape backwards. close is cleared on
// every anchor and set on the new last one if any anchor had it. move_to flags stay where they
// were.
std::vector<Anchor> reverse_anchors(std::span<const Anchor> anchors) {
    const bool closed = std::any_of(anchors.begin(), anchors.end(), [](const Anchor& a) { return a.close; });
    std::vector<Anchor> out(anchors.rbegin(), anchors.rend());
    for (Anchor& a : out) {
        std::swap(a.in, a.out);
        a.close = false;
    }
    if (closed && !out.empty())
        out.back().close = true;
    return out;
}

// m = R · S · F with R the rotation, S = [1 s; 0 1] and F = diag(fx, fy). This is the same order
// to_page applies: flip, then shear, then rotate.
void NodeFrame::linear(double m[4]) const {
    const double s = tan_degrees(shear_deg);
    const SinCos rot = sin_cos_degrees(rotation_deg);
    const double c = rot.cos;
    const double sn = rot.sin;
    const double fx = flip_h ? -1 : 1;
    const double fy = flip_v ? -1 : 1;
    // rotation * shear * flip, as [m0 m1; m2 m3]
    m[0] = c * fx;
    m[1] = (c * s - sn) * fy;
    m[2] = sn * fx;
    m[3] = (sn * s + c) * fy;
}

// Local points are relative to (x, y), and the transform turns about the frame centre. With x 10,
// y 20, width 100, height 50, a 90° rotation and no shear or flips, local (0,0) gives p =
// (−50,−25), rotates to (25,−50) and lands at (85,−5).
Point NodeFrame::to_page(Point local) const {
    const Point c{x + width / 2, y + height / 2};
    Point p{x + local.x - c.x, y + local.y - c.y};
    if (!is_transformed())
        return {x + local.x, y + local.y};
    if (flip_h)
        p.x = -p.x;
    if (flip_v)
        p.y = -p.y;
    p.x = p.x + tan_degrees(shear_deg) * p.y;
    const SinCos rot = sin_cos_degrees(rotation_deg);
    const double cr = rot.cos;
    const double sr = rot.sin;
    return {p.x * cr - p.y * sr + c.x, p.x * sr + p.y * cr + c.y};
}

// Undoes to_page's steps in reverse order: the transposed rotation, then the opposite shear, then
// the flips, which are their own inverse.
Point NodeFrame::to_local(Point page) const {
    if (!is_transformed())
        return {page.x - x, page.y - y};
    const Point c{x + width / 2, y + height / 2};
    const Point q = page - c;
    const SinCos rot = sin_cos_degrees(rotation_deg);
    Point p{q.x * rot.cos + q.y * rot.sin, q.y * rot.cos - q.x * rot.sin};
    p.x = p.x - tan_degrees(shear_deg) * p.y;
    if (flip_h)
        p.x = -p.x;
    if (flip_v)
        p.y = -p.y;
    return {p.x + c.x - x, p.y + c.y - y};
}

// The result is in the frame's local units. Unlike anchors_to_page, it does not divide by scale_x
// or scale_y.
std::vector<Anchor> anchors_from_page(std::span<const Anchor> anchors, const NodeFrame& frame) {
    std::vector<Anchor> out;
    out.reserve(anchors.size());
    for (const Anchor& a : anchors) {
        const Point local = frame.to_local(a.position());
        Anchor m{local.x, local.y, std::nullopt, std::nullopt, a.close, a.move_to};
        // Handles are mapped as end points, as anchors_to_page does.
        if (a.in)
            m.in = frame.to_local(a.position() + *a.in) - local;
        if (a.out)
            m.out = frame.to_local(a.position() + *a.out) - local;
        out.push_back(m);
    }
    return out;
}

// Positions and handle end points are scaled by scale_x and scale_y first, then placed with
// to_page.
std::vector<Anchor> anchors_to_page(std::span<const Anchor> anchors, const NodeFrame& frame) {
    const double sx = frame.scale_x();
    const double sy = frame.scale_y();
    std::vector<Anchor> out;
    out.reserve(anchors.size());
    for (const Anchor& a : anchors) {
        const Point local{a.x * sx, a.y * sy};
        const Point page = frame.to_page(local);
        Anchor m{page.x, page.y, std::nullopt, std::nullopt, a.close, a.move_to};
        // Handles are mapped as end points so shear and flips apply to them too.
        if (a.in)
            m.in = frame.to_page({(a.x + a.in->x) * sx, (a.y + a.in->y) * sy}) - page;
        if (a.out)
            m.out = frame.to_page({(a.x + a.out->x) * sx, (a.y + a.out->y) * sy}) - page;
        out.push_back(m);
    }
    return out;
}

// Scales positions and handle offsets per axis and leaves the flags unchanged.
std::vector<Anchor> scaled_anchors(std::span<const Anchor> anchors, const NodeFrame& frame) {
    const double sx = frame.scale_x();
    const double sy = frame.scale_y();
    std::vector<Anchor> scaled(anchors.begin(), anchors.end());
    for (Anchor& a : scaled) {
        a.x *= sx;
        a.y *= sy;
        if (a.in)
            a.in = Point{a.in->x * sx, a.in->y * sy};
        if (a.out)
            a.out = Point{a.out->x * sx, a.out->y * sy};
    }
    return scaled;
}

// The bounds of the scaled anchors, grown by grow on each side, become the new frame, and the
// anchors shift so that box's corner is the origin. A box from (10,20) to (50,40) with grow 2
// gives corner (8,18) and size 44 × 24, and anchor (10,20) moves to (2,2).
std::optional<Rebased> rebase_anchors(std::span<const Anchor> anchors, const NodeFrame& frame, double grow,
                                      std::optional<MaskBox> mask_box) {
    if (anchors.empty())
        return std::nullopt;
    std::vector<Anchor> scaled = scaled_anchors(anchors, frame);
    const Box box = *path_bounds(scaled);
    const double min_x = box.min_x - grow;
    const double min_y = box.min_y - grow;
    // The 1-unit floor keeps anchors that lie on one line from giving a zero-size frame.
    const double width = std::max(1.0, box.width() + 2 * grow);
    const double height = std::max(1.0, box.height() + 2 * grow);
    for (Anchor& a : scaled) {
        a.x -= min_x;
        a.y -= min_y;
    }
    Rebased result{std::move(scaled), frame, mask_box};
    // The anchors moved by (min_x, min_y) in local space, and the placement below
    // keeps every local point where it was, so the mask moves by the same.
    if (result.mask_box) {
        result.mask_box->dx -= min_x;
        result.mask_box->dy -= min_y;
    }
    NodeFrame& f = result.frame;
    f.x = frame.x + min_x;
    f.y = frame.y + min_y;
    // Base size equals size here, so the returned frame applies no further scaling to the
    // already-scaled anchors.
    f.width = f.base_width = width;
    f.height = f.base_height = height;
    if (frame.is_transformed()) {
        // Moving the box moves the centre the transform turns about; shifting the
        // corner by d - M d (d = old centre - new centre) cancels that.
        const Point d{frame.x + frame.width / 2 - (f.x + width / 2),
                      frame.y + frame.height / 2 - (f.y + height / 2)};
        double m[4];
        frame.linear(m);
        f.x += d.x - (m[0] * d.x + m[1] * d.y);
        f.y += d.y - (m[2] * d.x + m[3] * d.y);
    }
    return result;
}

// The four candidates are first's end to second's start (kept as is), first's end to second's end
// (second reversed), first's start to second's start (first reversed) and first's start to
// second's end (both reversed). On a tie the earliest candidate wins.
std::vector<Anchor> join_paths(std::span<const Anchor> first, std::span<const Anchor> second) {
    if (first.empty())
        return {second.begin(), second.end()};
    if (second.empty())
        return {first.begin(), first.end()};
    const Point a0 = first.front().position();
    const Point a1 = first.back().position();
    const Point b0 = second.front().position();
    const Point b1 = second.back().position();
    const double d[4] = {distance(a1, b0), distance(a1, b1), distance(a0, b0), distance(a0, b1)};
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (d[i] < d[best])
            best = i;
    std::vector<Anchor> a =
        (best >= 2) ? reverse_anchors(first) : std::vector<Anchor>(first.begin(), first.end());
    std::vector<Anchor> b = (best == 1 || best == 3) ? reverse_anchors(second)
                                                     : std::vector<Anchor>(second.begin(), second.end());
    // The joined path is open. Second's move_to flags are cleared so it does not start a new
    // subpath partway through.
    for (Anchor& x : a)
        x.close = false;
    for (Anchor& x : b)
        x.close = x.move_to = false;
    // Ends within 2 units merge at their midpoint: (10,0) and (11,0) become (10.5,0). The merged
    // anchor keeps first's in handle and takes second's out handle.
    if (d[best] <= 2) {
        Anchor& end = a.back();
        const Anchor& start = b.front();
        end.x = (end.x + start.x) / 2;
        end.y = (end.y + start.y) / 2;
        end.out = start.out;
        a.insert(a.end(), b.begin() + 1, b.end());
    } else {
        a.insert(a.end(), b.begin(), b.end());
    }
    return a;
}

// Each round scans every pair, joins the two with the nearest endpoints into slot bi and erases
// bj. Because bj > bi, the merged path's index stays valid. Empty paths are removed first so
// front() and back() are always valid.
std::vector<Anchor> join_many(std::vector<std::vector<Anchor>> paths) {
    std::erase_if(paths, [](const std::vector<Anchor>& p) { return p.empty(); });
    auto gap = [](const std::vector<Anchor>& a, const std::vector<Anchor>& b) {
        const Point ends[2] = {a.front().position(), a.back().position()};
        const Point others[2] = {b.front().position(), b.back().position()};
        double best = distance(ends[0], others[0]);
        for (Point e : ends)
            for (Point o : others)
                best = std::min(best, distance(e, o));
        return best;
    };
    while (paths.size() > 1) {
        std::size_t bi = 0, bj = 1;
        double best = gap(paths[0], paths[1]);
        for (std::size_t i = 0; i < paths.size(); ++i)
            for (std::size_t j = i + 1; j < paths.size(); ++j)
                if (const double g = gap(paths[i], paths[j]); g < best) {
                    best = g;
                    bi = i;
                    bj = j;
                }
        paths[bi] = join_paths(paths[bi], paths[bj]);
        paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(bj));
    }
    // When every input was empty the result is empty.
    return paths.empty() ? std::vector<Anchor>{} : std::move(paths.front());
}

// Paths with no anchors are skipped. If all are empty, the result is nullopt.
std::optional<Rebased> join_framed_paths(std::span<const FramedPath> paths, double grow) {
    std::vector<std::vector<Anchor>> on_page;
    on_page.reserve(paths.size());
    const FramedPath* first = nullptr;
    for (const FramedPath& p : paths) {
        if (p.anchors.empty())
            continue;
        if (!first)
            first = &p;
        on_page.push_back(anchors_to_page(p.anchors, p.frame));
    }
    if (!first)
        return std::nullopt;
    // The first path's placement without its base scaling: the joined anchors are
    // stored unscaled, then rebased like any edited path.
    NodeFrame frame = first->frame;
    frame.base_width = frame.width;
    frame.base_height = frame.height;
    // The join order follows endpoint nearness, but the frame always comes from the first
    // non-empty path in input order.
    const std::vector<Anchor> local = anchors_from_page(join_many(std::move(on_page)), frame);
    return rebase_anchors(local, frame, grow);
}

} // namespace qel::geometry
