#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <cstdint>
#include <memory>

class GCopiesFeature;

// The number of copies as a number field (item 0) with its spin control
// (item 1) and two pictures, one copy (item 2) and several (item 3). Typed
// numbers are clamped to the printer's copy range, taken at construction.
class GCopiesControl : public GDialogControl {
public:
    GCopiesControl(std::unique_ptr<GCopiesFeature> feature, const Item* items);
    ~GCopiesControl() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The spin range and its position from the range attribute.
    void onAttach() override;
    void display(int all) override;
    void onCommand() override;
    void refreshState() override;

    // Takes the field, then one step up (delta 1 or more) or down.
    virtual void step(int delta);

private:
    int16_t clamped(int64_t count) const;

    std::unique_ptr<GCopiesFeature> m_copies;
    int16_t m_maximum;
    int16_t m_minimum;
    int16_t m_step;
};
