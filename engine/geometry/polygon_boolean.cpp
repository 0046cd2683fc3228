#include "geometry/polygon_boolean.h"

#include "geometry/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qel::geometry {

namespace {

constexpr double kParamEpsilon = 1e-6;
constexpr double kMinPieceLength = 1e-5;
constexpr double kPointMatch = 1e-4;
constexpr double kMinRingArea = 1e-4;
// Beyond this the spacing of doubles (about 1e-10 here) starts to eat into the
// tolerances' margin, so the operands are moved about their centre first.
constexpr double kFarFromOrigin = 1e6;
// Above this many cells per axis a finer grid stops paying for its memory.
constexpr std::size_t kMaxGridCells = 1024;

// floor(q) limited to 0 ... count - 1 (NaN gives 0). Truncation is the floor of
// a positive number, which spares a library call in the hottest index sums.
inline std::size_t clamped_floor(double q, std::size_t count) {
    if (!(q >= 1))
        return 0;
    if (q >= static_cast<double>(count - 1))
        return count - 1;
    return static_cast<std::size_t>(q);
}

struct Edge {
    Point p;
    Point q;
};

struct Piece {
    Point start;
    Point end;
};

std::vector<Edge> edges_of(const Outline& outline) {
    std::vector<Edge> edges;
    std::size_t total = 0;
    for (const Contour& c : outline)
        total += c.size();
    edges.reserve(total);
    for (const Contour& c : outline) {
        const std::size_t n = c.size();
        for (std::size_t i = 0; i < n; ++i)
            edges.push_back({c[i], c[(i + 1) % n]});
    }
    return edges;
}

Box box_of(std::span<const Edge> a, std::span<const Edge> b) {
    Box box = Box::around(a.empty() ? b.front().p : a.front().p);
    for (auto set : {a, b})
        for (const Edge& e : set) {
            box.include(e.p);
            box.include(e.q);
        }
    return box;
}

// A uniform grid over edges in compressed rows: cell_start[c] .. cell_start[c+1]
// index into `items`. Edge boxes are padded by the intersection tolerance so that
// a pair the exact test accepts always shares a cell.
class EdgeGrid {
  public:
    EdgeGrid(std::span<const Edge> edges, Box bounds) : bounds_(bounds) {
        const double side = std::ceil(std::sqrt(static_cast<double>(edges.size())));
        cells_ = std::clamp<std::size_t>(static_cast<std::size_t>(side), 1, kMaxGridCells);
        cell_w_ = std::max(bounds.width(), 1e-12) / static_cast<double>(cells_);
        cell_h_ = std::max(bounds.height(), 1e-12) / static_cast<double>(cells_);
        // Each edge's cell range is worked out once and serves both passes below
        // and the edge's own query.
        ranges_.reserve(edges.size());
        for (const Edge& e : edges) {
            const Box b = padded(e);
            ranges_.push_back(
                {static_cast<std::uint32_t>(column(b.min_x)), static_cast<std::uint32_t>(column(b.max_x)),
                 static_cast<std::uint32_t>(row(b.min_y)), static_cast<std::uint32_t>(row(b.max_y))});
        }
        cell_start_.assign(cells_ * cells_ + 1, 0);
        for (const CellRange& r : ranges_)
            visit_cells(r, [&](std::size_t c) { ++cell_start_[c + 1]; });
        for (std::size_t c = 0; c < cells_ * cells_; ++c)
            cell_start_[c + 1] += cell_start_[c];
        items_.resize(cell_start_.back());
        std::vector<std::size_t> fill(cell_start_.begin(), cell_start_.end() - 1);
        for (std::size_t i = 0; i < ranges_.size(); ++i)
            visit_cells(ranges_[i],
                        [&](std::size_t c) { items_[fill[c]++] = static_cast<std::uint32_t>(i); });
    }

    static Box padded(const Edge& e) {
        Box b = Box::around(e.p);
        b.include(e.q);
        const double pad = kParamEpsilon * 2 * distance(e.p, e.q) + 1e-9;
        return {b.min_x - pad, b.min_y - pad, b.max_x + pad, b.max_y + pad};
    }

