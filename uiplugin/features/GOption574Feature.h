/*
 * Offers three independent settings as 16-bit values; the setters return nothing, so a refused
 * write shows only when the value is read back.
 */
#pragma once
#include "uiplugin/features/GMultiKeyFeature.h"

#include <cstdint>

// A choice (key 574) and two switches (575, 576).
class GOption574Feature : public GMultiKeyFeature {
public:
    explicit GOption574Feature(GSheetModel* model);

    int16_t value574();
    void setValue574(int16_t value);
    int16_t value575();
    void setValue575(int16_t value);
    int16_t value576();
    void setValue576(int16_t value);
};
