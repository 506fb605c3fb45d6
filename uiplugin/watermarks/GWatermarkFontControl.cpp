/*
 * Fills four combo boxes and copies each choice into the working copy of the watermark definition.
 * Shade, style and colour entries carry their string id as item data, and that same id selects the
 * entry, is passed to the setter and picks the swatch. Face entries carry a character set instead,
 * so a new face stores both values. The boxes must be bound and filled before display can select
 * in them.
 */
#include "uiplugin/watermarks/GWatermarkFontControl.h"

#include "platform/dc/FontTable.h"
#include "uiplugin/sheet/GUIResources.h"

namespace {

constexpr int32_t kFontNeutralColour = 11067;
constexpr int32_t kFontColours[] = {11083, 11084, 11085, 11086, 11087, 11088};
constexpr int32_t kFontFirstShade = 11089, kFontLastShade = 11097;
constexpr int32_t kFontFirstStyle = 11061, kFontLastStyle = 11064;

void addStrings(GComboBoxAccess& combo, int32_t id)
{
    RWWString text;
    GUIResources::loadString(static_cast<UINT>(id), text);
    combo.addStringWithData(text, id);
}

// Called once for each family. Raster and vector fonts are skipped, and the return value 1 keeps
// the enumeration going; 0 would end it at that family.
int addOutlineFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD fontType, LPARAM lParam)
{
    if (font && (fontType & TRUETYPE_FONTTYPE) != 0)
        reinterpret_cast<GComboBoxAccess*>(lParam)->addStringWithData(RWWString(font->lfFaceName), font->lfCharSet);
    return 1;
}

}  // namespace

GWatermarkFontControl::GWatermarkFontControl(std::unique_ptr<GWatermarkDefinitions> definitions, const Item* items)
    : GDialogControl(definitions.get(), items), m_definitions(std::move(definitions))
{ }

GWatermarkFontControl::~GWatermarkFontControl() = default;

void GWatermarkFontControl::onAttach()
{
    m_face.bind(window(), static_cast<uint16_t>(itemId(0)));
    fillFaceList();
    m_shade.bind(window(), static_cast<uint16_t>(itemId(1)));
    fillShadeList();
    m_colour.bind(window(), static_cast<uint16_t>(itemId(3)));
    fillColourList();
    m_style.bind(window(), static_cast<uint16_t>(itemId(2)));
    fillStyleList();
}

void GWatermarkFontControl::fillFaceList()
{
    m_face.resetContent();
    HDC screen = GetDC(nullptr);
    // A null family name makes GDI report one font of each family rather than all the fonts of one
    // family.
    EnumFontFamiliesW(screen, nullptr, &addOutlineFamily, reinterpret_cast<LPARAM>(&m_face));
    if (screen) ReleaseDC(nullptr, screen);
}

void GWatermarkFontControl::fillShadeList()
{
    m_shade.resetContent();
    for (int32_t id = kFontFirstShade; id <= kFontLastShade; ++id)
        addStrings(m_shade, id);
}

void GWatermarkFontControl::fillColourList()
{
    m_colour.resetContent();
    addStrings(m_colour, kFontNeutralColour);
    // Without colour support the list ends after the neutral entry, and display and handleMessage
    // leave the stored colour alone.
    if (!m_definitions->colourCapable()) return;
    for (int32_t id : kFontColours)
        addStrings(m_colour, id);
}

void GWatermarkFontControl::fillStyleList()
{
    m_style.resetContent();
    for (int32_t id = kFontFirstStyle; id <= kFontLastStyle; ++id)
        addStrings(m_style, id);
}

