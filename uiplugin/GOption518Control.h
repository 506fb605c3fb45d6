#pragma once
#include "uiplugin/GDialogControl.h"

#include <memory>

class GValueFeature;

// Two-colour printing as two radios: item 0 for 1, item 1 for 0; with
// neither checked nothing is written.
class GOption518Control : public GDialogControl {
public:
    GOption518Control(std::unique_ptr<GValueFeature> feature, const Item* items);
    ~GOption518Control() override;

    void display(int all) override;
    void onCommand() override;
    void refreshState() override;

private:
    bool checked(size_t index) const;

    std::unique_ptr<GValueFeature> m_valueFeature;
};
