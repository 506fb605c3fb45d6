#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/graphics/GColorVector.h"

#include <cstdint>

class GColor;

// The colour table of an indexed bitmap: entry i is the colour of pixel
// value i. The palette owns its colours.
class GPaletteTable : public MPersistentClass<GPaletteTable, MPersistentObject, ClassID::GPaletteTable> {
public:
    // White (255, 255, 255, 255) then black (0, 0, 0, 255).
    GPaletteTable();
    // A copy of each of the vector's colours, in order.
    explicit GPaletteTable(const GColorVector& colors);
    GPaletteTable(const GPaletteTable& other);
    GPaletteTable& operator=(const GPaletteTable& other);
    ~GPaletteTable() override;

    // Entry i; an index not below the count raises the bounds error.
    GColor* at(uint32_t index) const;
    uint32_t entries() const override { return m_colors.entries(); }
    // True when every entry is gray (red == green == blue), and when empty.
    bool isGrayScale() const;
    bool isEquivalent(const MPersistentObject* other) const override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    void deleteColors();
    void copyColors(const GColorVector& colors);

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GColorVector m_colors;
};

extern template class MPersistentClass<GPaletteTable, MPersistentObject, ClassID::GPaletteTable>;
