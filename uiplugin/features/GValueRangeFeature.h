#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

class GRangeAttribute;
class MPersistentObject;

// A value feature with its range in the printer's configuration: under a
// key, or where one of the settings tree's accessors finds it.
class GValueRangeFeature : public GValueFeature {
public:
    using RangeOf = const GRangeAttribute* (*)(const MPersistentObject* configuration);

    GValueRangeFeature(GSheetModel* model, const int32_t& key, const int32_t& rangeKey)
        : GValueFeature(model, key), m_rangeKey(rangeKey)
    { }
    GValueRangeFeature(GSheetModel* model, const int32_t& key, RangeOf rangeOf)
        : GValueFeature(model, key), m_rangeOf(rangeOf)
    { }

    // Each 0 without a range attribute.
    int16_t maximum();
    int16_t minimum();
    int16_t step();
    int16_t rangeValue();

private:
    const GRangeAttribute* range();

    int32_t m_rangeKey = 0;
    RangeOf m_rangeOf = nullptr;
};
