#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

// A control that places its first item at a rectangle of the dialog (in
// dialog units) moved by an offset that its feature gives. A feature without
// an offset leaves the rectangle where it is. It writes nothing.
class GOffsetItemControl : public GDialogControl {
public:
    // What the feature adds to be placed by the control.
    class Offset {
    public:
        virtual ~Offset() = default;
        // In dialog units, x to the right and y down.
        virtual POINT offset() = 0;
    };

    GOffsetItemControl(std::unique_ptr<GFeature> feature, const Item* items, const RECT& place);
    ~GOffsetItemControl() override;

    // Places the item at every display.
    void display(int all) override;
    void onCommand() override { }
    void refreshState() override;
    // 1 when the last display moved the item, 0 when the page window or the
    // item was missing.
    int placed() const { return m_placed; }

private:
    std::unique_ptr<GFeature> m_feature;
    RECT m_place;
    int m_placed = 0;
};
