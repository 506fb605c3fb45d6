/*
 * Keeps a short list of labels with their pixel widths and paints them as tabs above a raised
 * body. attach must come first, because measuring and drawing go through the item's window. Widths
 * are measured when a label is set; tabRect sums them, and both hitTest and the drawing code take
 * their geometry from it. The selection changes that geometry, so a new selection needs the whole
 * strip repainted; next and previous ask for that themselves, the other changes leave it to the
 * caller.
 */
#include "uiplugin/controls/GOwnerDrawTabStrip.h"

#include "platform/dc/WinGdi.h"
#include "uiplugin/sheet/GUIResources.h"

#include <algorithm>

namespace {

constexpr int16_t kMinimumTabWidth = 42;
constexpr char16_t kPadding[] = u"    ";

// Measures with the font currently selected into the DC, so callers select the GUI font first.
int extent(HDC dc, const std::u16string& text)
{
    SIZE size {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// The pen of a system colour, made and freed around one drawing.
class SystemPen {
public:
    explicit SystemPen(int colour) : m_pen(CreatePen(PS_SOLID, 1, GetSysColor(colour))) { }
    ~SystemPen()
    {
        if (m_pen) DeleteObject(m_pen);
    }
    SystemPen(const SystemPen&) = delete;
    SystemPen& operator=(const SystemPen&) = delete;
    HPEN get() const { return m_pen; }

private:
    HPEN m_pen;
};

// Needs at least one point. LineTo leaves out the end pixel of a segment; the next segment paints
// it, but the last point of the list stays unpainted. The old pen is put back so that a SystemPen
// is no longer selected when it is deleted.
void polyline(HDC dc, HGDIOBJ pen, std::initializer_list<POINT> points)
{
    HGDIOBJ old = SelectObject(dc, pen);
    const POINT* p = points.begin();
    MoveToEx(dc, p->x, p->y, nullptr);
    for (++p; p != points.end(); ++p)
        LineTo(dc, p->x, p->y);
    SelectObject(dc, old);
}

}  // namespace

int16_t GOwnerDrawTabStrip::attach(HWND dialog, uint16_t controlId)
{
    m_dialog = dialog;
    m_controlId = controlId;
    m_count = 0;
    m_selected = 0;
    // Measured only here; drawTab clips tabs to this width, so a later resize of the item needs
    // another attach.
    m_client = {};
    GetClientRect(item(), &m_client);
    return m_selected;
}

int16_t GOwnerDrawTabStrip::textWidth(const RWWString& text)
{
    HWND window = item();
    HDC dc = GetDC(window);
    if (!dc) return kMinimumTabWidth;
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    // The padding is part of the stored width: 20 pixels of text with 12 of padding make 32, which
    // is raised to 42.
    const int width = extent(dc, text.str()) + extent(dc, kPadding);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return static_cast<int16_t>(std::max<int>(width, kMinimumTabWidth));
}

int GOwnerDrawTabStrip::textHeight(HDC dc)
{
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size {};
    GetTextExtentPoint32W(dc, u"Ag", 2, &size);
    SelectObject(dc, old);
    return size.cy;
}

int16_t GOwnerDrawTabStrip::addTab(const RWWString& text)
{
    // With five tabs present the text is dropped and 4 comes back, the same answer as for adding
    // the fifth tab.
    if (m_count < kMaximumTabs) {
        m_labels[m_count] = text;
        m_widths[m_count] = textWidth(text);
        ++m_count;
    }
    return static_cast<int16_t>(m_count - 1);
}

int16_t GOwnerDrawTabStrip::removeTab(int16_t index)
{
    if (index < 0 || index >= m_count) return m_selected;
    for (int16_t i = index; i + 1 < m_count; ++i) {
        m_labels[i] = m_labels[i + 1];
        m_widths[i] = m_widths[i + 1];
    }
    --m_count;
    // The freed slot is cleared after the shift, as it still holds a copy of the last tab.
    m_labels[m_count] = RWWString();
    m_widths[m_count] = 0;
    if (m_selected == index || m_selected >= m_count) m_selected = 0;
    return m_selected;
}

void GOwnerDrawTabStrip::setTabText(int16_t index, const RWWString& text)
{
    if (index < 0 || index >= m_count) return;
    m_labels[index] = text;
    m_widths[index] = textWidth(text);
}

void GOwnerDrawTabStrip::select(int16_t index) { m_selected = index; }

void GOwnerDrawTabStrip::next()
{
    if (m_selected + 1 >= m_count) return;
    ++m_selected;
    // No background erase is needed, because drawStrip fills the whole area before drawing.
    InvalidateRect(item(), nullptr, FALSE);
}

void GOwnerDrawTabStrip::previous()
{
    if (m_selected <= 0) return;
    --m_selected;
    InvalidateRect(item(), nullptr, FALSE);
}

int16_t GOwnerDrawTabStrip::hitTest()
{
    POINT point {};
    // Uses the cursor's position at the time of the call, not that of a mouse message.
    GetCursorPos(&point);
    ScreenToClient(item(), &point);
    // Neighbouring rectangles overlap by 2 pixels beside the selected tab; the lower index wins
    // there. The loop stops right after changing m_selected, since tabRect depends on it.
    for (int16_t i = 0; i < m_count; ++i) {
        RECT rect;
        tabRect(i, rect);
        if (PtInRect(&rect, point)) {
            m_selected = i;
            break;
        }
    }
    return m_selected;
}

RWWString GOwnerDrawTabStrip::label(int16_t index) const
{
    return index >= 0 && index < m_count ? m_labels[index] : RWWString();
}

// With widths 50 and 60, a text height of 16 and tab 0 selected, tab 0 spans 0 to 54 from top 0
// and tab 1 spans 52 to 112 from top 2; both end at 16 * 3 / 2 + 2 = 26. An index without a tab
// gets width 0 but still a valid bottom, which drawStrip relies on when the strip is empty.
void GOwnerDrawTabStrip::tabRect(int16_t index, RECT& rect)
{
    HWND window = item();
    HDC dc = GetDC(window);
    const int height = dc ? textHeight(dc) : 0;
    if (dc) ReleaseDC(window, dc);
    const bool selected = index == m_selected;
    int left = 0;
    for (int16_t i = 0; i < index && i < m_count; ++i)
        left += m_widths[i];
    if (!selected) left += 2;
    const int width = index >= 0 && index < m_count ? m_widths[index] : 0;
    rect.left = left;
    rect.top = selected ? 0 : 2;
    rect.right = left + width + (selected ? 4 : 0);
    rect.bottom = height * 3 / 2 + 2;
}

void GOwnerDrawTabStrip::drawTab(HDC dc, int16_t index, bool focus)
{
    RECT r;
    tabRect(index, r);
    const bool selected = index == m_selected;
    // Keeps the last tab inside the item; an unselected one stops 2 pixels earlier, as its
    // rectangle is smaller on that side.
    r.right = std::min<LONG>(r.right, m_client.right - (selected ? 0 : 2));
    GUIResources::fillButtonFace(dc, r);
    const SystemPen shadow(COLOR_BTNSHADOW), highlight(COLOR_BTNHIGHLIGHT);
    HGDIOBJ black = GetStockObject(BLACK_PEN);
    polyline(dc, shadow.get(), {{r.right - 2, r.top + 2}, {r.right - 2, r.bottom}});
    polyline(dc, black, {{r.right - 2, r.top + 1}, {r.right - 1, r.top + 2}, {r.right - 1, r.bottom}});
    polyline(
        dc, highlight.get(), {{r.left, r.bottom - 1}, {r.left, r.top + 2}, {r.left + 2, r.top}, {r.right - 2, r.top}});
    // Continues the body's top edge under an unselected tab. The selected tab leaves it out and so
    // looks joined to the body.
    if (!selected) polyline(dc, highlight.get(), {{r.left, r.bottom - 1}, {r.right, r.bottom - 1}});

    // The label loses characters from its end until it fits; never wrapped.
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    std::u16string text = m_labels[index].str();
    // Leaves 3 pixels on each side for the edges.
    const int room = r.right - r.left - 6;
    while (!text.empty() && extent(dc, text) > room)
        text.pop_back();
    const int x = r.left + (r.right - r.left - extent(dc, text)) / 2;
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, x, r.top + 3, text.c_str(), static_cast<int>(text.size()));
    SelectObject(dc, oldFont);
    if (focus) {
        const RECT frame {r.left + 3, r.top + 3, r.right - 3, r.bottom - 2};
        DrawFocusRect(dc, &frame);
    }
}

void GOwnerDrawTabStrip::drawStrip(HDC dc, const RECT& area, bool focus)
{
    RECT fill = area;
    GUIResources::fillButtonFace(dc, fill);
    RECT first;
    tabRect(0, first);
    // The body starts at the last pixel row of the tabs, b - 1, so its top edge and their lower
    // edges share one line.
    const LONG b = first.bottom, right = area.right, bottom = area.bottom;
    const SystemPen shadow(COLOR_BTNSHADOW), highlight(COLOR_BTNHIGHLIGHT);
    polyline(dc, shadow.get(), {{right - 2, b}, {right - 2, bottom}});
    polyline(dc, GetStockObject(BLACK_PEN), {{right - 1, b - 1}, {right - 1, bottom}});
    polyline(dc, highlight.get(), {{0, bottom}, {0, b - 1}, {right - 1, b - 1}});
    for (int16_t i = 0; i < m_count; ++i)
        if (i != m_selected) drawTab(dc, i, false);
    // Drawn last so that its larger rectangle covers its neighbours' edges and the body's top line
    // beneath it. A selection outside the tabs draws none as selected.
    if (m_selected >= 0 && m_selected < m_count) drawTab(dc, m_selected, focus);
}

void GOwnerDrawTabStrip::onDrawItem(const DRAWITEMSTRUCT& item, bool isThisItem)
{
    SetMapMode(item.hDC, MM_TEXT);
    if (isThisItem) {
        drawStrip(item.hDC, item.rcItem, (item.itemState & ODS_FOCUS) != 0);
        return;
    }
    const LONG w = item.rcItem.right, h = item.rcItem.bottom;
    const SystemPen shadow(COLOR_BTNSHADOW), highlight(COLOR_BTNHIGHLIGHT);
    polyline(item.hDC, shadow.get(), {{w - 2, 0}, {w - 2, h - 2}, {0, h - 2}});
    // The extra final point, one pixel on, makes LineTo paint the corner at {0, h - 1}; the
    // highlight below does the same for {0, 0}.
    polyline(item.hDC, GetStockObject(BLACK_PEN), {{w - 1, 0}, {w - 1, h - 1}, {0, h - 1}, {1, h - 1}});
    polyline(item.hDC, highlight.get(), {{0, h - 2}, {0, 0}, {0, 1}});
}

// Paints at once through a window DC, without waiting for a draw message.
void GOwnerDrawTabStrip::redraw(HWND window, bool focus)
{
    HDC dc = GetDC(window);
    if (!dc) return;
    RECT area {};
    GetClientRect(window, &area);
    drawStrip(dc, area, focus);
    ReleaseDC(window, dc);
}