void GWatermarkFontControl::display(int force)
{
    if (!m_definitions->anyChanged() && !force) return;
    RWWString face;
    m_definitions->workingFace(face);
    m_face.selectByText(face.toMultiByte());
    // A stored face that this screen lacks is replaced by Arial, else by the first entry. The
    // replacement is written to the working copy, so displaying can change the definition. With an
    // empty list the face becomes Arial with character set 1, which is DEFAULT_CHARSET.
    if (m_face.selection() < 0) {
        m_face.selectByText("Arial");
        if (m_face.selection() < 0) m_face.select(0);
        const int16_t selected = m_face.selection();
        RWCString chosen = "Arial";
        if (selected >= 0) m_face.selectedText(chosen);
        m_definitions->setCharSet(selected >= 0 ? static_cast<int16_t>(m_face.selectedData()) : 1);
        m_definitions->setFaceName(RWWString(chosen.data(), RWWString::multiByte));
    }
    m_style.selectByData(m_definitions->styleId());
    m_shade.selectByData(m_definitions->shadeId());
    if (m_definitions->colourCapable()) m_colour.selectByData(m_definitions->colourId());
}

// Drawing reports 0 even when the colour entry was painted. For the combo boxes only a changed
// selection counts; other notifications fall through with 0.
int GWatermarkFontControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item && item->CtlID == itemId(3)) drawColourItem(*item);
        return 0;
    }
    if (message != WM_COMMAND || HIWORD(wParam) != CBN_SELCHANGE) return 0;
    const uint32_t id = LOWORD(wParam);
    if (id == itemId(0)) {
        RWCString face;
        m_face.selectedText(face);
        m_definitions->setFaceName(RWWString(face.data(), RWWString::multiByte));
        // The character set goes with the face, since the same text in another set may need
        // different glyphs.
        m_definitions->setCharSet(static_cast<int16_t>(m_face.selectedData()));
    } else if (id == itemId(1)) {
        m_definitions->setShade(static_cast<int16_t>(m_shade.selectedData()));
    } else if (id == itemId(3)) {
        if (m_definitions->colourCapable()) m_definitions->setColour(static_cast<int16_t>(m_colour.selectedData()));
    } else if (id == itemId(2)) {
        m_definitions->setStyle(static_cast<int16_t>(m_style.selectedData()));
    } else {
        return 0;
    }
    return 1;
}

// The six ids follow the order of kFontColours. The neutral entry 11067 has no case of its own and
// gets the mid grey of the default.
COLORREF GWatermarkFontControl::swatchColour(int32_t id)
{
    switch (id) {
    case 11083:
        return RGB(255, 0, 0);
    case 11084:
        return RGB(255, 255, 0);
    case 11085:
        return RGB(0, 255, 0);
    case 11086:
        return RGB(0, 255, 255);
    case 11087:
        return RGB(0, 0, 255);
    case 11088:
        return RGB(255, 0, 255);
    default:
        return RGB(127, 127, 127);
    }
}

// Paints the swatch in the left quarter and the name in the rest. In an entry 120 wide and 20 high
// at 0,0 the quarter is 30, the fill covers 2 to 28 across and 3 to 17 down, and the text starts
// at 30 + 15 = 45.
void GWatermarkFontControl::drawColourItem(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    if (!dc) return;
    const RECT& area = item.rcItem;
    const int quarter = (area.right - area.left) / 4;
    const auto id = static_cast<int32_t>(item.itemData);

    RECT swatch {area.left, area.top, area.left + quarter, area.bottom};
    InflateRect(&swatch, -2, -3);
    HBRUSH fill = CreateSolidBrush(swatchColour(id));
    FillRect(dc, &swatch, fill);
    // The solid brush is made for each drawing and must be deleted here; the stock and system
    // brushes used below must not be.
    DeleteObject(fill);
    // Growing the rectangle by one pixel puts the black frame around the fill instead of over its
    // edge.
    InflateRect(&swatch, 1, 1);
    FrameRect(dc, &swatch, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    RECT rest {area.left + quarter, area.top, area.right, area.bottom};
    FillRect(dc, &rest, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));

    RWWString text;
    GUIResources::loadString(static_cast<UINT>(id), text);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    // Transparent mode keeps the text from painting its own background over the highlight.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    SIZE extent {0, 0};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.length()), &extent);
    TextOutW(dc, area.left + quarter + (area.right - area.left) / 8,
        area.top + (area.bottom - area.top - extent.cy) / 2, text.data(), static_cast<int>(text.length()));
    // The device context belongs to the sender of the message, so its colour, mode and font are
    // put back.
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

void GWatermarkFontControl::refreshState() { setState(m_definitions->state()); }