    // Calls visit(j) once for every edge sharing a cell with edge i (i included);
    // `stamp` is the caller's scratch (one entry per edge) and `tag` a value unique
    // to this query.
    template <typename Visit>
    void query_edge(std::uint32_t i, std::vector<std::uint32_t>& stamp, std::uint32_t tag,
                    Visit&& visit) const {
        visit_cells(ranges_[i], [&](std::size_t c) {
            for (std::size_t k = cell_start_[c]; k < cell_start_[c + 1]; ++k) {
                const std::uint32_t j = items_[k];
                if (stamp[j] == tag)
                    continue;
                stamp[j] = tag;
                visit(j);
            }
        });
    }

  private:
    struct CellRange {
        std::uint32_t x0, x1, y0, y1;
    };

    template <typename Visit> void visit_cells(const CellRange& r, Visit&& visit) const {
        for (std::size_t y = r.y0; y <= r.y1; ++y)
            for (std::size_t x = r.x0; x <= r.x1; ++x)
                visit(y * cells_ + x);
    }

    std::size_t column(double x) const { return index(x - bounds_.min_x, cell_w_); }
    std::size_t row(double y) const { return index(y - bounds_.min_y, cell_h_); }
    std::size_t index(double offset, double size) const { return clamped_floor(offset / size, cells_); }

