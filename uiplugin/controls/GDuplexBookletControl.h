#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GDuplexBookletFeature;

// Printing on both sides as a both-sides box (item 0), a flip box (item 1)
// and, where the item list has a third item, a box for the key-905 variant
// (item 2). While a booklet is printed the flip box follows the orientation
// and cannot be changed.
class GDuplexBookletControl : public GDialogControl {
public:
    GDuplexBookletControl(std::unique_ptr<GDuplexBookletFeature> feature, const Item* items);
    ~GDuplexBookletControl() override;

    void display(int all) override;
    // 4, less 1 with the flip box clear and 2 without the variant; 0 with
    // the both-sides box clear.
    void onCommand() override;
    void refreshState() override;

private:
    bool hasVariant() const { return itemCount() > 2; }
    bool checked(size_t index) const;
    void check(size_t index, bool on);

    std::unique_ptr<GDuplexBookletFeature> m_duplex;
};
