#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class GScaleFeature;

// The scale in percent as a number field (item 0) and a horizontal scroll
// bar (item 2) over the device's range, a page being ten steps. While fit to
// size is on they show the scale that fits. Typed numbers and moves of the
// bar are clamped to the range before they are stored. Owns its feature.
class GScrollEditControl : public GDialogControl {
public:
    GScrollEditControl(std::unique_ptr<GScaleFeature> feature, const Item* items);
    ~GScrollEditControl() override;

    // A notification from item 1 or 2 takes the field; the field losing the
    // focus takes it and shows the stored value; the bar's moves store the
    // moved value.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The bar's range, page and position in one call.
    void onAttach() override;
    void display(int all) override;
    // The field's number, clamped, when the field is enabled and holds one.
    void onCommand() override;
    void refreshState() override;

    // A whole number of any length, saturated far beyond any 16-bit value;
    // none for text that is not a number.
    static std::optional<int64_t> parse(const std::u16string& text);

protected:
    // After a page right or a thumb move: the last page of a bar that ends
    // at 400 starts at 391, so a value above 390 stands for the maximum.
    virtual int32_t capAfterMove(int32_t value);

private:
    int32_t clamped(int64_t value) const;
    void store(int32_t value);

    std::unique_ptr<GScaleFeature> m_scale;
    int16_t m_maximum;
    int16_t m_minimum;
    int16_t m_step;
    int32_t m_page;
};
