#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// A value feature with its range in the printer's configuration.
class GValueRangeFeature : public GValueFeature {
public:
    GValueRangeFeature(GSheetModel* model, const int32_t& key, const int32_t& rangeKey)
        : GValueFeature(model, key), m_rangeKey(rangeKey)
    { }

    // Each 0 without a range attribute under the range key.
    int16_t maximum();
    int16_t minimum();
    int16_t step();
    int16_t rangeValue();
    int32_t rangeKey() const { return m_rangeKey; }

private:
    int32_t m_rangeKey;
};
