/*
 * Edits an amount held in hundredths through a text field with a spin button. The stored number is
 * formatted with the locale's decimal separator for display, and typed text is read back with the
 * same separator, the range and a default. A spin click first takes the typed text, then moves the
 * value by one step and shows the result. Range and step are read from the feature once, at
 * construction.
 */
#include "uiplugin/controls/GSpinDecimalControl.h"

#include "platform/rw/RWWString.h"
#include "platform/text/TextConversion.h"
#include "uiplugin/features/GDecimalAmountFeature.h"
#include "uiplugin/sheet/GLocaleUnits.h"
#include "uiplugin/features/GValueRangeFeature.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kEditLimit = 7;
constexpr int kReadLimit = 8;

}  // namespace

// m_amount is a second view of the object m_feature owns and is null when the feature is not of
// that type, so its uses test it first.
GSpinDecimalControl::GSpinDecimalControl(std::unique_ptr<GValueRangeFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items),
      m_feature(std::move(feature)),
      m_amount(dynamic_cast<Amount*>(m_feature.get())),
      m_maximum(m_feature->maximum()),
      m_minimum(m_feature->minimum()),
      m_step(m_feature->step())
{ }

GSpinDecimalControl::~GSpinDecimalControl() = default;

HWND GSpinDecimalControl::edit() const { return GetDlgItem(window(), static_cast<int>(itemId(0))); }

int16_t GSpinDecimalControl::defaultAmount() { return m_amount ? m_amount->defaultAmount() : m_minimum; }

// The sign is written apart from the digits, since -5 / 100 is 0 and would lose it: -5 gives
// "-0.05" and 1205 gives "12.05" with a point as separator.
std::u16string GSpinDecimalControl::text(int32_t hundredths, char16_t separator)
{
    // Widened to 64 bits first, so even the lowest 32-bit number has a magnitude.
    const int64_t magnitude = std::llabs(static_cast<int64_t>(hundredths));
    char whole[32];
    std::snprintf(whole, sizeof whole, "%s%lld", hundredths < 0 ? "-" : "", static_cast<long long>(magnitude / 100));
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, "%02d", static_cast<int>(magnitude % 100));
    std::u16string shown = kv::platform::utf8ToUtf16(whole);
    shown += separator;
    shown += kv::platform::utf8ToUtf16(fraction);
    return shown;
}

void GSpinDecimalControl::onAttach()
{
    // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word.
    SendMessageW(GetDlgItem(window(), static_cast<int>(itemId(1))), UDM_SETRANGE, 0,
        MAKELPARAM(static_cast<WORD>(m_maximum), static_cast<WORD>(m_minimum)));
    SendMessageW(edit(), EM_LIMITTEXT, kEditLimit, 0);
}

void GSpinDecimalControl::display(int all)
{
    const bool changed = m_feature->changedInEdit() || (m_amount && m_amount->otherChanged());
    if (all == 0 && !changed) return;
    const std::u16string shown = text(m_feature->value(), GLocaleUnits::decimalSeparator());
    char16_t current[32] = {};
    GetDlgItemTextW(window(), static_cast<int>(itemId(0)), current, 32);
    // Writing only a differing text keeps the caret where it is when nothing changed.
    if (shown != current) SetDlgItemTextW(window(), static_cast<int>(itemId(0)), shown.c_str());
}

void GSpinDecimalControl::onCommand()
{
    char16_t typed[kReadLimit + 1] = {};
    GetDlgItemTextW(window(), static_cast<int>(itemId(0)), typed, kReadLimit + 1);
    (void)m_feature->setValue(GDecimalAmountFeature::amountFromText(
        RWWString(typed), GLocaleUnits::decimalSeparator(), m_minimum, m_maximum, defaultAmount()));
}

// Steps wrap round at the ends: with a range of 0 to 500 and a step of 10, 495 goes to 505 and so
// to 0, and 5 goes to -5 and so to 500.
void GSpinDecimalControl::step(int32_t delta)
{
    // Stores the typed text first, so the step starts from what the user sees and not from an
    // older value.
    onCommand();
    // The sum is formed in 32 bits, so it cannot overflow before the range test.
    int32_t value = m_feature->value() + delta;
    if (value < m_minimum)
        value = m_maximum;
    else if (value > m_maximum)
        value = m_minimum;
    (void)m_feature->setValue(static_cast<int16_t>(value));
    display(1);
}

int GSpinDecimalControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->idFrom != itemId(1)) return 0;
        // Only the sign of iDelta counts; an accelerated click with 5 still moves one step.
        if (header->code == UDN_DELTAPOS)
            step(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta >= 1 ? m_step : -m_step);
        return 1;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) != itemId(0) || HIWORD(wParam) != EN_KILLFOCUS) return 0;
        onCommand();
        // Shows the stored amount in its standard form, so a typed "3" that is stored as 300 comes
        // back with two decimals.
        display(1);
        return 1;
    case WM_VSCROLL:
        SendMessageW(edit(), EM_SETSEL, static_cast<WPARAM>(-1), 0);
        return 0;
    default:
        return 0;
    }
}

void GSpinDecimalControl::refreshState() { setState(m_feature->state()); }
