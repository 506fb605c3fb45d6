/*
 * Runs the service dialogs with one C++ object per dialog kind. A caller may first reset or
 * prepare the object of a kind, then passes the procedure from ServiceDialogProc to
 * RunServiceDialog, which blocks until the dialog ends. Each window message goes through kindProc
 * and obtain to Dispatch, which splits it among handlers that the derived classes replace. The
 * answer comes back as the id of the closing button and, for some kinds, in a record of the
 * caller's that the object points to while the dialog is open.
 */
#include "toolbox/services/ServiceDialogs.h"

#include "platform/dc/DeviceContext.h"
#include "platform/kvcommon/CSDraw.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/spooler/Winspool.h"
#include "toolbox/services/CToolboxCap.h"
#include "toolbox/services/ServiceProcedures.h"
#include "toolbox/services/SvcResources.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kv::svc {

namespace {

constexpr int kSeparator = 843;
constexpr int kBanner = 954;
constexpr int kBannerBitmap = 2751;
constexpr int kPicture = 3504;
constexpr int kNoPicture = 3503;
constexpr int kMessage = 842;
constexpr int kSelfTestText = 841;
constexpr COLORREF kKeyColour = RGB(128, 0, 0);

// The alignment groups: first button, the middle button (value 0) and the
// step between neighbouring values. At initialisation each group holds its
// own marker of "not chosen".
struct AlignGroup {
    int first;
    int middle;
    int scale;
    int32_t AlignSelection::*field;
    // Must lie outside the values the buttons can give, which run from -2 to 2 at scale 1 and from
    // -8 to 8 at scale 4.
    int32_t unchosen;
};
// Each group owns five consecutive ids from its first button on. The ranges must not overlap,
// because OnCommand takes the first group that matches.
constexpr AlignGroup kAlignGroups[] = {
    {1410, 1412, 1, &AlignSelection::groupA, 0xFFFFFE},
    {1415, 1417, 4, &AlignSelection::groupB, 0xFFFFFF},
    {1420, 1422, 1, &AlignSelection::groupC, 0xFFFFFE},
    {1425, 1427, 4, &AlignSelection::groupD, 0xFFFFFF},
    {1432, 1434, 4, &AlignSelection::groupE, 0xFFFFFA},
};
constexpr int kContinue = 3507;

constexpr int kCalibrateFirstChoice = 1500, kCalibrateLastChoice = 1508, kCalibrateDone = 890;
constexpr int kCalibrateFirstPicture = 1511, kCalibrateLastPicture = 1528, kCalibratePicture = 75;

constexpr int kAlign = 4009, kClean = 4010, kCalibrate = 4013, kCalibrateLabel = 4020;
constexpr uint32_t kFeatureCalibrate = 0x10;

// One kind: its object's class, picture and lists (each ends at 0).
struct KindInfo {
    std::unique_ptr<CServiceDialog> (*make)(const KindInfo&);
    int picture;
    // The constructor reads up to the first 0, which the unfilled elements supply, so at most five
    // fonts and three end ids may be listed.
    uint16_t fonts[6];
    uint16_t ends[4];
};

template <class T>
std::unique_ptr<CServiceDialog> make(const KindInfo& info)
{
    return std::make_unique<T>(info.picture, info.fonts, info.ends);
}

// Rows are picked by DialogKind value, so their order must follow that enumeration. The alignment
// row has no end ids because its class closes the dialog itself.
const KindInfo kKinds[eDialog_KindCount] = {
    {make<CServiceDialog>, 67, {850, 851, 852}, {1409, 2}},
    {make<CAlignSelectDialog>, 0, {853, 854, 855, 856}, {}},
    {make<CServiceDialog>, 73, {857, 858}, {1}},
    {make<CServiceDialog>, 69, {860, 861}, {1400, 2}},
    {make<CServiceDialog>, 70, {862, 863, 864}, {1401, 2}},
    {make<CServiceDialog>, 70, {865, 866, 867, 868}, {1402, 2}},
    {make<CServiceDialog>, 70, {869, 870}, {2}},
    {make<CTextDialog>, 0, {841}, {1}},
    {make<CSelfTestDialog>, 71, {841}, {1, 2}},
    {make<CServiceDialog>, 74, {884, 885, 886}, {888, 889, 2}},
    {make<CCalibrateDialog>, 0, {887}, {2}},
    {make<CPrinterServicesDialog>, 0, {}, {1}},
};

// The process-wide set: one object per kind and the button-face brush. The
// worker thread and the user-interface thread may both reach it, so a slot
// is taken under the lock; the object itself is used on its dialog's thread.
struct DialogSet {
    std::mutex lock;
    std::array<std::unique_ptr<CServiceDialog>, eDialog_KindCount> slots;
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    ~DialogSet()
    {
        // The objects go first, while the brush their dialogs paint with still exists.
        for (auto& slot : slots)
            slot.reset();
        if (brush) DeleteObject(brush);
    }
};

DialogSet& dialogSet()
{
    static DialogSet set;
    return set;
}

// Makes the object on first use. The lock is released on return, so the pointer is good only until
// the slot is reset or prepared again.
CServiceDialog* obtain(DialogKind kind)
{
    DialogSet& set = dialogSet();
    std::lock_guard guard(set.lock);
    auto& slot = set.slots[kind];
    if (!slot) slot = kKinds[kind].make(kKinds[kind]);
    return slot.get();
}

// A dialog procedure receives no context pointer, so the kind is fixed at compile time and each
// kind has its own function. The object is looked up again for every message.
template <DialogKind K>
INT_PTR kindProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CServiceDialog* dialog = obtain(K);
    return dialog ? dialog->Dispatch(window, message, wParam, lParam) : 0;
}

