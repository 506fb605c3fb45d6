#pragma once
#include "uiplugin/GDialogControl.h"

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

private:
    bool checked(size_t index) const;

    std::unique_ptr<GValueFeature> m_valueFeature;
};
