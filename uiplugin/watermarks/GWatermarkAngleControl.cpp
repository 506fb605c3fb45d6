/*
 * Lets the user choose a watermark's angle and writes it to the working copy kept by
 * GWatermarkDefinitions. A message goes through handleMessage() to onCommand(), which reads the
 * buttons and the edit, stores mode and angle, and is followed by a forced display() that redraws
 * from the stored values. The diagonal is worked out from the preview's paper size each time it is
 * needed.
 */
#include "uiplugin/watermarks/GWatermarkAngleControl.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int16_t kAngleHorizontal = 0, kAngleDiagonal = 1, kAngleCustom = 4;
constexpr double kAngleDegreesPerRadian = 57.29577951308232;
}  // namespace

// The base takes the raw pointer before the move empties the parameter. The preview is built from
// m_definitions, so that member must stay declared ahead of m_preview.
GWatermarkAngleControl::GWatermarkAngleControl(std::unique_ptr<GWatermarkDefinitions> definitions, const Item* items)
    : GDialogControl(definitions.get(), items),
      m_definitions(std::move(definitions)),
      m_preview(std::make_unique<GPreviewModel>(m_definitions->model()))
{ }

GWatermarkAngleControl::~GWatermarkAngleControl() = default;

int16_t GWatermarkAngleControl::diagonalAngleOf(int32_t width, int32_t height)
{
    if (width <= 0) return 0;
    // The cast drops the fraction: 210 by 297 gives atan(1.414), or 54.7 degrees, stored as 54.
    return static_cast<int16_t>(std::atan(static_cast<double>(height) / width) * kAngleDegreesPerRadian);
}

int16_t GWatermarkAngleControl::diagonalAngle()
{
    int32_t width = 0, height = 0;
    m_preview->paperSize(width, height);
    return diagonalAngleOf(width, height);
}

void GWatermarkAngleControl::onAttach()
{
    HWND spin = GetDlgItem(window(), static_cast<int>(itemId(4)));
    // The low word is the upper limit and the high word the lower one.
    SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(m_maximum), static_cast<WORD>(m_minimum)));
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(window(), static_cast<int>(itemId(3)))), 0);
}

void GWatermarkAngleControl::onCommand()
{
    int16_t mode = kAngleCustom;
    int16_t angle = 0;
    if (IsDlgButtonChecked(window(), static_cast<int>(itemId(0))) == BST_CHECKED) {
        mode = kAngleDiagonal;
        angle = diagonalAngle();
    } else if (IsDlgButtonChecked(window(), static_cast<int>(itemId(1))) == BST_CHECKED) {
        mode = kAngleHorizontal;
    } else {
        BOOL number = FALSE;
        const UINT value = GetDlgItemInt(window(), static_cast<int>(itemId(3)), &number, FALSE);
        // The limit is applied before narrowing to 16 bits, so 70000 becomes 360 instead of
        // wrapping. Text that is no unsigned number keeps the stored angle.
        angle = number ? static_cast<int16_t>(std::min<UINT>(value, static_cast<UINT>(m_maximum)))
                       : m_definitions->workingAngle();
        angle = std::max(angle, m_minimum);
    }
    m_definitions->setAngleMode(mode);
    m_definitions->setAngle(angle);
}

void GWatermarkAngleControl::enableCustom(int flag)
{
    enableItem(3, flag);
    enableItem(4, flag);
}

void GWatermarkAngleControl::display(int force)
{
    if (!m_definitions->anyChanged() && !force) return;
    const auto first = static_cast<int>(itemId(0)), last = static_cast<int>(itemId(2));
    const int16_t mode = m_definitions->workingAngleMode();
    int16_t shown = m_definitions->workingAngle();
    if (mode == kAngleDiagonal) {
        CheckRadioButton(window(), first, last, first);
        enableCustom(0);
        // Taken from the current paper, so the edit follows a change of paper size.
        shown = diagonalAngle();
    } else if (mode == kAngleHorizontal) {
        CheckRadioButton(window(), first, last, static_cast<int>(itemId(1)));
        enableCustom(0);
        int32_t width = 0, height = 0;
        m_preview->paperSize(width, height);
        // Without a paper width the stored angle stays on show.
        if (width > 0) shown = 0;
    } else {
        CheckRadioButton(window(), first, last, last);
        enableCustom(1);
        SendMessageW(
            GetDlgItem(window(), static_cast<int>(itemId(4))), UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(shown), 0));
    }
    SetDlgItemInt(window(), static_cast<int>(itemId(3)), static_cast<UINT>(static_cast<uint16_t>(shown)), FALSE);
}

int GWatermarkAngleControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->idFrom == itemId(3)) return 0;
        break;
    }
    case WM_COMMAND:
        // The edit is read only when it loses the focus, so a half-typed number is not stored.
        if (LOWORD(wParam) == itemId(3) && HIWORD(wParam) != EN_KILLFOCUS) return 0;
        break;
    case WM_VSCROLL: {
        SendMessageW(GetDlgItem(window(), static_cast<int>(itemId(3))), EM_SETSEL, 0, 0);
        // The up-down control's position is in the high word; moving it also switches to the
        // custom mode.
        const int position = std::clamp<int>(HIWORD(wParam), m_minimum, m_maximum);
        m_definitions->setAngle(static_cast<int16_t>(position));
        m_definitions->setAngleMode(kAngleCustom);
        display(1);
        return 1;
    }
    default:
        return 0;
    }
    onCommand();
    display(1);
    return 1;
}

void GWatermarkAngleControl::refreshState() { setState(m_definitions->state()); }
