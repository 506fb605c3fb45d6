#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <memory>

class GBookletFeature;

// The duplex setting with the booklet feature it owns. The binding is shown
// relative to the page: in portrait (orientation 0 or 180) the stored
// bindings 1 and 2 show as 2 and 1, both ways.
class GLinkedValueFeature : public GValueFeature {
public:
    explicit GLinkedValueFeature(GSheetModel* model);
    ~GLinkedValueFeature() override;

    int16_t state() override;
    // 0 first switches the booklet off.
    int setValue(int16_t shown) override;
    int changedInEdit() override;
    int16_t value() override;
    bool isPortrait();
    int16_t linkedValue();
    GBookletFeature& booklet() { return *m_booklet; }

private:
    int16_t turned(int16_t value);

    std::unique_ptr<GBookletFeature> m_booklet;
};
