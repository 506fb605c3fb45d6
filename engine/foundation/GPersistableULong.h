/*
 * Binds the shared number template to uint32_t, so compareTo is an unsigned comparison and
 * 4294967295 orders after 0.
 */
#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GPersistableNumber.h"

#include <cstdint>

// A persistent unsigned 32-bit number.
class GPersistableULong final : public GPersistableNumber<GPersistableULong, uint32_t, ClassID::GPersistableULong> {
public:
    using GPersistableNumber::GPersistableNumber;
};

extern template class MPersistentClass<GPersistableULong, MPersistentObject, ClassID::GPersistableULong>;