    Box bounds_;
    std::size_t cells_ = 1;
    double cell_w_ = 1;
    double cell_h_ = 1;
    std::vector<std::size_t> cell_start_;
    std::vector<std::uint32_t> items_;
    std::vector<CellRange> ranges_;
};

struct Split {
    std::uint32_t edge;
    double t;
};

bool strictly_inside(double t) {
    return t > kParamEpsilon && t < 1 - kParamEpsilon;
}

// The exact pair test; the grid only decides which pairs reach it.
void intersect_pair(const Edge& a, const Edge& b, std::uint32_t ia, std::uint32_t ib, std::vector<Split>& sa,
                    std::vector<Split>& sb) {
    const Point r = a.q - a.p;
    const Point s = b.q - b.p;
    const double rr = dot(r, r);
    const double ss = dot(s, s);
    if (rr == 0 || ss == 0)
        return;
    const double denom = cross(r, s);
    const Point qp = b.p - a.p;
    if (std::abs(denom) <= 1e-12 * std::sqrt(rr * ss)) {
        // Parallel: only edges on one line meet, splitting each other at the
        // ends of their overlap.
        if (std::abs(cross(qp, r)) / std::sqrt(rr) > 1e-9)
            return;
        for (double t : {dot(qp, r) / rr, dot(b.q - a.p, r) / rr})
            if (strictly_inside(t))
                sa.push_back({ia, t});
        for (double u : {dot(a.p - b.p, s) / ss, dot(a.q - b.p, s) / ss})
            if (strictly_inside(u))
                sb.push_back({ib, u});
        return;
    }
    const double t = cross(qp, s) / denom;
    const double u = cross(qp, r) / denom;
    if (t < -kParamEpsilon || t > 1 + kParamEpsilon || u < -kParamEpsilon || u > 1 + kParamEpsilon)
        return;
    if (strictly_inside(t))
        sa.push_back({ia, t});
    if (strictly_inside(u))
        sb.push_back({ib, u});
}

// Cuts every edge at its sorted split parameters (parameters within 1e-6 of the
// previous kept one count once) and drops pieces shorter than 1e-5.
std::vector<Piece> cut_edges(std::span<const Edge> edges, std::vector<Split>& splits) {
    std::sort(splits.begin(), splits.end(),
              [](const Split& x, const Split& y) { return x.edge != y.edge ? x.edge < y.edge : x.t < y.t; });
    std::vector<Piece> pieces;
    pieces.reserve(edges.size() + splits.size());
    std::size_t k = 0;
    for (std::uint32_t e = 0; e < edges.size(); ++e) {
        const Edge& edge = edges[e];
        const Point r = edge.q - edge.p;
        Point from = edge.p;
        double last_t = 0;
        auto emit = [&](Point to) {
            if (distance(from, to) >= kMinPieceLength) {
                pieces.push_back({from, to});
                from = to;
            }
        };
        for (; k < splits.size() && splits[k].edge == e; ++k) {
            const double t = splits[k].t;
            if (t - last_t <= kParamEpsilon)
                continue;
            last_t = t;
            emit(edge.p + r * t);
        }
        emit(edge.q);
    }
    return pieces;
}

// Every pair of edges of A and B together (A's own pairs, B's own pairs and the
// pairs between them) through one grid. A's edges come first, so a pair across
// the operands always reaches the exact test with A's edge first. Returns false
// once more than `max_splits` crossings were found.
bool split_all(std::span<const Edge> a, std::span<const Edge> b, std::vector<Split>& sa,
               std::vector<Split>& sb, std::size_t& self_splits_a, std::size_t& self_splits_b,
               std::size_t max_splits) {
    std::vector<Edge> all(a.begin(), a.end());
    all.insert(all.end(), b.begin(), b.end());
    if (all.empty())
        return true;
    const auto na = static_cast<std::uint32_t>(a.size());
    const EdgeGrid grid(all, box_of(all, {}));
    std::vector<std::uint32_t> stamp(all.size(), std::numeric_limits<std::uint32_t>::max());
    for (std::uint32_t i = 0; i < all.size(); ++i) {
        if (sa.size() + sb.size() > max_splits)
            return false;
        grid.query_edge(i, stamp, i, [&](std::uint32_t j) {
            if (j <= i)
                return;
            if (j < na) {
                const std::size_t before = sa.size();
                intersect_pair(all[i], all[j], i, j, sa, sa);
                self_splits_a += sa.size() - before;
            } else if (i >= na) {
                const std::size_t before = sb.size();
                intersect_pair(all[i], all[j], i - na, j - na, sb, sb);
                self_splits_b += sb.size() - before;
            } else {
                intersect_pair(all[i], all[j], i, j - na, sa, sb);
            }
        });
    }
    return sa.size() + sb.size() <= max_splits;
}

// A's own crossings; false once there are more than `max_splits`.
bool split_self(std::span<const Edge> a, std::vector<Split>& sa, std::size_t max_splits) {
    if (a.empty())
        return true;
    const EdgeGrid grid(a, box_of(a, {}));
    std::vector<std::uint32_t> stamp(a.size(), std::numeric_limits<std::uint32_t>::max());
    for (std::uint32_t i = 0; i < a.size(); ++i) {
        if (sa.size() > max_splits)
            return false;
        grid.query_edge(i, stamp, i, [&](std::uint32_t j) {
            if (j > i)
                intersect_pair(a[i], a[j], i, j, sa, sa);
        });
    }
    return sa.size() <= max_splits;
}

// Pieces ordered by start x (ties by index), for "is there a piece from here to
// there" lookups; the start x values sit in their own array in that order so the
// search and the scan read contiguous memory.
class PieceIndex {
  public:
    explicit PieceIndex(std::span<const Piece> pieces) : pieces_(pieces) {
        std::vector<std::pair<double, std::uint32_t>> keyed(pieces.size());
        for (std::uint32_t i = 0; i < keyed.size(); ++i)
            keyed[i] = {pieces[i].start.x, i};
        std::sort(keyed.begin(), keyed.end());
        xs_.resize(keyed.size());
        order_.resize(keyed.size());
        for (std::size_t k = 0; k < keyed.size(); ++k) {
            xs_[k] = keyed[k].first;
            order_[k] = keyed[k].second;
        }
        // Buckets of equal width over the x range: first_[b] is the first sorted
        // position whose bucket is b or later, so a search starts there instead
        // of bisecting the whole array.
        if (xs_.empty())
            return;
        lo_ = xs_.front();
        buckets_ = xs_.size();
        const double span = xs_.back() - lo_;
        scale_ = span > 0 ? static_cast<double>(buckets_) / span : 0;
        first_.assign(buckets_ + 1, static_cast<std::uint32_t>(xs_.size()));
        for (std::size_t k = xs_.size(); k-- > 0;)
            first_[bucket(xs_[k])] = static_cast<std::uint32_t>(k);
        for (std::size_t b = buckets_; b-- > 0;)
            first_[b] = std::min(first_[b], first_[b + 1]);
    }

