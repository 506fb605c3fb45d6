// The outline a geometric line covers: each segment of a path's flattened
// figures becomes a rectangle of the line's width, each corner between two
// segments a join and each end of an open figure a cap, as the line's
// attributes ask; a styled line is first cut into its dashes. Every polygon
// turns the same way round, so that filling them all with the winding rule
// paints their union.
#include "platform/gdi/EngineObjects.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace kv::gdi {

namespace {

struct Vec {
    double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double length(Vec a) { return std::hypot(a.x, a.y); }

constexpr double kFixLimit = double((1 << 27) - 1) * 16;
constexpr int kRoundSides = 24;
// More dashes than a page could show make the outline refused.
constexpr size_t kMaxDashes = size_t(1) << 20;

class Outline {
public:
    explicit Outline(double half) : m_half(half) { }

    // A polygon turned to a positive area; one without area adds nothing.
    void add(std::vector<Vec> polygon)
    {
        double area = 0;
        for (size_t i = 0; i < polygon.size(); ++i)
            area += cross(polygon[i], polygon[(i + 1) % polygon.size()]);
        if (std::fabs(area) < 1e-9) return;
        if (area < 0) std::reverse(polygon.begin(), polygon.end());
        std::vector<POINTFIX> figure;
        for (const Vec& p : polygon)
            figure.push_back({FIX(std::clamp(std::lround(p.x * 16), long(-kFixLimit), long(kFixLimit))),
                FIX(std::clamp(std::lround(p.y * 16), long(-kFixLimit), long(kFixLimit)))});
        m_figures.push_back(std::move(figure));
    }
    void disc(Vec centre)
    {
        std::vector<Vec> polygon;
        for (int i = 0; i < kRoundSides; ++i) {
            const double angle = 2 * std::numbers::pi * i / kRoundSides;
            polygon.push_back(centre + Vec {std::cos(angle), std::sin(angle)} * m_half);
        }
        add(std::move(polygon));
    }
    void segment(Vec a, Vec b)
    {
        const Vec along = b - a;
        const Vec normal = Vec {-along.y, along.x} * (m_half / length(along));
        add({a + normal, b + normal, b - normal, a - normal});
    }
    void join(Vec at, Vec in, Vec out, ULONG kind, double miterLimit)
    {
        const Vec n1 = Vec {-in.y, in.x} * (1 / length(in));
        const Vec n2 = Vec {-out.y, out.x} * (1 / length(out));
        const double turn = cross(in, out);
        if (std::fabs(turn) < 1e-12 * length(in) * length(out) && dot(in, out) > 0) return;  // straight on
        if (kind == JOIN_ROUND) return disc(at);
        const double side = turn > 0 ? -1 : 1;  // the outer side of the corner
        const Vec p1 = at + n1 * (side * m_half), p2 = at + n2 * (side * m_half);
        const Vec sum = n1 + n2;
        const double sumLength = length(sum);
        // The miter's length over the line's width is 2 / |n1 + n2|.
        if (kind == JOIN_MITER && sumLength > 1e-9 && 2 / sumLength <= miterLimit) {
            const Vec tip = at + sum * (side * m_half * 2 / (sumLength * sumLength));
            add({at, p1, tip, p2});
            return;
        }
        add({at, p1, p2});
    }
    void cap(Vec end, Vec outward, ULONG kind)
    {
        if (kind == ENDCAP_ROUND) return disc(end);
        if (kind != ENDCAP_SQUARE) return;
        const Vec unit = outward * (1 / length(outward));
        segment(end, end + unit * m_half);
    }
    std::vector<std::vector<POINTFIX>> take() { return std::move(m_figures); }

private:
    double m_half;
    std::vector<std::vector<POINTFIX>> m_figures;
};

// An open polyline's outline: segments, joins at its inner corners (and at
// its start when it closes) and caps at its ends.
void outlinePolyline(
    Outline& outline, const std::vector<Vec>& points, bool closed, const LINEATTRS& line, double miterLimit)
{
    if (points.size() == 1) {
        // A dot is drawn only by a cap that reaches past its point.
        if (line.iEndCap == ENDCAP_ROUND) outline.disc(points[0]);
        if (line.iEndCap == ENDCAP_SQUARE) {
            outline.segment(points[0] - Vec {1e-3, 0}, points[0] + Vec {1e-3, 0});
            outline.cap(points[0], {1, 0}, ENDCAP_SQUARE);
            outline.cap(points[0], {-1, 0}, ENDCAP_SQUARE);
        }
        return;
    }
    for (size_t i = 0; i + 1 < points.size(); ++i)
        outline.segment(points[i], points[i + 1]);
    for (size_t i = 1; i + 1 < points.size(); ++i)
        outline.join(points[i], points[i] - points[i - 1], points[i + 1] - points[i], line.iJoin, miterLimit);
    if (closed && points.size() > 2) {
        outline.join(points[0], points[0] - points[points.size() - 2], points[1] - points[0], line.iJoin, miterLimit);
        return;
    }
    outline.cap(points.front(), points.front() - points[1], line.iEndCap);
    outline.cap(points.back(), points.back() - points[points.size() - 2], line.iEndCap);
}

}  // namespace

std::optional<std::vector<std::vector<POINTFIX>>> widenedOutline(PATHOBJ* ppo, const LINEATTRS& line, double scale)
{
    Path* path = engineObject<Path>(ppo);
    if (!path || !(line.fl & LA_GEOMETRIC) || !std::isfinite(scale) || scale <= 0) return std::nullopt;
    const double width = std::clamp(double(line.elWidth.e) * scale, 1.0, double(1 << 20));
    const double miterLimit = std::clamp(double(line.eMiterLimit), 1.0, double(1 << 20));
    std::vector<double> dashes;
    double period = 0;
    for (ULONG i = 0; line.pstyle && i < line.cstyle; ++i) {
        dashes.push_back(std::max(0.5, double(line.pstyle[i].e) * scale));
        period += dashes.back();
    }
    Outline outline(width / 2);
    size_t pieces = 0;
    const auto figures = path->flattened();
    const auto closedFlags = path->closedFigures();
    if (!dashes.empty() && period > 0) {
        // The dashes are counted before any is made.
        double total = 0;
        for (const auto& figure : figures)
            for (size_t i = 1; i < figure.size(); ++i)
                total += std::hypot(double(figure[i].x - figure[i - 1].x), double(figure[i].y - figure[i - 1].y)) / 16;
        if (total / period * double(dashes.size()) > double(kMaxDashes)) return std::nullopt;
    }
    for (size_t f = 0; f < figures.size(); ++f) {
        std::vector<Vec> points;
        for (const POINTFIX& p : figures[f]) {
            const Vec v {p.x / 16.0, p.y / 16.0};
            if (points.empty() || length(v - points.back()) > 1e-9) points.push_back(v);
        }
        if (points.empty()) continue;
        const bool closed = f < closedFlags.size() && closedFlags[f];
        if (dashes.empty() || period <= 0) {
            outlinePolyline(outline, points, closed, line, miterLimit);
            continue;
        }
        // The dashes run on along the figure; each is drawn as an open line.
        size_t dash = 0;
        bool on = true;  // an odd count of entries swaps dash and gap on each round
        double left = dashes[0];
        std::vector<Vec> piece {points[0]};
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            Vec from = points[i];
            double remaining = length(points[i + 1] - from);
            const Vec unit = (points[i + 1] - from) * (1 / remaining);
            while (remaining >= left) {
                from = from + unit * left;
                remaining -= left;
                if (on) {
                    piece.push_back(from);
                    outlinePolyline(outline, piece, false, line, miterLimit);
                }
                if (++pieces > kMaxDashes) return std::nullopt;
                piece = {from};
                on = !on;
                dash = (dash + 1) % dashes.size();
                left = dashes[dash];
            }
            left -= remaining;
            piece.push_back(points[i + 1]);
        }
        if (on && piece.size() > 1) outlinePolyline(outline, piece, false, line, miterLimit);
    }
    return outline.take();
}

}  // namespace kv::gdi
