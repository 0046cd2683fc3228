/*
 * Converts geometry values to and from the flat arrays of doubles, and int32 contour counts, that
 * cross the WebAssembly boundary: anchors, outlines, polylines, node frames, mask boxes and stroke
 * styles. Each reader checks the layout, the size limits and that every number is finite before it
 * builds values. Anchor, outline and point readers report a FlatStatus and clear their output
 * first. Frame, mask box and style readers return nullopt on refusal. Each writer produces the
 * same layout its reader accepts, so anchors, outlines and mask boxes round-trip.
 */
#include "geometry/flat_records.h"

#include <cmath>

namespace qel::geometry {

FlatStatus read_anchors(std::span<const double> flat, std::vector<Anchor>& out) {
    out.clear();
    // A 13-double input, for example, is one anchor plus six stray numbers, so it is refused
    // before any anchor is read.
    if (flat.size() % kAnchorStride != 0)
        return FlatStatus::invalid;
    const std::size_t n = flat.size() / kAnchorStride;
    // The count limit is checked before the finiteness scan, so an oversized buffer is reported as
    // too_large even if it also holds NaN.
    if (n > kMaxAnchors)
        return FlatStatus::too_large;
    for (double v : flat)
        if (!std::isfinite(v))
            return FlatStatus::invalid;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double* r = flat.data() + i * kAnchorStride;
        // The seventh double holds the flag bits. It must be a whole number from 0 to 15, which
        // covers the four AnchorFlag bits, so 16, 1.5 and -1 are all invalid.
        const double f = r[6];
        if (f < 0 || f > 15 || f != std::floor(f))
            return FlatStatus::invalid;
        const auto flags = static_cast<std::uint32_t>(f);
        // A handle slot is read only when its bit is set. The numbers in an unflagged slot are
        // ignored, whatever they hold.
        Anchor a{r[0], r[1], std::nullopt, std::nullopt, (flags & closes) != 0, (flags & moves_to) != 0};
        if (flags & has_in)
            a.in = Point{r[2], r[3]};
        if (flags & has_out)
            a.out = Point{r[4], r[5]};
        out.push_back(a);
    }
    return FlatStatus::ok;
}

void write_anchors(std::span<const Anchor> anchors, std::vector<double>& out) {
    out.clear();
    out.reserve(anchors.size() * kAnchorStride);
    for (const Anchor& a : anchors) {
        // The flags are rebuilt from the optional handles and the booleans. An anchor with only an
        // in handle that starts a subpath gives 1 | 8 = 9.
        const std::uint32_t flags = (a.in ? has_in : 0u) | (a.out ? has_out : 0u) | (a.close ? closes : 0u) |
                                    (a.move_to ? moves_to : 0u);
        // Absent handles are written as zeros so every anchor still takes exactly kAnchorStride
        // slots. read_anchors skips those slots because their bits are clear.
        out.insert(out.end(), {a.x, a.y, a.in ? a.in->x : 0, a.in ? a.in->y : 0, a.out ? a.out->x : 0,
                               a.out ? a.out->y : 0, static_cast<double>(flags)});
    }
}

FlatStatus read_outline(std::span<const double> points, std::span<const std::int32_t> counts, Outline& out) {
    out.clear();
    if (points.size() % 2 != 0)
        return FlatStatus::invalid;
    if (points.size() / 2 > kMaxOutlinePoints || counts.size() > kMaxContours)
        return FlatStatus::too_large;
    std::size_t total = 0;
    // The counts must be non-negative and must add up to the number of point pairs. With 12
    // doubles (6 pairs), {3, 3} passes, while {4, 3} sums to 7 and is invalid.
    for (std::int32_t c : counts) {
        if (c < 0)
            return FlatStatus::invalid;
        total += static_cast<std::size_t>(c);
    }
    if (total != points.size() / 2)
        return FlatStatus::invalid;
    for (double v : points)
        if (!std::isfinite(v))
            return FlatStatus::invalid;
    out.reserve(counts.size());
    std::size_t k = 0;
    for (std::int32_t c : counts) {
        // Each contour is sized from its count and filled in place. k walks the flat array two
        // doubles at a time across all contours in count order, and a count of 0 yields an empty
        // contour.
        Contour contour(static_cast<std::size_t>(c));
        for (Point& p : contour) {
            p = {points[k], points[k + 1]};
            k += 2;
        }
        out.push_back(std::move(contour));
    }
    return FlatStatus::ok;
}