// Expands to one kindProc per kind, in enumeration order, so that a kind indexes the table
// directly.
template <size_t... I>
constexpr std::array<DLGPROC, sizeof...(I)> procTable(std::index_sequence<I...>)
{
    return {kindProc<static_cast<DialogKind>(I)>...};
}
constexpr auto kProcs = procTable(std::make_index_sequence<eDialog_KindCount>());

// Every pixel of the key colour becomes the button face, unless the face is
// that colour itself.
void replaceKeyColour(HBITMAP bitmap, HDC like)
{
    // The bitmap is changed in place. A cached picture therefore keeps the face colour of the
    // drawing that converted it, and later passes find no key colour left.
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    BITMAP info {};
    if (face == kKeyColour || !bitmap || GetObjectA(bitmap, sizeof info, &info) != sizeof info) return;
    HDC dc = CreateCompatibleDC(like);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < info.bmHeight; ++y)
        for (int x = 0; x < info.bmWidth; ++x)
            if (GetPixel(dc, x, y) == kKeyColour) SetPixel(dc, x, y, face);
    SelectObject(dc, old);
    DeleteDC(dc);
}

HBITMAP loadBitmap(int id) { return id ? LoadBitmapA(SvcModule(), MAKEINTRESOURCEA(static_cast<WORD>(id))) : nullptr; }

}  // namespace

PictureFit FitPicture(int itemWidth, int itemHeight, int bitmapWidth, int bitmapHeight)
{
    if (bitmapWidth <= 0 || bitmapHeight <= 0 || itemWidth <= 0 || itemHeight <= 0) return {};
    // With at least 3 pixels to spare both ways the bitmap keeps its size and is centred: 100 x 50
    // in an item of 200 x 100 lands at (50, 25).
    if (itemWidth - bitmapWidth >= 3 && itemHeight - bitmapHeight >= 3)
        return {(itemWidth - bitmapWidth) / 2, (itemHeight - bitmapHeight) / 2, bitmapWidth, bitmapHeight};
    // 64-bit products: an item of 20 million pixels must not overflow.
    int64_t percent = std::min((100LL * itemWidth - 400) / bitmapWidth, (100LL * itemHeight - 400) / bitmapHeight);
    // This branch only shrinks, by one percentage for both sides, and the 400 keeps 4 pixels free.
    // A 400 x 200 bitmap in a 204 x 104 item gets 50 percent, so 200 x 100 at (2, 2). An item side
    // of 4 pixels or fewer leaves nothing to draw.
    if (percent <= 0) return {};
    auto width = static_cast<int>(bitmapWidth * percent / 100), height = static_cast<int>(bitmapHeight * percent / 100);
    if (width <= 0 || height <= 0) return {};
    return {(itemWidth - width) / 2, (itemHeight - height) / 2, width, height};
}

