#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GFeature;

// Items a printer does not use: hidden at every refresh, whatever the
// feature or the rules say.
class GHiddenItemsControl : public GDialogControl {
public:
    GHiddenItemsControl(std::unique_ptr<GFeature> feature, const Item* items);
    ~GHiddenItemsControl() override;

    void display(int) override { }
    void onCommand() override { }
    void refreshState() override { setState(2); }

private:
    std::unique_ptr<GFeature> m_feature;
};
