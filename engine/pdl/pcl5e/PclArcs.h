#pragma once
#include "engine/foundation/GPoint.h"

#include <array>
#include <cstdint>

// Integer arc geometry of the PCL 5e generator's vector graphics. Angles are
// in tenths of a degree, measured counter-clockwise on the page from the +x
// axis; sines and cosines are scaled so that 1.0 is 32768.

// sin(i degrees) × 65536 truncated for i = 0 to 89, nine entries one
// higher; entry 90 is 0 and stands for 65536.
const std::array<uint16_t, 91>& PclSineTable();
// atan(i / 100) in hundredths of a degree, truncated, for i = 0 to 100.
const std::array<int16_t, 101>& PclArcTangentTable();

int32_t PclSine(int32_t angle);
int32_t PclCosine(int32_t angle);
// The angle, 0 to 3599, of a vector in device coordinates (y down).
int32_t PclAngleOf(int32_t dx, int32_t dy);

struct PclArcSplit {
    int32_t segments = 0;  // at most four, each at most 90 degrees
    int32_t angle = 0;     // of one segment
    int32_t factor = 0;    // 5000 × (4/3) tan(angle / 4), the control point distance
};
// The clockwise run from `from` down to `to` (a full turn when `from` is
// `to` + 3600) in Bezier segments.
PclArcSplit PclSplitArc(int32_t from, int32_t to);
// The start point and three points per segment of that run on the ellipse
// of centre (cx, cy) and radii (rx, ry), into `points` (room for 13);
// answers the count, 3 n + 1.
uint32_t PclArcBeziers(int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t from, int32_t to, GPoint* points);
