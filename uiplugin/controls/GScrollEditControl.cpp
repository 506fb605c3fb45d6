/*
 * Keeps a number field, a scroll bar and a stored scale in step. Text goes through parse and the
 * range clamp before it is stored, and bar moves are worked out from the stored value or the thumb
 * position and clamped the same way. After a move or a loss of focus the display is forced, so
 * field and bar both show what was really stored. The limits are read from the feature once, at
 * construction.
 */
#include "uiplugin/controls/GScrollEditControl.h"

#include "uiplugin/features/GScaleFeature.h"

#include <algorithm>
#include <string>

namespace {

constexpr int32_t kStepsPerPage = 10;
constexpr int32_t kLastPageStart = 390;
constexpr int64_t kParseCeiling = int64_t {1} << 40;
constexpr size_t kFieldTextLength = 16;

}  // namespace

// The members are initialised in the order of their declaration: m_scale has to come before the
// limits read through it, and m_step before m_page. A step below 1 counts as 1, so a page is at
// least 10.
GScrollEditControl::GScrollEditControl(std::unique_ptr<GScaleFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items),
      m_scale(std::move(feature)),
      m_maximum(m_scale->maximum()),
      m_minimum(m_scale->minimum()),
      m_step(m_scale->step()),
      m_page(kStepsPerPage * std::max<int32_t>(m_step, 1))
{ }

GScrollEditControl::~GScrollEditControl() = default;

int GScrollEditControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->idFrom == itemId(0)) return 0;
        onCommand();
        return 1;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) != itemId(0) || HIWORD(wParam) != EN_KILLFOCUS) return 0;
        onCommand();
        // Forced because onCommand stores nothing for text such as "abc"; the field then gets the
        // stored number back.
        display(1);
        return 1;
    case WM_HSCROLL: {
        const int32_t step = std::max<int32_t>(m_step, 1);
        int32_t value = m_scale->value();
        const WORD code = LOWORD(wParam);
        switch (code) {
        case SB_LINELEFT:
            value -= step;
            break;
        case SB_LINERIGHT:
            value += step;
            break;
        case SB_PAGELEFT:
            value -= m_page;
            break;
        case SB_PAGERIGHT:
            value = capAfterMove(value + m_page);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            // The thumb position arrives in the high word, so it is at most 65535 before the
            // clamp.
            value = capAfterMove(HIWORD(wParam));
            break;
        default:
            return 0;
        }
        // A start of -1 removes any selection in the field.
        SendMessageW(GetDlgItem(window(), static_cast<int>(itemId(0))), EM_SETSEL, static_cast<WPARAM>(-1), 0);
        store(clamped(value));
        display(1);
        return 1;
    }
    default:
        return 0;
    }
}

void GScrollEditControl::onAttach()
{
    SCROLLINFO info {sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, m_minimum, m_maximum,
        static_cast<UINT>(m_page), m_scale->rangeValue(), 0};
    SetScrollInfo(GetDlgItem(window(), static_cast<int>(itemId(2))), SB_CTL, &info, TRUE);
}

void GScrollEditControl::display(int all)
{
    if (all == 0 && !m_scale->changedInEdit()) return;
    const int32_t value = m_scale->fitToSizeOn() ? m_scale->fitPercentage() : m_scale->value();
    HWND field = GetDlgItem(window(), static_cast<int>(itemId(0)));
    char16_t text[kFieldTextLength + 1] = {};
    GetWindowTextW(field, text, static_cast<int>(kFieldTextLength + 1));
    const std::optional<int64_t> shown = parse(text);
    // Numbers are compared and not texts, so a field that reads "0100" is left alone when the
    // value is 100.
    if (!shown || *shown != value) {
        const std::string digits = std::to_string(value);
        const std::u16string wide(digits.begin(), digits.end());
        SetWindowTextW(field, wide.c_str());
    }
    SCROLLINFO info {sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, value, 0};
    SetScrollInfo(
        GetDlgItem(window(), static_cast<int>(itemId(2))), SB_CTL, &info, m_scale->state() == 0 ? TRUE : FALSE);
}

void GScrollEditControl::onCommand()
{
    HWND field = GetDlgItem(window(), static_cast<int>(itemId(0)));
    // A disabled field is only a display; its number is not taken as input.
    if (!IsWindowEnabled(field)) return;
    char16_t text[kFieldTextLength + 1] = {};
    GetWindowTextW(field, text, static_cast<int>(kFieldTextLength + 1));
    const std::optional<int64_t> typed = parse(text);
    if (!typed || *typed < 0) return;
    store(clamped(*typed));
}

void GScrollEditControl::refreshState() { setState(m_scale->state()); }

std::optional<int64_t> GScrollEditControl::parse(const std::u16string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int64_t value = 0;
    size_t digits = 0;
    // The ceiling is applied at each digit, so the next multiplication by 10 cannot overflow 64
    // bits however many digits follow.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits)
        value = std::min(value * 10 + (text[i] - u'0'), kParseCeiling);
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    // At least one digit is needed, and only blanks may follow the number: " 75 " gives 75, while
    // "75%" and "-" give none.
    if (digits == 0 || (i < text.size() && text[i] != u'\0')) return std::nullopt;
    return negative ? -value : value;
}

// With a step of 1, a page right from 385 gives 395 and so the maximum, while one from 380 gives
// 390 and stays there.
int32_t GScrollEditControl::capAfterMove(int32_t value) { return value > kLastPageStart ? m_maximum : value; }

int32_t GScrollEditControl::clamped(int64_t value) const
{
    // std::clamp needs an upper bound not below the lower one. If the maximum is under the
    // minimum, the result is the minimum.
    return static_cast<int32_t>(std::clamp<int64_t>(value, m_minimum, std::max(m_minimum, m_maximum)));
}

// The callers pass a clamped value, whose bounds are 16-bit, so the cast loses nothing.
void GScrollEditControl::store(int32_t value) { m_scale->setValue(static_cast<int16_t>(value)); }