    // Calls visit(index) for pieces starting within kPointMatch of p until it returns true.
    template <typename Visit> bool any_starting_near(Point p, Visit&& visit) const {
        const std::size_t n = xs_.size();
        if (n == 0)
            return false;
        // The first position with x >= target, as a lower bound would find it:
        // every such position lies in the target's bucket or a later one.
        const double target = p.x - kPointMatch;
        std::size_t k = first_[bucket(target)];
        while (k < n && xs_[k] < target)
            ++k;
        for (; k < n && xs_[k] <= p.x + kPointMatch; ++k) {
            const std::uint32_t i = order_[k];
            if (distance(pieces_[i].start, p) <= kPointMatch && visit(i))
                return true;
        }
        return false;
    }

    bool contains(Point start, Point end) const {
        return any_starting_near(
            start, [&](std::uint32_t i) { return distance(pieces_[i].end, end) <= kPointMatch; });
    }

  private:
    // Monotonic in x, so positions in sorted order have non-decreasing buckets.
    std::size_t bucket(double x) const { return clamped_floor((x - lo_) * scale_, buckets_); }

    std::span<const Piece> pieces_;
    std::vector<double> xs_;
    std::vector<std::uint32_t> order_;
    double lo_ = 0;
    double scale_ = 0;
    std::size_t buckets_ = 1;
    std::vector<std::uint32_t> first_;
};

// Horizontal bands over edges, so a ray only meets the edges of its own band.
class BandIndex {
  public:
    // axis 0: rays run along +x and bands split y; axis 1: the roles swap.
    BandIndex(std::span<const Piece> segments, int axis) : segments_(segments), axis_(axis) {
        if (segments.empty())
            return;
        lo_ = hi_ = v(segments[0].start);
        for (const Piece& s : segments) {
            lo_ = std::min({lo_, v(s.start), v(s.end)});
            hi_ = std::max({hi_, v(s.start), v(s.end)});
        }
        bands_ = std::clamp<std::size_t>(segments.size() / 4, 1, 4096);
        size_ = std::max(hi_ - lo_, 1e-12) / static_cast<double>(bands_);
        start_.assign(bands_ + 1, 0);
        // Each segment's band range is worked out once for both passes.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
        ranges.reserve(segments.size());
        for (const Piece& s : segments) {
            const auto first = static_cast<std::uint32_t>(band(std::min(v(s.start), v(s.end))));
            const auto last = static_cast<std::uint32_t>(band(std::max(v(s.start), v(s.end))));
            ranges.emplace_back(first, last);
            for (std::size_t b = first; b <= last; ++b)
                ++start_[b + 1];
        }
        for (std::size_t b = 0; b < bands_; ++b)
            start_[b + 1] += start_[b];
        items_.resize(start_.back());
        std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
        for (std::uint32_t i = 0; i < segments.size(); ++i)
            for (std::size_t b = ranges[i].first; b <= ranges[i].second; ++b)
                items_[fill[b]++] = i;
    }

    // Even-odd: whether a ray from p along the axis crosses the segments an odd
    // number of times. The axis is settled once, outside the loop over the band.
    bool inside_even_odd(Point p) const { return axis_ == 0 ? crosses_odd<0>(p) : crosses_odd<1>(p); }

    // Signed crossings of the ray from p, leaving out the segments `skip` names.
    template <typename Skip> int winding(Point p, Skip&& skip) const {
        int w = 0;
        for_band(p, [&](std::uint32_t i, const Piece& s) {
            if (skip(i))
                return;
            const bool a = v(s.start) <= v(p);
            const bool b = v(s.end) <= v(p);
            if (a == b)
                return;
            const double cross_u =
                (u(s.end) - u(s.start)) * (v(p) - v(s.start)) / (v(s.end) - v(s.start)) + u(s.start);
            if (cross_u > u(p))
                w += v(s.end) > v(s.start) ? 1 : -1;
        });
        return w;
    }

