#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GOrientationFeature;

// The orientation as a portrait radio (item 0), a landscape radio (item 1)
// and a box that turns landscape the other way (item 2, 270). Turning the
// page between portrait and landscape swaps the duplex binding.
class GOrientationControl : public GDialogControl {
public:
    GOrientationControl(std::unique_ptr<GOrientationFeature> feature, const Item* items);
    ~GOrientationControl() override;

    // Every message goes to the base handler and answers 1.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void display(int all) override;
    void onCommand() override;
    void refreshState() override;

private:
    std::unique_ptr<GOrientationFeature> m_orientation;
};
