/*
 * Draws four gauges by copying one cell each from a shared picture strip, chosen by the position
 * stored for that gauge. Positions must be set before the dialog is shown, as setting one does not
 * repaint.
 */
#include "toolbox/app/CGaugeDialog.h"

#include "platform/dc/DeviceContext.h"
#include "platform/resources/Resources.h"
#include "toolbox/app/TransparentBitmaps.h"

namespace {

constexpr COLORREF kGaugeKeyColour = 0xC0C0C0;
constexpr int kGaugeCount = 4;

}  // namespace

CGaugeDialog::CGaugeDialog(HWND parent, HMODULE module) : CToolboxDialog(module, kTemplate, parent) { }

void CGaugeDialog::SetGauge(int gauge, uint32_t position)
{
    if (gauge >= 1 && gauge <= kGaugeCount) m_positions[gauge - 1] = position;
}

uint32_t CGaugeDialog::Gauge(int gauge) const
{
    return gauge >= 1 && gauge <= kGaugeCount ? m_positions[gauge - 1] : 0;
}

void CGaugeDialog::OnDrawItem(HWND, const DRAWITEMSTRUCT* item)
{
    if (!item) return;
    int id = static_cast<int>(item->CtlID);
    if (id < kFirstGauge || id >= kFirstGauge + kGaugeCount) {
        DrawBitmapResource(m_module, id, item, kGaugeKeyColour);
        return;
    }
    HBITMAP strip = LoadBitmapA(m_module, MAKEINTRESOURCEA(kGaugeStrip));
    if (!strip) return;
    // A position past the strip's last cell has nothing to show.
    uint64_t left = uint64_t {kCellStep} * m_positions[id - kFirstGauge];
    // Position 3 starts at pixel 144 and needs a strip at least 191 pixels wide. The 64-bit
    // product keeps a huge position from wrapping round to a valid cell.
    if (left + kCellWidth <= static_cast<uint64_t>(kv::dc::bitmapSize(strip).cx)) {
        HDC source = CreateCompatibleDC(item->hDC);
        HGDIOBJ old = SelectObject(source, strip);
        BitBlt(item->hDC, item->rcItem.left, item->rcItem.top, kCellWidth, kCellHeight, source, static_cast<int>(left),
            0, SRCCOPY);
        // The strip must be deselected first, because a bitmap still selected into a device
        // context cannot be deleted.
        SelectObject(source, old);
        DeleteDC(source);
    }
    DeleteObject(strip);
}
