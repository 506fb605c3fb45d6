#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GValueFeature;

// A check box over a 16-bit setting that is offered only under a condition
// of other settings: otherwise it is disabled and clear. Item 0 the box.
class GConditionalCheckBox : public GDialogControl {
public:
    // The condition a feature offers; without it the box is never offered.
    class Condition {
    public:
        virtual ~Condition() = default;
        virtual int isOffered() = 0;
    };

    GConditionalCheckBox(std::unique_ptr<GValueFeature> feature, const Item* items);
    ~GConditionalCheckBox() override;

    void display(int all) override;
    void onCommand() override;
    void refreshState() override;

private:
    bool offered() const;

    std::unique_ptr<GValueFeature> m_feature;
    Condition* m_condition;
};
