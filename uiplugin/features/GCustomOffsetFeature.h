#pragma once
#include "uiplugin/features/GFeature.h"

#include <cstdint>

// The default or custom pair of offsets in tenths: key 582 (1 the device's
// own, 0 custom) with the offsets 583 and 584, limited by the device's
// ranges 590 and 591. The device offers them when its setting 593 is not 0,
// read once at construction; without it every write does nothing and every
// read answers 0.
class GCustomOffsetFeature : public GFeature {
public:
    explicit GCustomOffsetFeature(GSheetModel* model);

    // Hidden without the device's offer.
    int16_t state() override;
    // The offer is there and one of the three keys changed.
    int changedInEdit();

    int16_t mode();
    void setMode(int16_t mode);
    int16_t offset1();
    int16_t offset2();
    // Clamped to the range in a wide type: at least its minimum (0 without
    // a range), at most its maximum (0x7FFF without one).
    void setOffset1(int64_t tenths);
    void setOffset2(int64_t tenths);
    // Both offsets back to the values of their ranges.
    void resetOffsets();
    // The steps of the two ranges; 0 without a range.
    int16_t step1();
    int16_t step2();
    bool isPresent() const { return m_present; }

private:
    int16_t read(int32_t key);
    void write(int32_t key, int16_t value);
    void setClamped(int32_t key, int32_t rangeKey, int64_t tenths);

    bool m_present;
};
