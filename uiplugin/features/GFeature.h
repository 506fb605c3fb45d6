#pragma once
#include <cstdint>

class GSheetModel;

// One setting seen from the pages: how to read and write it through the
// sheet model and whether its controls are shown and enabled.
class GFeature {
public:
    enum State : int16_t {
        eState_Enabled = 0,
        eState_Disabled = 1,
        eState_Hidden = 2
    };

    explicit GFeature(GSheetModel* model) : m_model(model) { }
    virtual ~GFeature() = default;
    GFeature(const GFeature&) = delete;
    GFeature& operator=(const GFeature&) = delete;

    // 0 shown and enabled, 1 shown and disabled, 2 hidden.
    virtual int16_t state() { return eState_Enabled; }
    // The sheet's access flags; bit 0 locks every control.
    virtual uint32_t accessFlags();
    // The value of the key anywhere in the settings tree; 0 when absent.
    int16_t uiStateValue(const int32_t& key);
    GSheetModel* model() const { return m_model; }

private:
    GSheetModel* m_model;
};