CServiceDialog::CServiceDialog(int pictureId, const uint16_t* fontList, const uint16_t* endList)
    : m_pictureId(pictureId)
{
    for (const uint16_t* id = fontList; id && *id; ++id)
        m_fontList.push_back(*id);
    for (const uint16_t* id = endList; id && *id; ++id)
        m_endList.push_back(*id);
}

// The controls use m_font without owning it, so the dialog has to be closed before its object is
// destroyed.
CServiceDialog::~CServiceDialog()
{
    if (m_font) DeleteObject(m_font);
    if (m_picture) DeleteObject(m_picture);
    if (m_banner) DeleteObject(m_banner);
}

INT_PTR CServiceDialog::OnInitDialog(HWND window, LPARAM parameter)
{
    // Derived classes hand their own parameter on to here. It must be null or start with the
    // layout of ServiceDialogRecord, because the window handle is written through it.
    m_result = reinterpret_cast<ServiceDialogRecord*>(parameter);
    if (m_result) m_result->window = window;
    SetNormalFont(window);
    HWND parent = GetParent(window);
    CSCenterWindow(window, IsWindow(parent) ? parent : nullptr);
    SetForegroundWindow(window);
    // A non-zero answer lets Windows set the keyboard focus to the default control.
    return 1;
}

INT_PTR CServiceDialog::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(window, lParam);
    case WM_COMMAND:
        return OnCommand(
            window, LOWORD(static_cast<uintptr_t>(wParam)), lParam, HIWORD(static_cast<uintptr_t>(wParam)));
    case WM_SYSCOMMAND:
        return OnSysCommand(window, wParam);
    case WM_DRAWITEM:
        return OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    default:
        // The colour messages have consecutive numbers, so one range check covers them. For these
        // a dialog procedure returns the brush itself as its result.
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
            return reinterpret_cast<INT_PTR>(OnCtlColor(reinterpret_cast<HDC>(wParam)));
        return 0;
    }
}

int CServiceDialog::OnCommand(HWND window, int commandId, LPARAM, int)
{
    // The id of the button becomes the dialog's result. The notification code is not looked at.
    if (std::find(m_endList.begin(), m_endList.end(), commandId) != m_endList.end()) EndDialog(window, commandId);
    return 1;
}

HBRUSH CServiceDialog::OnCtlColor(HDC dc)
{
    // Without this, text would be drawn on boxes of the device context's background colour instead
    // of on the brush.
    SetBkMode(dc, TRANSPARENT);
    return ServiceDialogBrush();
}

int CServiceDialog::OnDrawItem(const DRAWITEMSTRUCT* item)
{
    if (!item) return 0;
    const RECT& r = item->rcItem;
    switch (item->CtlID) {
    case kSeparator: {
        // An etched line: shadow along the top edge, highlight one pixel below.
        const struct {
            int colour, y;
        } lines[] = {{COLOR_BTNSHADOW, r.top}, {COLOR_BTNHIGHLIGHT, r.top + 1}};
        for (const auto& line : lines) {
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(line.colour));
            HGDIOBJ old = SelectObject(item->hDC, pen);
            MoveToEx(item->hDC, r.left, line.y, nullptr);
            LineTo(item->hDC, r.right, line.y);
            // The pen must be out of the device context before it is deleted, as GDI does not
            // delete a selected pen.
            SelectObject(item->hDC, old);
            DeleteObject(pen);
        }
        return 1;
    }
    case kBanner:
        if (!m_banner) m_banner = loadBitmap(kBannerBitmap);
        DrawPicture(m_banner, item, false);
        return 1;
    case 1664:
    case 1667:
    case 1668: {
        // For these three controls the control id is also the bitmap's resource id. The bitmap is
        // loaded for each drawing and freed at once, unlike the cached banner and picture.
        HBITMAP own = loadBitmap(static_cast<int>(item->CtlID));
        DrawPicture(own, item, false);
        if (own) DeleteObject(own);
        return 1;
    }
    case kPicture:
        // Loaded at the first drawing and kept until the object dies, so a picture id set after
        // that has no effect. A failed load is tried again at the next drawing.
        if (!m_picture) m_picture = loadBitmap(m_pictureId);
        DrawPicture(m_picture, item, true);
        return 1;
    case kNoPicture:
        // Reports the item as drawn while leaving it blank.
        return 1;
    default:
        return 0;
    }
}