    double u(Point p) const { return axis_ == 0 ? p.x : p.y; }
    double v(Point p) const { return axis_ == 0 ? p.y : p.x; }

  private:
    template <int Axis> bool crosses_odd(Point p) const {
        constexpr auto u = [](Point q) { return Axis == 0 ? q.x : q.y; };
        constexpr auto v = [](Point q) { return Axis == 0 ? q.y : q.x; };
        bool inside = false;
        for_band(p, [&](std::uint32_t, const Piece& s) {
            if ((v(s.start) > v(p)) != (v(s.end) > v(p)) &&
                u(p) < (u(s.end) - u(s.start)) * (v(p) - v(s.start)) / (v(s.end) - v(s.start)) + u(s.start))
                inside = !inside;
        });
        return inside;
    }

    template <typename Visit> void for_band(Point p, Visit&& visit) const {
        if (segments_.empty() || v(p) < lo_ || v(p) > hi_)
            return;
        const std::size_t b = band(v(p));
        for (std::size_t k = start_[b]; k < start_[b + 1]; ++k)
            visit(items_[k], segments_[items_[k]]);
    }

    std::size_t band(double value) const { return clamped_floor((value - lo_) / size_, bands_); }

    std::span<const Piece> segments_;
    int axis_;
    double lo_ = 0;
    double hi_ = 0;
    double size_ = 1;
    std::size_t bands_ = 1;
    std::vector<std::size_t> start_;
    std::vector<std::uint32_t> items_;
};

Point midpoint(const Piece& p) {
    return (p.start + p.end) * 0.5;
}

struct Key {
    double x;
    double y;
    friend bool operator<(const Key& a, const Key& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }
    friend bool operator==(const Key& a, const Key& b) = default;
};

Key key_of(Point p) {
    return {round_to_decimals(p.x, 5), round_to_decimals(p.y, 5)};
}

// Chains pieces into rings by their start points; see polygon_boolean.
Outline chain_rings(std::span<const Piece> pieces) {
    const std::size_t n = pieces.size();
    std::vector<std::pair<Key, std::uint32_t>> by_key(n);
    for (std::uint32_t i = 0; i < n; ++i)
        by_key[i] = {key_of(pieces[i].start), i};
    std::sort(by_key.begin(), by_key.end());
    // The distance fallback is rare; its index is built the first time it is needed.
    std::optional<PieceIndex> near;
    std::vector<char> used(n, 0);

    auto next_after = [&](Point end, Key k) -> std::optional<std::uint32_t> {
        auto it = std::lower_bound(by_key.begin(), by_key.end(), std::pair<Key, std::uint32_t>{k, 0});
        bool indexed = false;
        for (; it != by_key.end() && it->first == k; ++it) {
            indexed = true;
            if (!used[it->second])
                return it->second;
        }
        (void)indexed;
        std::optional<std::uint32_t> best;
        if (!near)
            near.emplace(pieces);
        near->any_starting_near(end, [&](std::uint32_t i) {
            if (!used[i] && (!best || i < *best))
                best = i;
            return false;
        });
        return best;
    };

    Outline rings;
    Contour ring;
    const std::size_t limit = 2 * n;
    for (std::uint32_t first = 0; first < n; ++first) {
        if (used[first])
            continue;
        used[first] = 1;
        ring.clear();
        ring.push_back(pieces[first].start);
        const Point origin = pieces[first].start;
        const Key origin_key = key_of(origin);
        Point end = pieces[first].end;
        for (std::size_t walked = 1; walked < limit; ++walked) {
            const Key end_key = key_of(end);
            if (end_key == origin_key || distance(end, origin) <= kPointMatch)
                break;
            const auto next = next_after(end, end_key);
            if (!next)
                break;
            used[*next] = 1;
            ring.push_back(pieces[*next].start);
            end = pieces[*next].end;
        }
        if (ring.size() >= 3 && std::abs(signed_area(ring)) > kMinRingArea)
            rings.push_back(ring);
    }
    return rings;
}

// Pieces that lie on one another (either way round), found through the index;
// `group[i]` is the lowest index of piece i's group and `net[i]` the group's
// count of pieces running as the lowest one does minus those running against it.
struct Coincident {
    std::vector<std::uint32_t> group;
    std::vector<int> size;
    std::vector<int> net;
};

// `index` is a PieceIndex over `pieces`.
Coincident coincident_groups(std::span<const Piece> pieces, const PieceIndex& index) {
    const std::uint32_t n = static_cast<std::uint32_t>(pieces.size());
    Coincident c{std::vector<std::uint32_t>(n), std::vector<int>(n, 0), std::vector<int>(n, 0)};
    for (std::uint32_t i = 0; i < n; ++i)
        c.group[i] = i;
    for (std::uint32_t i = 0; i < n; ++i) {
        const Piece& p = pieces[i];
        // A piece within the match distance of its own reverse would join its
        // neighbours' groups; such slivers stand alone.
        if (distance(p.start, p.end) <= 2 * kPointMatch)
            continue;
        std::uint32_t lowest = i;
        auto match = [&](Point from, Point to) {
            index.any_starting_near(from, [&](std::uint32_t j) {
                if (distance(pieces[j].end, to) <= kPointMatch &&
                    distance(pieces[j].start, pieces[j].end) > 2 * kPointMatch)
                    lowest = std::min(lowest, j);
                return false;
            });
        };
        match(p.start, p.end);
        match(p.end, p.start);
        c.group[i] = lowest;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t g = c.group[i];
        ++c.size[g];
        const bool same = distance(pieces[i].start, pieces[g].start) <= kPointMatch;
        c.net[g] += same ? 1 : -1;
    }
    return c;
}

// Winding numbers just either side of a piece, its coincident pieces left out of
// the count and added as `net` crossings: the ray runs along the axis the piece
// varies least in, so it crosses the piece; `before` is the side the ray leaves
// from (it meets the piece ahead), `toward_before` the page direction to it.
struct Sides {
    int before;
    int after;
    Point toward_before;
};

Sides sides_of(std::span<const Piece> pieces, std::uint32_t i, const Coincident& c, const BandIndex& along_x,
               const BandIndex& along_y) {
    const Piece& p = pieces[i];
    const Point d = p.end - p.start;
    const bool use_y = std::abs(d.x) >= std::abs(d.y);
    const BandIndex& rays = use_y ? along_y : along_x;
    const std::uint32_t g = c.group[i];
    const int w0 = rays.winding(midpoint(p), [&](std::uint32_t j) { return c.group[j] == g; });
    const int s = (rays.v(p.end) > rays.v(p.start) ? 1 : -1) * c.net[g];
    return {w0 + s, w0, use_y ? Point{0, -1} : Point{-1, 0}};
}

// One representative per group of coincident pieces, turned so that the covered
// region (by `covered(winding)`) lies on its right, the clockwise side on the
// y-down page, which is what chaining needs; pieces with the region on both or
// neither side are dropped.
template <typename Covered>
std::vector<Piece> boundary_pieces(std::span<const Piece> pieces, Covered&& covered) {
    const BandIndex along_x(pieces, 0);
    const BandIndex along_y(pieces, 1);
    const Coincident c = coincident_groups(pieces, PieceIndex(pieces));
    std::vector<Piece> out;
    out.reserve(pieces.size());
    for (std::uint32_t i = 0; i < pieces.size(); ++i) {
        if (c.group[i] != i)
            continue;
        const Piece& p = pieces[i];
        const Sides sides = sides_of(pieces, i, c, along_x, along_y);
        const bool before_inside = covered(sides.before);
        if (before_inside == covered(sides.after))
            continue;
        const Point inside_dir = before_inside ? sides.toward_before : sides.toward_before * -1;
        if (cross(p.end - p.start, inside_dir) > 0)
            out.push_back(p);
        else
            out.push_back({p.end, p.start});
    }
    return out;
}

// An operand's boundary with its even-odd interior on the right. Contours arrive
// all turned to positive area, holes included, and one operand's contours may
// overlap; for a simple outline without holes this changes nothing.
std::vector<Piece> oriented_by_interior(std::span<const Piece> pieces) {
    return boundary_pieces(pieces, [](int w) { return (w & 1) != 0; });
}

// An operand's boundary pieces and the index over them. The index refers to the
// vector's buffer, which moving the vector (never copying it) keeps in place.
struct Boundary {
    std::vector<Piece> pieces;
    PieceIndex index;

