/*
 * Keeps the size edit and the working copy in step. Typed text is read when the edit loses the
 * focus or an arrow is used, and the accepted size is then written back. Both paths are held to
 * the range fixed at construction.
 */
#include "uiplugin/watermarks/GWatermarkSizeControl.h"

#include "uiplugin/sheet/GUIResources.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kSizeTextLength = 16;
// The range of a configuration without a usable size range, in points.
constexpr int16_t kSizeFallbackMinimum = 1, kSizeFallbackMaximum = 999;
}  // namespace

// The range is read through the member, which is initialised first; the parameter is already empty
// by then.
GWatermarkSizeControl::GWatermarkSizeControl(std::unique_ptr<GWatermarkDefinitions> definitions, const Item* items)
    : GDialogControl(definitions.get(), items),
      m_definitions(std::move(definitions)),
      m_maximum(m_definitions->sizeMaximum()),
      m_minimum(m_definitions->sizeMinimum())
{
    // A maximum of 0 or less, or a minimum above the maximum, replaces both ends. This also gives
    // step the ordered limits that std::clamp requires.
    if (m_maximum <= 0 || m_minimum > m_maximum) {
        m_minimum = kSizeFallbackMinimum;
        m_maximum = kSizeFallbackMaximum;
    }
}

GWatermarkSizeControl::~GWatermarkSizeControl() = default;

void GWatermarkSizeControl::writeSize()
{
    char text[kSizeTextLength] = {};
    std::snprintf(text, sizeof text, "%hu", static_cast<unsigned short>(m_definitions->workingSize()));
    GUIResources::setItemTextIfChanged(window(), static_cast<int>(itemId(0)), RWWString(text, RWWString::multiByte));
}

void GWatermarkSizeControl::onAttach()
{
    writeSize();
    // The low word is the upper limit, so the control runs from 0 to 1 and the up arrow gives a
    // positive delta. The real limits are applied in step.
    SendMessageW(GetDlgItem(window(), static_cast<int>(itemId(1))), UDM_SETRANGE, 0, MAKELPARAM(1, 0));
}

void GWatermarkSizeControl::display(int force)
{
    if (m_definitions->anyChanged() || force) writeSize();
}

void GWatermarkSizeControl::commit()
{
    char text[kSizeTextLength + 1] = {};
    GetDlgItemTextA(window(), static_cast<int>(itemId(0)), text, kSizeTextLength);
    // Reading stops at the first character that is no digit: "72pt" gives 72, while empty text
    // gives 0.
    const auto value = static_cast<int16_t>(std::atoi(text));
    if (m_minimum <= value && value <= m_maximum) m_definitions->setSize(value);
}

void GWatermarkSizeControl::step(int delta)
{
    // Taking the typed text first makes the arrow start from what the user sees: 40 typed over 36
    // steps up to 41.
    commit();
    const int value = std::clamp<int>(m_definitions->workingSize() + delta, m_minimum, m_maximum);
    m_definitions->setSize(static_cast<int16_t>(value));
    writeSize();
}

int GWatermarkSizeControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == itemId(0) && HIWORD(wParam) == EN_KILLFOCUS) {
        commit();
        // Writing back replaces a rejected entry with the size still in force.
        writeSize();
        return 1;
    }
    if (message == WM_VSCROLL && lParam != 0 &&
        reinterpret_cast<HWND>(lParam) == GetDlgItem(window(), static_cast<int>(itemId(1)))) {
        if (LOWORD(wParam) == SB_LINEUP) {
            step(1);
            return 1;
        }
        if (LOWORD(wParam) == SB_LINEDOWN) {
            step(-1);
            return 1;
        }
        return 0;
    }
    if (message == WM_NOTIFY && lParam != 0) {
        const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
        // Only the common header is read until the code shows that this is an up-down
        // notification.
        if (change->hdr.idFrom != itemId(1) || change->hdr.code != UDN_DELTAPOS) return 0;
        step(change->iDelta > 0 ? 1 : -1);
        return 1;
    }
    return 0;
}

void GWatermarkSizeControl::refreshState() { setState(m_definitions->state()); }
