#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <cstdint>
#include <memory>

class GValueFeature;

// Any value feature as two radios: item 0 for 1, item 1 for everything
// else (writing 0).
class GRadioPairControl : public GDialogControl {
public:
    GRadioPairControl(std::unique_ptr<GValueFeature> feature, const Item* items);
    ~GRadioPairControl() override;

    void display(int all) override;
    void onCommand() override;
    void refreshState() override;

protected:
    // Item 0 stands for `first` and is shown exactly for it; item 1 for
    // `second`. With `choiceNeeded` nothing is written while neither radio
    // is checked.
    GRadioPairControl(
        std::unique_ptr<GValueFeature> feature, const Item* items, int16_t first, int16_t second, bool choiceNeeded);

private:
    bool checked(size_t index) const;

    std::unique_ptr<GValueFeature> m_valueFeature;
    int16_t m_first;
    int16_t m_second;
    bool m_choiceNeeded;
};
