#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <cstdint>
#include <memory>

class GModalSubDialog;
class GValueFeature;

// A check box with a button that opens a sub-dialog for the option's
// details; checking the box the first time opens it too. Offered only under
// a condition, and usable only while the printer makes the option available.
// Items: 0 a label or item shown with the option, 1 the box, 2 the button.
class GCheckWithDialogControl : public GDialogControl {
public:
    // What a feature offers beside its value; without it the option is not
    // offered.
    class Condition {
    public:
        virtual ~Condition() = default;
        virtual int16_t condition() = 0;
        virtual int16_t available() = 0;
    };

    GCheckWithDialogControl(
        std::unique_ptr<GValueFeature> feature, std::unique_ptr<GModalSubDialog> dialog, const Item* items);
    ~GCheckWithDialogControl() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    void display(int all) override;
    void onCommand() override;
    void refreshState() override;

    // The sub-dialog opens by itself at the next check of the box.
    int32_t dialogDue() const { return m_dialogDue; }

private:
    bool offered() const;
    INT_PTR runDialog();

    std::unique_ptr<GValueFeature> m_feature;
    Condition* m_condition;
    std::unique_ptr<GModalSubDialog> m_dialog;
    int32_t m_dialogDue = 0;
};
