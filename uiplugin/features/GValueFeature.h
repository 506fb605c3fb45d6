#pragma once
#include "uiplugin/features/GFeature.h"

#include <cstdint>

// A feature bound to one 16-bit setting of the document settings, where the
// settings tree keeps it.
class GValueFeature : public GFeature {
public:
    GValueFeature(GSheetModel* model, const int32_t& key) : GFeature(model), m_key(key) { }

    // The result of the settings write: 0 when it was refused.
    virtual int setValue(int16_t value);
    // Whether the current change recorded the key.
    virtual int changedInEdit();
    // 0 when absent.
    virtual int16_t value();
    int32_t key() const { return m_key; }

private:
    int32_t m_key;
};
