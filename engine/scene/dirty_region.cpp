/*
 * Keeps a running union of added boxes, letting NaN sides give way to real ones, and hands it out
 * as a float rectangle rounded outward, emptying itself on take.
 */
#include "scene/dirty_region.h"

#include <cmath>
#include <limits>

namespace qel::scene {

namespace {

double union_min(double a, double b) {
    // union_min(NaN, 3) is 3; when both sides are NaN the result is NaN.
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return a < b ? a : b;
}

double union_max(double a, double b) {
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return a > b ? a : b;
}

} // namespace

void DirtyRegion::add(const Box& box) {
    if (empty_) {
        box_ = box;
        empty_ = false;
        return;
    }
    box_.min_x = union_min(box_.min_x, box.min_x);
    box_.min_y = union_min(box_.min_y, box.min_y);
    box_.max_x = union_max(box_.max_x, box.max_x);
    box_.max_y = union_max(box_.max_y, box.max_y);
}

float round_down_to_float(double v) {
    const auto f = static_cast<float>(v);
    // The cast rounds to nearest. If that lands above v, one float step down gives the largest
    // float not above v: 0.1 casts to a float just above 0.1, so the float below it is returned.
    return static_cast<double>(f) > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

float round_up_to_float(double v) {
    const auto f = static_cast<float>(v);
    return static_cast<double>(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

std::optional<std::array<float, 4>> DirtyRegion::take() {
    if (empty_)
        return std::nullopt;
    // box_ is left as it was; the next add overwrites it whole because empty_ is set.
    empty_ = true;
    return std::array<float, 4>{round_down_to_float(box_.min_x), round_down_to_float(box_.min_y),
                                round_up_to_float(box_.max_x), round_up_to_float(box_.max_y)};
}

} // namespace qel::scene
