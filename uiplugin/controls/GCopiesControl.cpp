/*
 * Edits a copy count through a number field and a spin control and swaps two pictures by whether
 * the count is one. handleMessage takes the field over when it loses the focus or the spin is
 * clicked, not at each keystroke, and counts pass through clamped before they are stored.
 */
#include "uiplugin/controls/GCopiesControl.h"

#include "uiplugin/features/GCopiesFeature.h"
#include "uiplugin/sheet/GTypedNumber.h"

#include <algorithm>
#include <limits>

// m_copies is declared before the range members, so it already owns the feature when they are read
// through it.
GCopiesControl::GCopiesControl(std::unique_ptr<GCopiesFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items),
      m_copies(std::move(feature)),
      m_maximum(m_copies->maximum()),
      m_minimum(m_copies->minimum()),
      m_step(m_copies->step())
{
    // A printer without a usable copy range still prints at least one copy.
    if (m_maximum < m_minimum || m_maximum < 1) {
        // A range of 0 to 0 becomes 1 to 32767. This also keeps the minimum at or below the
        // maximum, as std::clamp requires.
        m_minimum = 1;
        m_maximum = std::numeric_limits<int16_t>::max();
    }
    // A step of 0 would make the spin do nothing, and a negative one would reverse it.
    if (m_step < 1) m_step = 1;
}

GCopiesControl::~GCopiesControl() = default;

int GCopiesControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY: {
        const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
        // iDelta exists only in the spin's own notification, so code and id are checked first.
        if (!change || change->hdr.code != UDN_DELTAPOS || change->hdr.idFrom != itemId(1)) return 0;
        step(change->iDelta);
        return 1;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) != itemId(0) || HIWORD(wParam) != EN_KILLFOCUS) return 0;
        onCommand();
        // Showing again replaces what was typed with the stored count: with a range of 1 to 99, a
        // typed 0 comes back as 1.
        display(1);
        return 1;
    case WM_VSCROLL:
        SendDlgItemMessageA(window(), static_cast<int>(itemId(0)), EM_SETSEL, 0, 0);
        return 1;
    default:
        return 0;
    }
}

void GCopiesControl::onAttach()
{
    const int spin = static_cast<int>(itemId(1));
    // UDM_SETRANGE expects the maximum in the low word and the minimum in the high word.
    SendDlgItemMessageA(
        window(), spin, UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(m_maximum), static_cast<WORD>(m_minimum)));
    SendDlgItemMessageA(window(), spin, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(m_copies->rangeValue()), 0));
}

void GCopiesControl::display(int all)
{
    if (all == 0 && !m_copies->changedInEdit()) return;
    const int16_t copies = m_copies->value();
    GTypedNumber::show(window(), itemId(0), copies);
    showItem(2, copies == 1 ? 1 : 0);
    showItem(3, copies == 1 ? 0 : 1);
}

void GCopiesControl::onCommand()
{
    const std::optional<int64_t> typed = GTypedNumber::read(window(), itemId(0));
    // A field without a readable number leaves the stored count as it was.
    if (typed) m_copies->setValue(clamped(*typed));
}

void GCopiesControl::step(int delta)
{
    // Taking the field first makes the step start from what the user sees: stored 1, typed 5, one
    // step of 1 up gives 6.
    onCommand();
    const int64_t copies = m_copies->value();
    // The 64-bit sum cannot wrap: 32767 + 1 is 32768 and is then clamped to the maximum.
    m_copies->setValue(clamped(delta < 1 ? copies - m_step : copies + m_step));
}

void GCopiesControl::refreshState() { setState(m_copies->state()); }

int16_t GCopiesControl::clamped(int64_t count) const
{
    return static_cast<int16_t>(std::clamp<int64_t>(count, m_minimum, m_maximum));
}