    explicit Boundary(std::vector<Piece> p) : pieces(std::move(p)), index(pieces) {}
    Boundary(std::vector<Piece>&& p, PieceIndex&& i) : pieces(std::move(p)), index(std::move(i)) {}
    Boundary(const Boundary&) = delete;
    Boundary& operator=(const Boundary&) = delete;
};

// A single contour that does not cross itself has its interior on one side
// throughout: only its direction may need turning, and pieces that lie on one
// another (an edge traced out and back, or the two sides of a sliver narrower
// than the match distance) count by their net direction: a group whose pieces
// cancel is dropped, and the others run the way most of their pieces run.
// Anything else goes through the full per-piece test. When nothing is turned or
// dropped the index built to find coincident pieces serves the result.
Boundary operand_boundary(const Outline& outline, std::vector<Piece> pieces, std::size_t self_splits) {
    if (outline.size() != 1 || self_splits != 0)
        return Boundary(oriented_by_interior(pieces));
    PieceIndex index(pieces);
    const Coincident c = coincident_groups(pieces, index);
    const bool turn = signed_area(outline[0]) < 0;
    std::vector<Piece> out;
    out.reserve(pieces.size());
    bool reordered = false;
    for (std::uint32_t i = 0; i < pieces.size(); ++i) {
        if (c.group[i] != i || c.net[i] == 0)
            continue;
        const bool backwards = (c.net[i] < 0) != turn;
        out.push_back(backwards ? Piece{pieces[i].end, pieces[i].start} : pieces[i]);
        reordered = reordered || backwards;
    }
    if (!reordered && out.size() == pieces.size())
        return Boundary(std::move(pieces), std::move(index));
    return Boundary(std::move(out));
}

// The classified pieces of X op Y chained into rings; X's pieces come first.
Outline classify_and_chain(std::span<const Piece> px, const BandIndex& rays_x, std::span<const Piece> py,
                           const PieceIndex& index_y, const BandIndex& rays_y, const PieceIndex& index_x,
                           BooleanOperation op) {
    auto inside = [](const BandIndex& rays, const Piece& p) {
        const Point m = midpoint(p);
        return rays.inside_even_odd({m.x, m.y + 1e-9});
    };
    std::vector<Piece> kept;
    kept.reserve(px.size() + py.size());
    for (const Piece& p : px) {
        bool keep;
        if (index_y.contains(p.start, p.end))
            keep = op == BooleanOperation::union_ || op == BooleanOperation::intersect;
        else if (index_y.contains(p.end, p.start))
            keep = op == BooleanOperation::subtract;
        else
            keep = inside(rays_y, p) == (op == BooleanOperation::intersect);
        if (keep)
            kept.push_back(p);
    }
    for (const Piece& p : py) {
        if (index_x.contains(p.start, p.end) || index_x.contains(p.end, p.start))
            continue;
        const bool in = inside(rays_x, p);
        if (op == BooleanOperation::union_ && !in)
            kept.push_back(p);
        else if (op == BooleanOperation::intersect && in)
            kept.push_back(p);
        else if (op == BooleanOperation::subtract && in)
            kept.push_back({p.end, p.start});
    }
    return chain_rings(kept);
}

// "exclude" is A - B followed by B - A; both halves share one splitting.
std::optional<Outline> boolean_core(const Outline& a, const Outline& b, BooleanOperation op,
                                    std::size_t max_splits) {
    const std::vector<Edge> ea = edges_of(a);
    const std::vector<Edge> eb = edges_of(b);
    std::vector<Split> sa, sb;
    // An operand's own crossings (overlapping sub-paths) are nodes of the result
    // too; a simple operand adds no splits of its own.
    std::size_t self_a = 0, self_b = 0;
    if (!split_all(ea, eb, sa, sb, self_a, self_b, max_splits))
        return std::nullopt;
    const Boundary boundary_a = operand_boundary(a, cut_edges(ea, sa), self_a);
    const Boundary boundary_b = operand_boundary(b, cut_edges(eb, sb), self_b);
    const std::vector<Piece>& pa = boundary_a.pieces;
    const std::vector<Piece>& pb = boundary_b.pieces;
    const PieceIndex& index_a = boundary_a.index;
    const PieceIndex& index_b = boundary_b.index;
    // Inside tests read the resolved boundaries: an edge traced out and back
    // would count as two more crossings of the raw edges.
    const BandIndex rays_a(pa, 0);
    const BandIndex rays_b(pb, 0);
    if (op != BooleanOperation::exclude)
        return classify_and_chain(pa, rays_a, pb, index_b, rays_b, index_a, op);
    Outline out = classify_and_chain(pa, rays_a, pb, index_b, rays_b, index_a, BooleanOperation::subtract);
    Outline second = classify_and_chain(pb, rays_b, pa, index_a, rays_a, index_b, BooleanOperation::subtract);
    out.insert(out.end(), std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()));
    return out;
}

