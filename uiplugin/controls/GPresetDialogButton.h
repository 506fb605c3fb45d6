#pragma once
#include "uiplugin/controls/GSubDialogButton.h"

#include <memory>

class GQualityPresetFeature;

// The button that opens the print-quality sub-dialog. Confirmed while the
// custom preset is current, the document's values are stored as the custom
// preset; Cancel undoes what was changed inside. Always shown and enabled.
class GPresetDialogButton : public GSubDialogButton {
public:
    GPresetDialogButton(
        std::unique_ptr<GQualityPresetFeature> feature, std::unique_ptr<GModalSubDialog> dialog, const Item* items);

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void refreshState() override;

private:
    GQualityPresetFeature* m_preset;  // the base owns it
};
