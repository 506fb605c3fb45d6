#pragma once
#include "uiplugin/controls/GComboBoxAccess.h"
#include "uiplugin/controls/GDialogControl.h"

#include <cstdint>
#include <memory>

class GPagesPerSheetFeature;

// Pages per sheet as a number field (item 0) with its spin control (item
// 1) and label (item 2), the border box (item 3), and the page order's
// label (item 4) and list (item 5). Typed numbers snap to the counts the
// printer lays out: 1, 2, 4, 6, 9 and 16. With one page a sheet the border
// and order items are disabled.
class GPagesPerSheetControl : public GDialogControl {
public:
    GPagesPerSheetControl(std::unique_ptr<GPagesPerSheetFeature> feature, const Item* items);
    ~GPagesPerSheetControl() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Spin range 1 to 16 at 1; the order list bound and filled.
    void onAttach() override;
    void display(int all) override;
    // A number that parses is snapped and written, and above 1 the border
    // flag and the order (0 when none is selected) with it.
    void onCommand() override;
    void refreshState() override;

    // The page orders the feature offers.
    virtual void fillOrders();
    // 0 or less gives 1, 3 gives 4, 5 and 7 give 6, 8 to 12 give 9, 13 and
    // more 16; the allowed counts stay.
    virtual int16_t snap(int64_t count);
    // Takes the field, then the next allowed count up (direction above 0)
    // or down, round from 16 to 1 and back.
    virtual void step(int direction);

private:
    void enableLayoutItems(bool on);

    std::unique_ptr<GPagesPerSheetFeature> m_pages;
    GComboBoxAccess m_orders;
};