// The centre of the outlines' common box. The tolerances above are absolute
// (a point match of 1e-4, pieces of 1e-5), which coordinates near 1e11 cannot
// resolve (their spacing is about 1e-5); working about this centre keeps them
// meaningful wherever the shapes lie.
Point centre_of(const Outline& a, const Outline& b) {
    std::optional<Box> box;
    for (const Outline* o : {&a, &b})
        for (const Contour& c : *o)
            for (Point p : c) {
                if (box)
                    box->include(p);
                else
                    box = Box::around(p);
            }
    if (!box)
        return {0, 0};
    const Point centre{(box->min_x + box->max_x) / 2, (box->min_y + box->max_y) / 2};
    // Near the origin the shift would only move the last bits of the answer.
    return std::max(std::abs(centre.x), std::abs(centre.y)) > kFarFromOrigin ? centre : Point{0, 0};
}

Outline moved(Outline o, Point by) {
    if (by.x == 0 && by.y == 0)
        return o;
    for (Contour& c : o)
        for (Point& p : c)
            p = p + by;
    return o;
}

} // namespace

std::optional<BooleanOperation> parse_boolean_operation(std::string_view name) {
    if (name == "union")
        return BooleanOperation::union_;
    if (name == "subtract")
        return BooleanOperation::subtract;
    if (name == "intersect")
        return BooleanOperation::intersect;
    if (name == "exclude")
        return BooleanOperation::exclude;
    return std::nullopt;
}

