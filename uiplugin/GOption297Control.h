#pragma once
#include "uiplugin/GDialogControl.h"

#include <memory>

class GValueFeature;

// The raster encoding as two radios: item 0 for 0, item 1 for 3 (and any
// other value).
class GOption297Control : public GDialogControl {
public:
    GOption297Control(std::unique_ptr<GValueFeature> feature, const Item* items);
    ~GOption297Control() override;

    void display(int all) override;
    void onCommand() override;
    void refreshState() override;

private:
    bool checked(size_t index) const;

    std::unique_ptr<GValueFeature> m_valueFeature;
};
