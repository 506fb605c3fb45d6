/*
 * Draws the printer picture from a memory DC shared by the picture controls of one sheet, and
 * turns clicks on it into setting changes. Controls count themselves in on construction and out on
 * destruction; the first to attach creates the DC and the last to go frees it. display() reads
 * selection and flags from the regions object, and a whole-item WM_DRAWITEM copies the shared
 * bitmap, rebuilding it when the flags differ from those last drawn. A click runs the other way,
 * from hit test through m_selected to onCommand() and a redraw.
 */
#include "uiplugin/pictures/GPictureControl.h"

#include "platform/dc/DeviceContext.h"
#include "platform/dc/WinGdi.h"
#include "platform/resources/Resources.h"
#include "uiplugin/pictures/GPictureContext.h"
#include "uiplugin/sheet/GUIResources.h"

namespace {

constexpr int kOverlayFlag = 8;
// The colour the overlay's background becomes before its mask is made.
constexpr COLORREF kOverlayKey = 0x8080;

// Fills the connected area that has the colour of the start pixel. SelectObject must put the old
// brush back before the delete, since a selected brush can't be deleted.
void floodFrom(HDC dc, int x, int y, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush) return;
    HGDIOBJ old = SelectObject(dc, brush);
    ExtFloodFill(dc, x, y, GetPixel(dc, x, y), FLOODFILLSURFACE);
    SelectObject(dc, old);
    DeleteObject(brush);
}

HBITMAP loadBitmap(UINT id)
{
    HMODULE library = GUIResources::resourceModule();
    return library ? LoadBitmapW(library, MAKEINTRESOURCEW(static_cast<WORD>(id))) : nullptr;
}

}  // namespace

// The base gets the raw pointer before m_regions takes ownership; bases are initialised before
// members, and moving a unique_ptr leaves the object where it is.
GPictureControl::GPictureControl(std::unique_ptr<GPictureRegions> regions, const Item* items, int interactive)
    : GDialogControl(regions.get(), items), m_regions(std::move(regions)), m_interactive(interactive)
{
    if (GPictureContext* context = m_regions->sharedContext()) {
        if (++context->users == 1) context->dc = nullptr;
    }
}

GPictureControl::~GPictureControl()
{
    GPictureContext* context = m_regions->sharedContext();
    if (!context || --context->users > 0) return;
    if (context->dc) {
        // A bitmap can't be deleted while it is selected, so the DC gets its first bitmap back
        // before the shared one is deleted. The record goes last because it holds these handles.
        if (context->oldBitmap) SelectObject(context->dc, context->oldBitmap);
        if (context->bitmap) DeleteObject(context->bitmap);
        DeleteDC(context->dc);
    }
    m_regions->dropSharedContext();
}

HWND GPictureControl::item() const { return GetDlgItem(window(), static_cast<int>(itemId(0))); }

void GPictureControl::onAttach()
{
    m_hand = GUIResources::handCursor();
    HWND picture = item();
    // With a class cursor set, Windows would put it back on mouse moves and undo updateCursor().
    // The change applies to the whole window class, not to this item alone.
    if (picture) SetClassLongPtrW(picture, GCL_HCURSOR, 0);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    display(0);
    RECT area {};
    if (picture) GetWindowRect(picture, &area);
    RECT size {};
    GUIResources::bitmapSize(kPrinterBitmap, size);
    m_width = size.right - size.left;
    m_height = size.bottom - size.top;
    // Centres the bitmap in the item: an item 200 wide and a bitmap 140 wide give an x origin of
    // 30.
    m_regions->setOrigin(((area.right - area.left) - m_width) / 2, ((area.bottom - area.top) - m_height) / 2);
    GPictureContext* context = m_regions->sharedContext();
    // Any handle already present means that another control of the sheet has set up the context,
    // which is then used as it is.
    if (!context || context->dc || context->bitmap || context->oldBitmap) return;
    HDC pageDC = GetDC(window());
    context->dc = CreateCompatibleDC(pageDC);
    if (context->dc && m_width > 0 && m_height > 0) {
        context->bitmap = CreateCompatibleBitmap(pageDC, m_width, m_height);
        if (context->bitmap) context->oldBitmap = SelectObject(context->dc, context->bitmap);
    }
    ReleaseDC(window(), pageDC);
    m_flags = 0;
}

void GPictureControl::refresh(int all)
{
    if (!m_regions->changed() && !all) return;
    display(all);
    if (HWND picture = item()) InvalidateRect(picture, nullptr, FALSE);
}

void GPictureControl::display(int)
{
    m_selected = m_regions->value();
    m_flags = m_regions->flags();
}

void GPictureControl::onCommand() { m_regions->setValue(m_selected); }

int GPictureControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DRAWITEM: {
        const auto* drawn = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (drawn && drawn->CtlID == itemId(0) && (drawn->itemAction & ODA_DRAWENTIRE)) draw(*drawn);
        return 0;
    }
    case WM_COMMAND: {
        if (!m_interactive) return 0;
        updateCursor();
        if (LOWORD(wParam) != itemId(0) || HIWORD(wParam) != BN_CLICKED || (m_regions->accessFlags() & 1)) return 0;
        POINT at {};
        // BN_CLICKED carries no position, so the cursor's present place stands in for the click's.
        GetCursorPos(&at);
        ScreenToClient(item(), &at);
        const int16_t hit = m_regions->hitTest(at.x, at.y);
        if (hit == GPictureRegions::kNoRegion) return 0;
        m_selected = hit;
        onCommand();
        InvalidateRect(item(), nullptr, FALSE);
        return 1;
    }
    case WM_SETCURSOR:
        if (m_interactive) updateCursor();
        return 0;
    default:
        return 0;
    }
}

void GPictureControl::updateCursor()
{
    HWND picture = item();
    if (!picture) return;
    POINT at {};
    GetCursorPos(&at);
    ScreenToClient(picture, &at);
    if (m_regions->hitTest(at.x, at.y) != GPictureRegions::kNoRegion) {
        // Over a region of a locked picture the cursor is left alone, so no hand invites a click
        // that WM_COMMAND would ignore.
        if (m_regions->accessFlags() & 1) return;
        SetCursor(m_hand);
        // Remembered so that the arrow is set once on leaving a region, not on every message.
        m_handShown = true;
    } else if (m_handShown) {
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        m_handShown = false;
    }
}

// Loads the printer bitmap anew into the shared DC instead of undoing the overlay, so switching
// the flag off needs no saved copy of the plain picture.
void GPictureControl::rebuild(GPictureContext& context)
{
    HBITMAP fresh = loadBitmap(kPrinterBitmap);
    if (!fresh) return;
    HGDIOBJ previous = SelectObject(context.dc, fresh);
    // The replaced bitmap is freed here, but never the one the DC was created with, which the
    // destructor still has to select back.
    if (previous && previous != context.oldBitmap) DeleteObject(previous);
    context.bitmap = fresh;
    // The corner pixel is taken as background; its connected area gets the dialog's face colour so
    // that the picture blends in.
    floodFrom(context.dc, 0, 0, GetSysColor(COLOR_BTNFACE));
    if (m_flags & kOverlayFlag) {
        HBITMAP overlay = loadBitmap(kOverlayBitmap);
        HDC overlayDC = overlay ? CreateCompatibleDC(context.dc) : nullptr;
        HBITMAP mask = CreateBitmap(m_width, m_height, 1, 1, nullptr);
        HDC maskDC = mask ? CreateCompatibleDC(context.dc) : nullptr;
        if (overlayDC && maskDC) {
            HGDIOBJ oldOverlay = SelectObject(overlayDC, overlay);
            HGDIOBJ oldMask = SelectObject(maskDC, mask);
            floodFrom(overlayDC, 0, 0, kOverlayKey);
            // A copy from a colour DC to a monochrome one turns pixels of the source's background
            // colour white and all others black, so the key colour must be set before this copy.
            const COLORREF background = SetBkColor(overlayDC, kOverlayKey);
            BitBlt(maskDC, 0, 0, m_width, m_height, overlayDC, 0, 0, SRCCOPY);
            SetBkColor(overlayDC, background);
            // The mask is white where the overlay has its background:
            // XOR, AND, XOR keeps the printer there and puts the overlay
            // everywhere else.
            BitBlt(context.dc, 0, 0, m_width, m_height, overlayDC, 0, 0, SRCINVERT);
            BitBlt(context.dc, 0, 0, m_width, m_height, maskDC, 0, 0, SRCAND);
            BitBlt(context.dc, 0, 0, m_width, m_height, overlayDC, 0, 0, SRCINVERT);
            SelectObject(maskDC, oldMask);
            SelectObject(overlayDC, oldOverlay);
        }
        if (maskDC) DeleteDC(maskDC);
        if (mask) DeleteObject(mask);
        if (overlayDC) DeleteDC(overlayDC);
        if (overlay) DeleteObject(overlay);
    }
    // Set only after the printer bitmap was loaded; after a failed load the flags still differ and
    // the next draw tries again.
    context.drawnFlags = m_flags;
}

void GPictureControl::draw(const DRAWITEMSTRUCT& drawn)
{
    GPictureContext* context = m_regions->sharedContext();
    if (!context || !context->dc) return;
    if (m_flags != context->drawnFlags) rebuild(*context);
    const POINT origin = m_regions->origin();
    BitBlt(drawn.hDC, origin.x, origin.y, m_width, m_height, context->dc, 0, 0, SRCCOPY);
    // The mark goes on the item's DC after the copy, so the shared bitmap stays unmarked for the
    // other controls.
    if (m_interactive && m_selected != GPictureRegions::kNoRegion) m_regions->highlight(drawn, m_selected);
}

void GPictureControl::copyPictureTo(int x, int y)
{
    GPictureContext* context = m_regions->sharedContext();
    if (context && context->dc) BitBlt(context->dc, x, y, m_width, m_height, context->dc, 0, 0, SRCCOPY);
}
