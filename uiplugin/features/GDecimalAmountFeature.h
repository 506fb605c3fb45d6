#pragma once
#include "platform/rw/RWWString.h"
#include "uiplugin/controls/GSpinDecimalControl.h"
#include "uiplugin/features/GValueRangeFeature.h"

#include <cstdint>

// The printer's installed memory in hundredths (a control shows it with two
// decimals), within the range the configuration gives for it. The spin
// field reads its default and the disk switch through the amount interface.
class GDecimalAmountFeature : public GValueRangeFeature, public GSpinDecimalControl::Amount {
public:
    explicit GDecimalAmountFeature(GSheetModel* model);

    // Whether the disk switch changed in the current change.
    int otherChanged() override;
    // The document's key 336 when present, else 414.
    int16_t defaultAmount() override;
    // The hundredths of a typed decimal number whose decimal separator is
    // `separator`: leading blanks and a sign are taken, the text after the
    // number is ignored, and text that is no number counts as 0. The amount
    // is rounded half up and compared with the range while it is still
    // wide; one outside the range, or too large for any amount, gives the
    // default amount.
    int16_t amountFromText(const RWWString& text, char16_t separator);
    // The same reading against a range and a default of the caller's; the
    // one parser of typed amounts, which the spin field uses too.
    static int16_t amountFromText(
        const RWWString& text, char16_t separator, int16_t minimum, int16_t maximum, int16_t fallback);
};
