#pragma once
#include "engine/foundation/GPoint.h"

#include <cstdint>

// The points of a figure, and what callers hand a figure's constructor: an
// array of points, the first one in use and how many are in use from there.
// The list either borrows the array (its owner keeps it alive) or owns it and
// frees it when it goes. Taking points off the front moves the first point
// forward instead of copying.
class GPointList {
public:
    GPointList() = default;
    // Borrows `count` points from `points`.
    GPointList(GPoint* points, uint32_t count) : m_storage(points), m_first(points), m_count(count) { }
    ~GPointList();
    GPointList(const GPointList&) = delete;
    GPointList& operator=(const GPointList&) = delete;

    // Copies the points into an array of the list's own unless it owns its
    // array already or is empty. 0 when the copy could not be allocated (the
    // list keeps borrowing), 1 otherwise.
    [[nodiscard]] int makeOwned();
    // Frees an owned array, then shares `other`'s points when it borrows and
    // copies them when it owns (shares them when the copy cannot be made).
    void takePointsOf(const GPointList& other);
    // Frees an owned array and takes `points`, `count` of them, as its own.
    void adopt(GPoint* points, uint32_t count);
    // Frees an owned array and holds no points.
    void clear();
    // Drops the first point; nothing when there is none.
    void dropFirst();

    int32_t owned() const { return m_owned; }
    const GPoint* storage() const { return m_storage; }
    const GPoint* first() const { return m_first; }
    uint32_t count() const { return m_count; }
    // Point n counted from first; the caller keeps n below count.
    const GPoint& operator[](uint32_t n) const { return m_first[n]; }

private:
    int32_t m_owned = 0;
    GPoint* m_storage = nullptr;
    GPoint* m_first = nullptr;
    uint32_t m_count = 0;
};
