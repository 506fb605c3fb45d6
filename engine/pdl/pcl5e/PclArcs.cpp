/*
 * Computes sines, vector angles and Bezier arcs in integer arithmetic throughout. PclSine and
 * PclAngleOf fold their input into the range of a constant table and interpolate between its
 * entries; PclCosine is the sine a quarter turn on. PclArcBeziers takes the segment count, step
 * angle and control distance from PclSplitArc, then walks clockwise through the segments. No state
 * is kept between calls.
 */
#include "engine/pdl/pcl5e/PclArcs.h"

#include <cstdlib>

namespace {

constexpr std::array<uint16_t, 91> kPclSine = {0, 1143, 2287, 3429, 4571, 5711, 6850, 7986, 9120, 10252, 11380, 12504,
    13625, 14742, 15854, 16961, 18064, 19160, 20251, 21336, 22414, 23486, 24550, 25606, 26655, 27696, 28729, 29752,
    30767, 31772, 32768, 33753, 34728, 35693, 36647, 37589, 38521, 39440, 40348, 41243, 42125, 42995, 43852, 44695,
    45525, 46341, 47142, 47930, 48702, 49460, 50203, 50931, 51643, 52339, 53019, 53684, 54331, 54963, 55577, 56175,
    56755, 57319, 57864, 58393, 58903, 59395, 59870, 60326, 60764, 61183, 61583, 61965, 62328, 62672, 62997, 63303,
    63589, 63856, 64103, 64332, 64540, 64729, 64898, 65047, 65177, 65286, 65376, 65446, 65496, 65526, 0};

constexpr std::array<int16_t, 101> kPclArcTangent = {0, 57, 114, 171, 229, 286, 343, 400, 457, 514, 571, 627, 684, 740,
    796, 853, 909, 964, 1020, 1075, 1130, 1185, 1240, 1295, 1349, 1403, 1457, 1510, 1564, 1617, 1669, 1722, 1774, 1826,
    1877, 1929, 1979, 2030, 2080, 2130, 2180, 2229, 2278, 2326, 2374, 2422, 2470, 2517, 2564, 2610, 2656, 2702, 2747,
    2792, 2836, 2881, 2924, 2968, 3011, 3054, 3096, 3138, 3179, 3221, 3261, 3302, 3342, 3382, 3421, 3460, 3499, 3537,
    3575, 3612, 3650, 3686, 3723, 3759, 3795, 3830, 3865, 3900, 3935, 3969, 4003, 4036, 4069, 4102, 4134, 4166, 4198,
    4230, 4261, 4292, 4322, 4353, 4383, 4412, 4442, 4471, 4500};

constexpr int32_t kFullTurn = 3600;
constexpr int32_t kQuarterTurn = 900;
constexpr int32_t kSineOne = 65536;
// The divisor that takes a sine of scale 32768 to a coordinate.
constexpr int32_t kCoordinateScale = 32767;
constexpr int32_t kFactorScale = 5000;

// 65536 does not fit the table's 16-bit entries, so index 90 has to be answered here rather than
// read.
int32_t tableSine(int32_t index) { return index >= 90 ? kSineOne : kPclSine[static_cast<size_t>(index)]; }

}  // namespace

const std::array<uint16_t, 91>& PclSineTable() { return kPclSine; }

const std::array<int16_t, 101>& PclArcTangentTable() { return kPclArcTangent; }

int32_t PclSine(int32_t angle)
{
    // The remainder keeps the sign of the angle, so -900 becomes 2700 only after the correction
    // below.
    int32_t a = angle % kFullTurn;
    if (a < 0) a += kFullTurn;
    const int32_t quadrant = a / kQuarterTurn;
    switch (quadrant) {
    case 1:
        a = 1800 - a;
        break;
    case 2:
        a -= 1800;
        break;
    case 3:
        a = kFullTurn - a;
        break;
    default:
        break;
    }
    const int32_t t0 = tableSine(a / 10);
    const int32_t t1 = a / 10 + 1 >= 90 ? kSineOne : tableSine(a / 10 + 1);
    // With the angle folded to 0 to 900, 305 takes entries 32768 and 33753, adds 5 * 985 / 10 =
    // 492 and halves 33260 to 16630.
    const int32_t value = (t0 + (a % 10) * (t1 - t0) / 10) / 2;
    return quadrant >= 2 ? -value : value;
}

