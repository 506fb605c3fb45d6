#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <cstdint>
#include <memory>
#include <string>

class GValueRangeFeature;

// An amount in hundredths in an edit box with an up-down control, shown with
// two decimals and the locale's decimal separator. Items: 0 the edit box,
// 1 the up-down control. A typed amount is read as the decimal amount
// feature reads one; outside the range it is replaced by the feature's
// default; the up-down control steps round from one end of
// the range to the other. The range is taken from the feature once.
class GSpinDecimalControl : public GDialogControl {
public:
    // What a feature may offer beside its value and range; without it the
    // default is the minimum and no other key changes.
    class Amount {
    public:
        virtual ~Amount() = default;
        virtual int16_t defaultAmount() = 0;
        // Whether a second key the amount follows changed in this edit.
        virtual int otherChanged() = 0;
    };

    GSpinDecimalControl(std::unique_ptr<GValueRangeFeature> feature, const Item* items);
    ~GSpinDecimalControl() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    void display(int all) override;
    void onCommand() override;
    void refreshState() override;
    // Takes the edit box, then moves the value by `delta`, round past
    // either end of the range.
    virtual void step(int32_t delta);

    // "1,50" for 150 with ',' as the separator; a negative amount carries
    // its sign once.
    static std::u16string text(int32_t hundredths, char16_t separator);

    int16_t minimum() const { return m_minimum; }
    int16_t maximum() const { return m_maximum; }

private:
    int16_t defaultAmount();
    HWND edit() const;

    std::unique_ptr<GValueRangeFeature> m_feature;
    Amount* m_amount;
    int16_t m_maximum;
    int16_t m_minimum;
    int16_t m_step;
};