std::optional<Outline> polygon_boolean_bounded(const Outline& a, const Outline& b, BooleanOperation op,
                                               std::size_t max_crossings) {
    if (a.empty() && b.empty())
        return Outline{};
    if (a.empty())
        return (op == BooleanOperation::union_ || op == BooleanOperation::exclude) ? b : Outline{};
    if (b.empty())
        return op == BooleanOperation::intersect ? Outline{} : a;
    const Point centre = centre_of(a, b);
    const Point back{-centre.x, -centre.y};
    std::optional<Outline> result = boolean_core(moved(a, back), moved(b, back), op, max_crossings);
    if (result)
        *result = moved(std::move(*result), centre);
    return result;
}

Outline polygon_boolean(const Outline& a, const Outline& b, BooleanOperation op) {
    return *polygon_boolean_bounded(a, b, op, std::numeric_limits<std::size_t>::max());
}

std::optional<Outline> union_nonzero(const Outline& outline, std::size_t max_crossings) {
    const Point centre = centre_of(outline, {});
    const std::vector<Edge> edges = edges_of(moved(outline, {-centre.x, -centre.y}));
    std::vector<Split> splits;
    if (!split_self(edges, splits, max_crossings))
        return std::nullopt;
    return moved(chain_rings(boundary_pieces(cut_edges(edges, splits), [](int w) { return w != 0; })),
                 centre);
}

} // namespace qel::geometry
