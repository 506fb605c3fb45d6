/*
 * Keeps a number within limits or a list of values that the constructor takes from the
 * description. Typed text goes through readInteger() and allowed() when the edit loses the focus,
 * while the up-down button goes through stepped() from the stored number. Both paths then call
 * display(1), so the edit shows what the feature holds.
 */
#include "uiplugin/controls/GNumberEditControl.h"

#include "uiplugin/features/GValueFeature.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

constexpr size_t kNumberTextLength = 7;
constexpr size_t kAllowedValuesTaken = 20;
// Capping after each digit keeps value * 10 within 64 bits, and the cap is still far above any
// 16-bit maximum, so clamping gives the same result.
constexpr int64_t kTypedCeiling = int64_t {1} << 40;

enum : size_t {
    eItem_Edit = 0,
    eItem_Spin = 1
};

// A decimal integer with an optional sign after leading blanks, read up to
// the first other character; 0 when there is no digit.
int64_t readInteger(const char16_t* text)
{
    while (*text == u' ' || *text == u'\t')
        ++text;
    bool negative = false;
    if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
    int64_t value = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text)
        value = std::min(value * 10 + (*text - u'0'), kTypedCeiling);
    return negative ? -value : value;
}

}  // namespace

GNumberEditControl::GNumberEditControl(
    std::unique_ptr<GValueFeature> feature, const Item* items, std::span<const int16_t> description)
    : GDialogControl(feature.get(), items), m_number(std::move(feature))
{
    const int16_t mode = description.empty() ? 2 : description[0];
    if (mode == 0 && description.size() >= 4) {
        // Negative limits are raised to 0 and swapped if reversed: the words 0, 100, 10, 5 give 10
        // to 100 in steps of 5. The step is at least 1 because allowed() divides by it.
        m_mode = 0;
        m_minimum = std::max<int16_t>(description[1], 0);
        m_maximum = std::max<int16_t>(description[2], 0);
        if (m_maximum < m_minimum) std::swap(m_minimum, m_maximum);
        m_step = std::max<int16_t>(description[3], 1);
    } else if (mode == 1 && description.size() >= 3 && description[1] > 0) {
        // The count is limited by the words actually present and is at least 1, so front() and
        // back() exist. The words 1, 5, 30, 10, 20 take three values, sorted to 10, 20, 30; the
        // binary searches need that order.
        const size_t count =
            std::min({static_cast<size_t>(description[1]), kAllowedValuesTaken, description.size() - 2});
        m_values.assign(description.begin() + 2, description.begin() + 2 + static_cast<std::ptrdiff_t>(count));
        std::sort(m_values.begin(), m_values.end());
        m_mode = 1;
        m_minimum = m_values.front();
        m_maximum = m_values.back();
        m_step = 1;
    }
}

GNumberEditControl::~GNumberEditControl() = default;

int GNumberEditControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY: {
        const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
        if (change == nullptr || change->hdr.idFrom != itemId(eItem_Spin)) return 0;
        if (change->hdr.code == UDN_DELTAPOS) {
            // Only the sign of iDelta counts, and it may be read only after the code check, since
            // other notifications do not carry it.
            m_number->setValue(stepped(m_number->value(), change->iDelta < 0 ? -1 : 1));
            display(1);
        }
        return 1;
    }
    case WM_VSCROLL:
        SendMessageW(GetDlgItem(window(), static_cast<int>(itemId(eItem_Edit))), EM_SETSEL, 0, 0);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) != itemId(eItem_Edit) || HIWORD(wParam) != EN_KILLFOCUS) return 0;
        onCommand();
        // Shows the corrected number, and puts the stored one back when the edit was left empty.
        display(1);
        return 1;
    default:
        return 0;
    }
}

void GNumberEditControl::onAttach()
{
    // UDM_SETRANGE expects the maximum in the low word and the minimum in the high word.
    SendMessageW(GetDlgItem(window(), static_cast<int>(itemId(eItem_Spin))), UDM_SETRANGE, 0,
        MAKELPARAM(static_cast<WORD>(m_maximum), static_cast<WORD>(m_minimum)));
    SendMessageW(GetDlgItem(window(), static_cast<int>(itemId(eItem_Edit))), EM_LIMITTEXT, kNumberTextLength, 0);
}

void GNumberEditControl::display(int all)
{
    if (all == 0 && !m_number->changedInEdit()) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", m_number->value());
    SetDlgItemTextA(window(), static_cast<int>(itemId(eItem_Edit)), text);
}

void GNumberEditControl::onCommand()
{
    char16_t text[kNumberTextLength + 1] = {};
    GetDlgItemTextW(window(), static_cast<int>(itemId(eItem_Edit)), text, static_cast<int>(std::size(text)));
    if (text[0] == u'\0') return;
    // Text without digits reads as 0 and so ends up as the smallest allowed number.
    m_number->setValue(allowed(readInteger(text)));
}

void GNumberEditControl::refreshState() { setState(m_number->state()); }

int16_t GNumberEditControl::allowed(int64_t typed) const
{
    const auto clamped = static_cast<int16_t>(std::clamp<int64_t>(typed, m_minimum, m_maximum));
    // The clamp makes the number at least the first value, so there is always an element before
    // the upper bound. With 10, 20, 30, a typed 25 gives 20.
    if (m_mode == 1) return *std::prev(std::upper_bound(m_values.begin(), m_values.end(), clamped));
    // Steps are counted from 0, not from the minimum. With minimum 10 and step 25, 60 becomes 50,
    // while 12 falls to 0 and is raised to 10.
    return std::max<int16_t>(static_cast<int16_t>(clamped - clamped % m_step), m_minimum);
}

int16_t GNumberEditControl::stepped(int16_t current, int direction) const
{
    if (m_mode == 1) {
        const int16_t value = std::clamp(current, m_minimum, m_maximum);
        // Upper and lower bound pass over values equal to the current one, so duplicates do not
        // stall the button. At either end the value stays.
        if (direction > 0) {
            const auto next = std::upper_bound(m_values.begin(), m_values.end(), value);
            return next != m_values.end() ? *next : value;
        }
        const auto below = std::lower_bound(m_values.begin(), m_values.end(), value);
        return below != m_values.begin() ? *std::prev(below) : value;
    }
    // Added in 32 bits so that a sum beyond the 16-bit range is clamped instead of wrapping.
    const int32_t next = current + (direction > 0 ? m_step : -m_step);
    return static_cast<int16_t>(std::clamp<int32_t>(next, m_minimum, m_maximum));
}
