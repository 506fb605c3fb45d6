#pragma once
#include "engine/attributes/GAttributeCompositeIterator.h"
#include "engine/foundation/GPoint.h"

#include <cstdint>

class GMediaPool;

// Walks the media of a pool that have one rotation and resolution and a
// paper size within bounds (signed 16-bit comparisons, bounds included).
class GMediaPoolIterator : public GAttributeCompositeIterator {
public:
    GMediaPoolIterator(GMediaPool* pool, GCountedPtrVector* media, int32_t rotation, uint16_t xResolution,
        uint16_t yResolution, GPoint minimumSize, GPoint maximumSize);
    GMediaPoolIterator(const GMediaPoolIterator& other) = default;

    // Advances to the next matching medium; at the end the position goes
    // back before the first and the answer is false.
    bool operator++() override;

private:
    bool matches(const MPersistentObject* object) const;

    uint16_t m_xResolution;
    uint16_t m_yResolution;
    int32_t m_rotation;
    GPoint m_minimumSize;
    GPoint m_maximumSize;
};
