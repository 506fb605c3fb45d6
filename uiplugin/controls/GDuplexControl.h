#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GLinkedValueFeature;

// Printing on both sides as a both-sides box (item 0) and a flip box
// (item 1) over the duplex binding as the page sees it. While a booklet is
// printed the flip box follows the orientation and cannot be changed.
class GDuplexControl : public GDialogControl {
public:
    GDuplexControl(std::unique_ptr<GLinkedValueFeature> feature, const Item* items);
    ~GDuplexControl() override;

    void display(int all) override;
    // 0 one side; both sides write 2 flipped, 1 not.
    void onCommand() override;
    void refreshState() override;

private:
    bool checked(size_t index) const;
    void check(size_t index, bool on);

    std::unique_ptr<GLinkedValueFeature> m_duplex;
};
