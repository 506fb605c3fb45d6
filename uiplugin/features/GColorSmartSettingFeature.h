#pragma once
#include "uiplugin/features/GChoiceListFeature.h"

#include <cstdint>

class GColorSmartAttribute;

// The first colour-smart setting of one object kind (0 text, 1 graphics,
// 2 photos) in the document's colour-smart settings, chosen from the list
// under the list key.
class GColorSmartSettingFeature : public GChoiceListFeature {
public:
    GColorSmartSettingFeature(GSheetModel* model, const int32_t& listKey, int kind);

    // Records the settings as they were, even for an equal value, and stores
    // the low byte; nothing without the settings or for a kind out of range.
    int setValue(int16_t value) override;
    // 0 without the settings or for a kind out of range.
    int16_t value() override;

private:
    GColorSmartAttribute* settings();

    int m_kind;
};
