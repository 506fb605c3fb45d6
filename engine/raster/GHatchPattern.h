#pragma once
#include "engine/raster/GBitmap.h"

#include <cstdint>

class GRGBColor;

// An 8 x 8 one-bit bitmap made from a hatch style and two colours: palette
// entry 0 the foreground (0 bits), entry 1 the background (1 bits). It
// answers GBitmap's class ID, and the factory makes a GBitmap for that ID, so
// a stored hatch pattern reads back as a plain bitmap.
class GHatchPattern : public GBitmap {
public:
    GHatchPattern() = default;
    GHatchPattern(int32_t style, const GRGBColor& foreground, const GRGBColor& background);
    GHatchPattern(const GHatchPattern& other) = default;
    GHatchPattern& operator=(const GHatchPattern& other) = default;

    MPersistentObject* newSpecies() const override { return new GHatchPattern; }
    MPersistentObject* copy() const override { return new GHatchPattern(*this); }
    RWspace binaryStoreSize() const override { return GBitmap::binaryStoreSize() + 4; }
    void saveGuts(RWvostream& stream) const override;
    void saveGuts(RWFile& file) const override;
    void restoreGuts(RWvistream& stream) override;
    void restoreGuts(RWFile& file) override;

    // The style's eight row bytes, top row first, the most significant bit
    // the leftmost pixel; styles 5 and above are the cross. The caller owns
    // the array.
    static uint8_t* patternBytes(int32_t style);
};
