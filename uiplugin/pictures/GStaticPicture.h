#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GFeature;

// A fixed picture on one owner-drawn item: bitmap 11253 through its mask
// 11254, at the item's left edge and centred vertically. It changes and
// shows no setting.
class GStaticPicture : public GDialogControl {
public:
    static constexpr UINT kBitmap = 11253;
    static constexpr UINT kMask = 11254;

    GStaticPicture(std::unique_ptr<GFeature> feature, const Item* items);
    ~GStaticPicture() override;

    // Draws on the item's whole-item drawing; answers 0 to every message.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void display(int) override { }
    void onCommand() override { }
    void refreshState() override { }

private:
    std::unique_ptr<GFeature> m_feature;
};
