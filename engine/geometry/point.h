#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace qel::geometry {

struct Point {
    double x = 0;
    double y = 0;

    friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
    friend constexpr Point operator*(double k, Point a) { return {a.x * k, a.y * k}; }
    friend constexpr bool operator==(Point a, Point b) = default;
};

constexpr double dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y;
}
constexpr double cross(Point a, Point b) {
    return a.x * b.y - a.y * b.x;
}
inline double length(Point a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}
inline double distance(Point a, Point b) {
    return length(a - b);
}

// One anchor of a path, in the node's base coordinates: `in` and `out` are handle
// offsets from the anchor, absent when the segment leaves or enters straight.
struct Anchor {
    double x = 0;
    double y = 0;
    std::optional<Point> in;
    std::optional<Point> out;
    bool close = false;   // last anchor of a closed contour
    bool move_to = false; // starts a new sub-path

    constexpr Point position() const { return {x, y}; }
    friend bool operator==(const Anchor&, const Anchor&) = default;
};

// Handles whose components are both within 1e-6 of zero count as absent for
// hit testing, splitting and simplification.
inline bool is_zero_handle(const std::optional<Point>& h) {
    return !h || (std::abs(h->x) <= 1e-6 && std::abs(h->y) <= 1e-6);
}

struct Box {
    double min_x = 0;
    double min_y = 0;
    double max_x = 0;
    double max_y = 0;

    double width() const { return max_x - min_x; }
    double height() const { return max_y - min_y; }
    void include(Point p) {
        min_x = std::min(min_x, p.x);
        min_y = std::min(min_y, p.y);
        max_x = std::max(max_x, p.x);
        max_y = std::max(max_y, p.y);
    }
    static Box around(Point p) { return {p.x, p.y, p.x, p.y}; }
};

// A closed polygon without a repeated end point; an outline is a list of them.
using Contour = std::vector<Point>;
using Outline = std::vector<Contour>;

// Shoelace: positive for contours that run clockwise on the y-down page.
inline double signed_area(const Contour& c) {
    double sum = 0;
    const std::size_t n = c.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = c[i];
        const Point b = c[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2;
}

} // namespace qel::geometry