void write_outline(const Outline& outline, std::vector<double>& points, std::vector<std::int32_t>& counts) {
    points.clear();
    counts.clear();
    for (const Contour& c : outline) {
        // One count per contour, in outline order, matching what read_outline expects.
        counts.push_back(static_cast<std::int32_t>(c.size()));
        for (Point p : c)
            points.insert(points.end(), {p.x, p.y});
    }
}

FlatStatus read_points(std::span<const double> flat, std::vector<Point>& out) {
    out.clear();
    if (flat.size() % 2 != 0)
        return FlatStatus::invalid;
    // Polylines share the anchor limit, so at most kMaxAnchors pairs are accepted.
    if (flat.size() / 2 > kMaxAnchors)
        return FlatStatus::too_large;
    for (double v : flat)
        if (!std::isfinite(v))
            return FlatStatus::invalid;
    out.reserve(flat.size() / 2);
    for (std::size_t i = 0; i < flat.size(); i += 2)
        out.push_back({flat[i], flat[i + 1]});
    return FlatStatus::ok;
}

std::optional<NodeFrame> read_frame(std::span<const double> f) {
    if (f.size() != kFrameLength)
        return std::nullopt;
    for (double v : f)
        if (!std::isfinite(v))
            return std::nullopt;
    // Any nonzero flip value reads as true, while write_frame emits only 1.0 or 0.0.
    return NodeFrame{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8] != 0, f[9] != 0};
}

void write_frame(const NodeFrame& f, std::vector<double>& out) {
    // Appends without clearing out, unlike write_anchors and write_outline.
    out.insert(out.end(), {f.x, f.y, f.width, f.height, f.base_width, f.base_height, f.rotation_deg,
                           f.shear_deg, f.flip_h ? 1.0 : 0.0, f.flip_v ? 1.0 : 0.0});
}

std::optional<MaskBox> read_mask_box(std::span<const double> f) {
    if (f.size() != kMaskBoxLength)
        return std::nullopt;
    for (double v : f)
        if (!std::isfinite(v))
            return std::nullopt;
    return MaskBox{f[0], f[1], f[2], f[3]};
}

void write_mask_box(const MaskBox& box, std::vector<double>& out) {
    // Also appends without clearing out.
    out.insert(out.end(), {box.dx, box.dy, box.width, box.height});
}

std::optional<StrokeStyle> read_style(std::span<const double> f) {
    if (f.size() != kStyleLength)
        return std::nullopt;
    for (double v : f)
        if (!std::isfinite(v))
            return std::nullopt;
    // A stroke without width has no outline to expand.
    if (!(f[0] > 0))
        return std::nullopt;
    StrokeStyle s;
    s.width = f[0];
    // Maps a double to an enum index only if it is a whole number in [0, count). Anything else
    // becomes 0, the first enumerator: a join of 9 with count 3 gives 0.
    auto pick = [](double v, int count) {
        return v >= 0 && v < count && v == std::floor(v) ? static_cast<int>(v) : 0;
    };
    s.cap = static_cast<StrokeCap>(pick(f[1], 3));
    s.join = static_cast<StrokeJoin>(pick(f[2], 3));
    s.align = static_cast<StrokeAlign>(pick(f[3], 3));
    // The miter limit is taken as given, with only the finiteness check above.
    s.miter_limit = f[4];
    s.profile = static_cast<WidthProfile>(pick(f[5], 4));
    return s;
}

} // namespace qel::geometry