int32_t PclCosine(int32_t angle) { return PclSine(angle + kQuarterTurn); }

int32_t PclAngleOf(int32_t dx, int32_t dy)
{
    const int32_t up = -dy;
    if (up == 0) return dx < 0 ? 1800 : 0;
    if (dx == 0) return up > 0 ? 900 : 2700;
    const int32_t ax = std::abs(dx);
    const int32_t ay = std::abs(up);
    const int32_t ratio = (ax < ay ? ax : ay) * 1000 / (ax < ay ? ay : ax);
    const int32_t i = (ratio + 5) / 10;
    // The ratio is rounded to the nearest entry, with r from -5 to 4: 123 gives entry 12 and r 3.
    // Ratio 1000 gives entry 100 with r 0, and entry 0 comes with r of 0 or more, so neither
    // neighbour read leaves the table.
    const int32_t r = (ratio + 5) % 10 - 5;
    int32_t value = kPclArcTangent[static_cast<size_t>(i)];
    if (r > 0)
        value += r * (kPclArcTangent[static_cast<size_t>(i) + 1] - value) / 10;
    else if (r < 0)
        value += r * (value - kPclArcTangent[static_cast<size_t>(i) - 1]) / 10;
    value /= 10;
    // The table covers 45 degrees; a steeper vector uses the complement, so (1, -2) gives 900 -
    // 265 = 635.
    if (ay > ax) value = kQuarterTurn - value;
    int32_t angle = value;
    if (dx < 0 && up > 0)
        angle = 1800 - value;
    else if (dx < 0)
        angle = 1800 + value;
    else if (up < 0)
        angle = kFullTurn - value;
    // A vector just below the +x axis can round to 3600, which must come back as 0.
    return angle % kFullTurn;
}

PclArcSplit PclSplitArc(int32_t from, int32_t to)
{
    PclArcSplit split;
    int32_t sweep = static_cast<int16_t>(from - to);
    if (sweep < 0) sweep += kFullTurn;
    // Rounds up to quarter turns: a sweep of 901 makes two segments of 450. A sweep of 0 makes
    // none, and the angle of 1 then yields factor 0.
    split.segments = (sweep + 899) / kQuarterTurn;
    split.angle = split.segments != 0 ? sweep / split.segments : 1;
    // A quarter turn gives 12539 * 20000 / 30272 / 3 = 2761, or 0.5522 of the radius.
    split.factor = PclSine(split.angle / 4) * 20000 / PclCosine(split.angle / 4) / 3;
    return split;
}

uint32_t PclArcBeziers(int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t from, int32_t to, GPoint* points)
{
    const PclArcSplit split = PclSplitArc(from, to);
    const auto onEllipse = [&](int32_t theta) {
        return GPoint(static_cast<int16_t>(cx + rx * PclCosine(theta) / kCoordinateScale),
            static_cast<int16_t>(cy - ry * PclSine(theta) / kCoordinateScale));
    };
    const int32_t reachX = rx * split.factor / kFactorScale;
    const int32_t reachY = ry * split.factor / kFactorScale;
    int32_t theta = from;
    uint32_t count = 0;
    points[count++] = onEllipse(theta);
    for (int32_t s = 0; s < split.segments; ++s) {
        const GPoint& previous = points[count - 1];
        // Going clockwise with y down, the tangent at theta is (sin, cos); the first control point
        // lies ahead of the start, the second behind the end.
        points[count++] = GPoint(static_cast<int16_t>(previous.x() + PclSine(theta) * reachX / kCoordinateScale),
            static_cast<int16_t>(previous.y() + PclCosine(theta) * reachY / kCoordinateScale));
        theta -= split.angle;
        if (theta < 0) theta += kFullTurn;
        const GPoint end = onEllipse(theta);
        points[count++] = GPoint(static_cast<int16_t>(end.x() - reachX * PclSine(theta) / kCoordinateScale),
            static_cast<int16_t>(end.y() - reachY * PclCosine(theta) / kCoordinateScale));
        points[count++] = end;
    }
    return count;
}
