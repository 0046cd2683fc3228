#pragma once

#include "geometry/anchor_ops.h"
#include "geometry/expand_stroke.h"
#include "geometry/point.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qel::geometry {

// The flat forms anchors and outlines take across the WebAssembly boundary.
// An anchor is kAnchorStride doubles: x, y, in x, in y, out x, out y, flags.
inline constexpr std::size_t kAnchorStride = 7;
enum AnchorFlag : std::uint32_t { has_in = 1, has_out = 2, closes = 4, moves_to = 8 };

// Bounds on what a caller may hand over; flattening multiplies a segment into at
// most 1024 points, so these keep every result within a few hundred megabytes.
inline constexpr std::size_t kMaxAnchors = 1 << 16;
inline constexpr std::size_t kMaxOutlinePoints = 1 << 21;
inline constexpr std::size_t kMaxContours = 1 << 18;

enum class FlatStatus : int { ok = 0, invalid = 1, too_large = 2 };

// Fails on a length that is not a whole number of anchors, too many anchors,
// non-finite numbers or unknown flag bits.
FlatStatus read_anchors(std::span<const double> flat, std::vector<Anchor>& out);
void write_anchors(std::span<const Anchor> anchors, std::vector<double>& out);

// Points as x, y pairs and one count per contour; the counts must add up to the
// number of points.
FlatStatus read_outline(std::span<const double> points, std::span<const std::int32_t> counts, Outline& out);
void write_outline(const Outline& outline, std::vector<double>& points, std::vector<std::int32_t>& counts);

// A polyline's points as x, y pairs, at most kMaxAnchors of them.
FlatStatus read_points(std::span<const double> flat, std::vector<Point>& out);

// A node frame as ten doubles: x, y, width, height, base width, base height,
// rotation, shear, flip h (0 or 1), flip v.
inline constexpr std::size_t kFrameLength = 10;
std::optional<NodeFrame> read_frame(std::span<const double> flat);
void write_frame(const NodeFrame& frame, std::vector<double>& out);

// A layer mask box as four doubles: dx, dy, width, height.
inline constexpr std::size_t kMaskBoxLength = 4;
std::optional<MaskBox> read_mask_box(std::span<const double> flat);
void write_mask_box(const MaskBox& box, std::vector<double>& out);

// A stroke style as six doubles: width, cap, join, align, miter limit, profile
// (the enums' numeric values). Unknown values read as the defaults; a width
// that is not positive is refused.
inline constexpr std::size_t kStyleLength = 6;
std::optional<StrokeStyle> read_style(std::span<const double> flat);

} // namespace qel::geometry
