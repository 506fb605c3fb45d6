#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GOrientationFeature;

// The orientation as a portrait radio (item 0), a landscape radio (item 1)
// and a rotate box (item 2) that turns either one round: 180 or 270. The
// box turns portrait only while the printer has a medium for the paper at
// 180; without one it is greyed in portrait. Every change of orientation
// but one between 90 and 270 swaps the duplex binding.
class GRotatingOrientationControl : public GDialogControl {
public:
    GRotatingOrientationControl(std::unique_ptr<GOrientationFeature> feature, const Item* items);
    ~GRotatingOrientationControl() override;

    void display(int all) override;
    void onCommand() override;
    void refreshState() override;

private:
    bool checked(size_t index) const;
    void check(size_t index, bool on);

    std::unique_ptr<GOrientationFeature> m_orientation;
};
