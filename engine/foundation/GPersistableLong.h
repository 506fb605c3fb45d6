/*
 * Binds the shared number template to int32_t, so compareTo is a signed comparison and -1 orders
 * before 0.
 */
#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GPersistableNumber.h"

#include <cstdint>

// A persistent signed 32-bit number.
class GPersistableLong final : public GPersistableNumber<GPersistableLong, int32_t, ClassID::GPersistableLong> {
public:
    using GPersistableNumber::GPersistableNumber;
};

extern template class MPersistentClass<GPersistableLong, MPersistentObject, ClassID::GPersistableLong>;
