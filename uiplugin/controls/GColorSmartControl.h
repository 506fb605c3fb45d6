#pragma once
#include "uiplugin/features/GColorSmartFeature.h"
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/pages/GModalSubDialog.h"

#include <memory>

// The colour page's choice between the printer's colour-smart defaults and
// custom settings: item 0 the automatic radio, 1 the custom radio, 2 an
// owner-drawn picture, 3 the button that opens the custom settings
// sub-dialog, enabled only while custom is chosen.
class GColorSmartControl : public GDialogControl {
public:
    static constexpr UINT kPicture = 13113;
    static constexpr UINT kPictureMask = 13114;

    GColorSmartControl(
        std::unique_ptr<GColorSmartFeature> feature, std::unique_ptr<GModalSubDialog> dialog, const Item* items);
    ~GColorSmartControl() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void display(int all) override;
    // Automatic checked: mode 7; custom checked: 6; neither: 1.
    void onCommand() override;
    void refreshState() override;

    GColorSmartFeature& colorSmart() { return *m_feature; }
    GModalSubDialog& subDialog() const { return *m_dialog; }

private:
    bool checked(size_t index) const;

    std::unique_ptr<GColorSmartFeature> m_feature;
    std::unique_ptr<GModalSubDialog> m_dialog;
};
