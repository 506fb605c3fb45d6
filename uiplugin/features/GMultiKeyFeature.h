#pragma once
#include "uiplugin/features/GFeature.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

// A feature over several 16-bit settings of the document settings, each
// read and written by its key.
class GMultiKeyFeature : public GFeature {
public:
    GMultiKeyFeature(GSheetModel* model, std::initializer_list<int32_t> keys) : GFeature(model), m_keys(keys) { }

    // Whether the current change recorded one of the keys.
    int changedInEdit();

protected:
    // 0 when absent.
    int16_t valueOf(int32_t key);
    // The result of the settings write: 0 when it was refused.
    int setValueOf(int32_t key, int16_t value);

private:
    std::vector<int32_t> m_keys;
};