int CServiceDialog::OnSysCommand(HWND window, WPARAM command)
{
    // Windows uses the low four bits of the command internally, so they are masked off: 0xF063
    // still counts as SC_CLOSE, 0xF060.
    if ((command & 0xFFF0) != SC_CLOSE) return 0;
    EndDialog(window, IDCANCEL);
    return 1;
}

void CServiceDialog::EndDialog(HWND window, int result)
{
    // The record belongs to the caller and may be gone once the dialog returns, while this object
    // lives on. Dropping the pointer keeps late messages from writing to it.
    m_result = nullptr;
    ::EndDialog(window, result);
}

void CServiceDialog::SetNormalFont(HWND window)
{
    if (!m_font) {
        LOGFONTA font {};
        auto own = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
        if (!own || GetObjectA(own, sizeof font, &font) != sizeof font) return;
        // The font is the dialog's own one with normal weight, made once and then shared by the
        // controls in m_fontList. If the dialog reports no font, the controls keep what they have.
        font.lfWeight = FW_NORMAL;
        m_font = CreateFontIndirectA(&font);
    }
    if (!m_font) return;
    for (uint16_t id : m_fontList)
        SendDlgItemMessageA(window, id, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), 0);
}

void CServiceDialog::DrawPicture(HBITMAP bitmap, const DRAWITEMSTRUCT* item, bool fitted)
{
    BITMAP info {};
    if (!bitmap || GetObjectA(bitmap, sizeof info, &info) != sizeof info) return;
    // Has to come before the bitmap is selected below, because a bitmap can be selected into only
    // one device context at a time.
    replaceKeyColour(bitmap, item->hDC);
    const RECT& r = item->rcItem;
    PictureFit at = fitted ? FitPicture(r.right - r.left, r.bottom - r.top, info.bmWidth, info.bmHeight)
                           : PictureFit {0, 0, info.bmWidth, info.bmHeight};
    if (!at.Draws()) return;
    HDC source = CreateCompatibleDC(item->hDC);
    if (!source) return;
    HGDIOBJ old = SelectObject(source, bitmap);
    if (at.width == info.bmWidth && at.height == info.bmHeight)
        BitBlt(item->hDC, r.left + at.x, r.top + at.y, at.width, at.height, source, 0, 0, SRCCOPY);
    else
        StretchBlt(item->hDC, r.left + at.x, r.top + at.y, at.width, at.height, source, 0, 0, info.bmWidth,
            info.bmHeight, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

INT_PTR CTextDialog::OnInitDialog(HWND window, LPARAM parameter)
{
    auto* param = reinterpret_cast<const TextDialogParam*>(parameter);
    if (param) {
        SetDlgItemTextA(window, kMessage, param->message ? param->message : "");
        SetWindowTextA(window, param->title ? param->title : "");
    }
    // The base gets the nested result record, not the parameter itself. Without a parameter the
    // texts of the template stay.
    return CServiceDialog::OnInitDialog(window, reinterpret_cast<LPARAM>(param ? param->result : nullptr));
}

INT_PTR CAlignSelectDialog::OnInitDialog(HWND window, LPARAM parameter)
{
    auto* selection = reinterpret_cast<AlignSelection*>(parameter);
    // The markers are written at every opening, so choices left in a reused record do not count as
    // made.
    if (selection)
        for (const auto& group : kAlignGroups)
            selection->*group.field = group.unchosen;
    // The selection record begins with the window field the base writes.
    static_assert(offsetof(AlignSelection, dialog) == 0);
    return CServiceDialog::OnInitDialog(window, parameter);
}

bool CAlignSelectDialog::AllChosen() const
{
    auto* selection = reinterpret_cast<const AlignSelection*>(m_result);
    if (!selection) return false;
    return std::none_of(std::begin(kAlignGroups), std::end(kAlignGroups),
        [&](const AlignGroup& group) { return selection->*group.field == group.unchosen; });
}

int CAlignSelectDialog::OnCommand(HWND window, int commandId, LPARAM, int)
{
    auto* selection = reinterpret_cast<AlignSelection*>(m_result);
    for (const auto& group : kAlignGroups) {
        if (commandId < group.first || commandId > group.first + 4) continue;
        CheckRadioButton(window, group.first, group.first + 4, commandId);
        // In group B button 1419 gives 4 * (1419 - 1417) = 8; in group A button 1410 gives 1 *
        // (1410 - 1412) = -2.
        if (selection) selection->*group.field = group.scale * (commandId - group.middle);
        return 1;
    }
    // Until every group has a choice, Continue does nothing. AllChosen also answers false for a
    // null record, so selection can be used below.
    if (commandId == kContinue && AllChosen()) {
        // Division truncates toward zero: A = 2, C = -1 gives 0.
        selection->meanAC = (selection->groupA + selection->groupC) / 2;
        selection->meanBD = (selection->groupB + selection->groupD) / 2;
        EndDialog(window, kContinue);
    } else if (commandId == IDCANCEL) {
        EndDialog(window, IDCANCEL);
    }
    return 1;
}

int CAlignSelectDialog::OnSysCommand(HWND window, WPARAM command)
{
    if ((command & 0xFFF0) != SC_CLOSE) return 0;
    // The close command counts only once all groups are chosen. Before that the answer 1 still
    // marks it as handled, which keeps the default processing from closing the dialog.
    if (AllChosen()) EndDialog(window, IDCANCEL);
    return 1;
}

INT_PTR CSelfTestDialog::OnInitDialog(HWND window, LPARAM parameter)
{
    auto* texts = reinterpret_cast<const SelfTestParam*>(parameter);
    // Loaded as a data file, the library gives its strings without running any code. A string that
    // cannot be loaded leaves the template's text in place, and one over 255 characters is cut.
    if (HMODULE resources = texts ? LoadLibraryExA("KVTBRES.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE) : nullptr) {
        char text[256];
        if (LoadStringA(resources, texts->title, text, sizeof text) > 0) SetWindowTextA(window, text);
        if (LoadStringA(resources, texts->text, text, sizeof text) > 0) SetDlgItemTextA(window, kSelfTestText, text);
        if (LoadStringA(resources, texts->button, text, sizeof text) > 0) SetDlgItemTextA(window, IDOK, text);
        FreeLibrary(resources);
    }
    return CServiceDialog::OnInitDialog(window, parameter);
}

int CCalibrateDialog::OnCommand(HWND window, int commandId, LPARAM lParam, int notification)
{
    if (commandId >= kCalibrateFirstChoice && commandId <= kCalibrateLastChoice) {
        m_choice = commandId;
        return 1;
    }
    if (commandId == kCalibrateDone) {
        // Done is ignored until a choice has been made. The dialog's result is then 890, not the
        // choice, which stays in m_choice.
        if (m_choice) EndDialog(window, kCalibrateDone);
        return 1;
    }
    return CServiceDialog::OnCommand(window, commandId, lParam, notification);
}

int CCalibrateDialog::OnDrawItem(const DRAWITEMSTRUCT* item)
{
    if (item && item->CtlID >= kCalibrateFirstPicture && item->CtlID <= kCalibrateLastPicture) {
        // All the picture controls from 1511 to 1528 share one bitmap. It can use m_picture
        // because this kind has picture id 0 in the table.
        if (!m_picture) m_picture = loadBitmap(kCalibratePicture);
        DrawPicture(m_picture, item, true);
        return 1;
    }
    return CServiceDialog::OnDrawItem(item);
}

INT_PTR CPrinterServicesDialog::OnInitDialog(HWND window, LPARAM parameter)
{
    auto* param = reinterpret_cast<const PrinterServicesParam*>(parameter);
    if (param && param->printerName) std::strncpy(m_printer, param->printerName, sizeof m_printer - 1);
    // The object outlives its dialog, so a port from an earlier opening is cleared in case the
    // lookup below fails.
    m_port[0] = 0;
    HANDLE printer = nullptr;
    if (OpenPrinterA(m_printer, &printer, nullptr)) {
        DWORD needed = 0;
        GetPrinterA(printer, 5, nullptr, 0, &needed);
        // The first call only asks for the size. Elements of 8 bytes align the structure's
        // pointers, and the division is rounded up: 100 bytes need 13 elements. The port name lies
        // in this same buffer, so it is copied out before the buffer goes.
        std::vector<uint64_t> info(needed / 8 + 1);
        if (needed && GetPrinterA(printer, 5, reinterpret_cast<LPBYTE>(info.data()), needed, &needed)) {
            auto* five = reinterpret_cast<const PRINTER_INFO_5A*>(info.data());
            if (five->pPortName) std::strncpy(m_port, five->pPortName, sizeof m_port - 1);
        }
        ClosePrinter(printer);
    }
    uint32_t record[20] = {};
    ReadPrinterCapability(m_printer, eCapItem_CapabilityRecord, record, sizeof record);
    // The record starts as zeros, so calibration is also hidden when nothing could be read into
    // it.
    if (!(record[0] & kFeatureCalibrate)) {
        ShowWindow(GetDlgItem(window, kCalibrate), SW_HIDE);
        ShowWindow(GetDlgItem(window, kCalibrateLabel), SW_HIDE);
    }
    INT_PTR result = CServiceDialog::OnInitDialog(window, parameter);
    // Centred on its owner, the dialog still stays on the screen.
    RECT at {};
    // Checked after the base call, which does the centring. A negative left or top moves the
    // dialog to the corner (0, 0) without resizing it.
    if (GetWindowRect(window, &at) && (at.left < 0 || at.top < 0))
        SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return result;
}

int CPrinterServicesDialog::OnCommand(HWND window, int commandId, LPARAM lParam, int notification)
{
    // The three services run with this dialog as their window, and it stays open afterwards;
    // closing is left to the base class.
    switch (commandId) {
    case kAlign:
        AlignPenService(m_printer, m_port, 0, window);
        return 1;
    case kClean:
        CleanPenService(m_printer, m_port, 0, window);
        return 1;
    case kCalibrate:
        CalibrateColor(m_printer, m_port, 0, window);
        return 1;
    default:
        return CServiceDialog::OnCommand(window, commandId, lParam, notification);
    }
}

DLGPROC ServiceDialogProc(DialogKind kind) { return kind >= 0 && kind < eDialog_KindCount ? kProcs[kind] : nullptr; }

void ResetServiceDialog(DialogKind kind)
{
    DialogSet& set = dialogSet();
    std::lock_guard guard(set.lock);
    // The next message or preparation for this kind makes a new object. No dialog of the kind may
    // be open, since it would lose its state and font.
    set.slots[kind].reset();
}

void PrepareServiceDialog(DialogKind kind, int pictureId)
{
    DialogSet& set = dialogSet();
    std::lock_guard guard(set.lock);
    // A new object is made instead of changing the id in the old one, which may already have
    // loaded its bitmap.
    set.slots[kind] = kKinds[kind].make(kKinds[kind]);
    set.slots[kind]->SetPictureId(pictureId);
}

int ServiceDialogPicture(DialogKind kind)
{
    DialogSet& set = dialogSet();
    std::lock_guard guard(set.lock);
    // Answers 0 while no object exists, even for a kind whose table row names a picture.
    return set.slots[kind] ? set.slots[kind]->PictureId() : 0;
}

// The brush is shared and lives as long as the set, so callers must not delete it.
HBRUSH ServiceDialogBrush() { return dialogSet().brush; }

int16_t RunServiceDialog(HWND parent, uint16_t templateId, DLGPROC procedure, LPARAM parameter)
{
    HMODULE module = SvcModule();
    HRSRC found = module ? FindResourceA(module, MAKEINTRESOURCEA(templateId), RT_DIALOG) : nullptr;
    const void* dialog = found ? LockResource(LoadResource(module, found)) : nullptr;
    // A missing module or template gives -1, the same value DialogBoxIndirectParamA returns when
    // it fails.
    if (!dialog) return -1;
    INT_PTR result = DialogBoxIndirectParamA(module, dialog, parent, procedure, parameter);
    // The parent may have been destroyed while the dialog ran. If it still exists it is repainted
    // at once, without waiting for its message loop.
    if (IsWindow(parent)) {
        InvalidateRect(parent, nullptr, TRUE);
        UpdateWindow(parent);
    }
    return static_cast<int16_t>(result);
}

}  // namespace kv::svc
