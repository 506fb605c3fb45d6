/*
 * Runs property sheets as dialogs built in memory: a tab control, a row of buttons and one child
 * dialog per page. Pages are first turned into copied records behind handles; propertySheet claims
 * them, works out the sheet's size, creates it and either returns its window or runs a modal loop.
 * After that sheetProc drives everything: selectPage switches pages and makes their dialogs on
 * first use, apply and finish handle the buttons, and WM_DESTROY releases the pages. The records
 * and sheets sit in one shared store under modelLock, while notifications to pages are sent with
 * the lock released.
 */
#include "platform/ui/Prsht.h"
#include "platform/ui/WindowModel.h"

#include "platform/resources/Resources.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <cstring>

namespace kv::ui {
namespace {

using kv::platform::ansiToUtf16;
using kv::platform::DialogControl;
using kv::platform::DialogTemplate;

// A page: the caller's record, copied, and the dialog once it is made.
struct Page {
    bool wide = false;
    // The record's bytes alone are copied. Strings and templates it points to remain the caller's
    // and must stay valid while the page is in use.
    std::vector<uint8_t> record;  // PROPSHEETPAGEA or PROPSHEETPAGEW, dwSize bytes or more
    HWND hwnd = nullptr;
    bool changed = false;
    bool owned = false;  // handed to a sheet, which releases it

    PROPSHEETPAGEA* narrow() { return reinterpret_cast<PROPSHEETPAGEA*>(record.data()); }
    PROPSHEETPAGEW* wideRecord() { return reinterpret_cast<PROPSHEETPAGEW*>(record.data()); }
    // Both record forms begin with dwSize and dwFlags, so the flags can be read through either
    // one.
    DWORD flags() { return narrow()->dwFlags; }
    // Tells the page's callback about its creation or release, passing the copied record. Without
    // a callback the answer is 1, which lets the page in.
    UINT callback(HWND hwnd, UINT message)
    {
        if (!(flags() & PSP_USECALLBACK)) return 1;
        if (wide) return wideRecord()->pfnCallback ? wideRecord()->pfnCallback(hwnd, message, wideRecord()) : 1;
        return narrow()->pfnCallback ? narrow()->pfnCallback(hwnd, message, narrow()) : 1;
    }
    std::optional<DialogTemplate> dialog()
    {
        // With this flag pResource points to a template in memory; otherwise it names a resource
        // of the module.
        bool inMemory = flags() & PSP_DLGINDIRECT;
        return wide ? dialogTemplate(wideRecord()->hInstance, wideRecord()->pResource, true, inMemory)
                    : dialogTemplate(narrow()->hInstance, narrow()->pResource, false, inMemory);
    }
    // Tries the title text, then a string resource, then the caption of the page's template.
    // Pointer values below 0x10000 are resource IDs and must not be read as text.
    std::u16string title()
    {
        if (flags() & PSP_USETITLE) {
            if (wide && wideRecord()->pszTitle && reinterpret_cast<uintptr_t>(wideRecord()->pszTitle) >= 0x10000)
                return wideRecord()->pszTitle;
            if (!wide && narrow()->pszTitle && reinterpret_cast<uintptr_t>(narrow()->pszTitle) >= 0x10000)
                return ansiToUtf16(narrow()->pszTitle);
            // A title given as a string resource of the page's module.
            auto id = reinterpret_cast<uintptr_t>(
                wide ? static_cast<const void*>(wideRecord()->pszTitle) : static_cast<const void*>(narrow()->pszTitle));
            if (id != 0 && id < 0x10000) {
                char16_t text[256];
                HINSTANCE module = wide ? wideRecord()->hInstance : narrow()->hInstance;
                if (LoadStringW(module, static_cast<UINT>(id), text, 256) > 0) return text;
            }
        }
        // Reached without PSP_USETITLE, and also when the string resource could not be loaded.
        auto t = dialog();
        return t ? t->caption : std::u16string();
    }
};

// The pages are borrowed from Pages::byHandle. An index of -1 in current means that no page is
// shown, applied makes the sheet's result 1, and done is set once the sheet has been ended.
struct Sheet {
    std::vector<Page*> pages;
    int current = -1;
    bool applied = false;
    bool done = false;
};

// Owns the pages and the sheets' state. A handle is a counter value and not an address, so looking
// up the handle of a released page finds nothing instead of touching freed memory.
struct Pages {
    std::map<uintptr_t, std::unique_ptr<Page>> byHandle;
    std::map<HWND, Sheet> sheets;
    uintptr_t next = 0x40010;
};

Pages& pages()
{
    static Pages* p = new Pages;
    return *p;
}

template <class Record>
HPROPSHEETPAGE makePage(const Record* record, bool wide)
{
    // The record may be longer than the structure, and the surplus is copied too, so a caller's
    // own data behind the structure reaches its dialog procedure. A shorter one is refused, since
    // its later fields would be read out of bounds.
    if (!record || record->dwSize < sizeof(Record)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto page = std::make_unique<Page>();
    page->wide = wide;
    page->record.resize(record->dwSize);
    std::memcpy(page->record.data(), record, record->dwSize);
    std::lock_guard guard(modelLock());
    uintptr_t value = pages().next;
    pages().next += 4;
    pages().byHandle[value] = std::move(page);
    return reinterpret_cast<HPROPSHEETPAGE>(value);
}

// The caller holds the lock, and the pointer is good until releasePage.
Page* pageOf(HPROPSHEETPAGE handle)
{
    auto it = pages().byHandle.find(reinterpret_cast<uintptr_t>(handle));
    return it == pages().byHandle.end() ? nullptr : it->second.get();
}

HPROPSHEETPAGE pageHandleOf(Page* page)
{
    for (auto& [value, p] : pages().byHandle)
        if (p.get() == page) return reinterpret_cast<HPROPSHEETPAGE>(value);
    return nullptr;
}

void releasePage(Page* page)
{
    // The callback comes first, as it still receives the record that the erase below frees. After
    // this call the page pointer is dead.
    page->callback(nullptr, PSPCB_RELEASE);
    std::lock_guard guard(modelLock());
    pages().byHandle.erase(reinterpret_cast<uintptr_t>(pageHandleOf(page)));
}

// The caller holds the lock. Adding or removing other sheets does not move this one, because the
// map keeps its entries in place.
Sheet* sheetOf(HWND sheet)
{
    auto it = pages().sheets.find(sheet);
    return it == pages().sheets.end() ? nullptr : &it->second;
}

LRESULT notifyPage(HWND sheet, HWND page, UINT code, LPARAM lParam = 0)
{
    // A missing page answers 0, which the callers take as no objection.
    if (!page) return 0;
    PSHNOTIFY n {{sheet, 0, code}, lParam};
    return SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Null when the sheet is unknown, has ended or shows no page. A modeless caller can poll this
// through PSM_GETCURRENTPAGEHWND to learn that the sheet is finished.
HWND currentPage(HWND sheet)
{
    std::lock_guard guard(modelLock());
    Sheet* s = sheetOf(sheet);
    return s && !s->done && s->current >= 0 ? s->pages[static_cast<size_t>(s->current)]->hwnd : nullptr;
}

// Makes the page's dialog inside the sheet's tab area.
bool createPage(HWND sheet, Page* page)
{
    // The dialog is made once and afterwards only hidden and shown, so its controls keep their
    // contents between visits.
    if (page->hwnd) return true;
    auto t = page->dialog();
    if (!t) return false;
    // The template may describe a popup with a caption; inside the sheet it has to be a child. It
    // starts hidden so that selectPage can send PSN_SETACTIVE before the page is seen.
    t->style = (t->style & ~(WS_POPUP | WS_CAPTION | WS_VISIBLE)) | WS_CHILD | DS_CONTROL;
    // In dialog units: just inside the tab control, which starts at 4, 4, and below its row of
    // tabs.
    t->x = 6;
    t->y = 18;
    HINSTANCE instance = page->wide ? page->wideRecord()->hInstance : page->narrow()->hInstance;
    DLGPROC proc = page->wide ? page->wideRecord()->pfnDlgProc : page->narrow()->pfnDlgProc;
    // The page's procedure is handed the copied record, not the caller's original.
    page->hwnd = createDialog(instance, *t, sheet, proc, reinterpret_cast<LPARAM>(page->record.data()));
    return page->hwnd != nullptr;
}

// Switches pages in steps that can fail early: the old page may refuse, then the new dialog must
// be made. The old page is hidden and current is changed only after both have succeeded, so on
// failure the sheet keeps showing what it did. Choosing the current page again succeeds without
// any notification.
BOOL selectPage(HWND sheet, int index)
{
    Page* next = nullptr;
    HWND old = nullptr;
    HWND tab = GetDlgItem(sheet, IDC_PS_TAB);
    {
        std::lock_guard guard(modelLock());
        Sheet* s = sheetOf(sheet);
        if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return FALSE;
        if (index == s->current) return TRUE;
        next = s->pages[static_cast<size_t>(index)];
        old = s->current >= 0 ? s->pages[static_cast<size_t>(s->current)]->hwnd : nullptr;
    }
    // A non-zero answer means that the page refuses to be left, for instance because an entry is
    // not valid.
    if (old && notifyPage(sheet, old, PSN_KILLACTIVE)) return FALSE;
    if (!createPage(sheet, next)) return FALSE;
    if (old) ShowWindow(old, SW_HIDE);
    {
        std::lock_guard guard(modelLock());
        // Set before the tab control is told, so a change reported back for this index would find
        // the page already current.
        if (Sheet* s = sheetOf(sheet)) s->current = index;
    }
    SendMessageA(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    notifyPage(sheet, next->hwnd, PSN_SETACTIVE);
    ShowWindow(next->hwnd, SW_SHOW);
    return TRUE;
}

// Apply: the current page may refuse to be left, then every page made so
// far gets PSN_APPLY; a page that answers invalid keeps the sheet open.
bool apply(HWND sheet, bool closing)
{
    HWND current = currentPage(sheet);
    if (current && notifyPage(sheet, current, PSN_KILLACTIVE)) return false;
    // The windows are gathered under the lock and notified without it, since the handlers are the
    // program's own code and may send messages back to the sheet.
    std::vector<HWND> made;
    {
        std::lock_guard guard(modelLock());
        for (Page* p : sheetOf(sheet)->pages)
            if (p->hwnd) made.push_back(p->hwnd);
    }
    for (size_t i = 0; i < made.size(); ++i) {
        // The last argument lets a page tell OK, which closes the sheet, from Apply, which does
        // not. Pages before a refusing one have already applied their changes by then.
        LRESULT r = notifyPage(sheet, made[i], PSN_APPLY, closing);
        if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
            // PSNRET_INVALID also brings the refusing page to the front.
            if (r == PSNRET_INVALID) {
                // Stays -1 if the page was removed meanwhile, and selectPage turns that down.
                int index = -1;
                {
                    std::lock_guard guard(modelLock());
                    auto& list = sheetOf(sheet)->pages;
                    for (size_t j = 0; j < list.size(); ++j)
                        if (list[j]->hwnd == made[i]) index = static_cast<int>(j);
                }
                selectPage(sheet, index);
            }
            return false;
        }
    }
    std::lock_guard guard(modelLock());
    Sheet* s = sheetOf(sheet);
    // Remembered for the rest of the sheet's life: Apply followed by Cancel still ends with result
    // 1.
    s->applied = true;
    for (Page* p : s->pages)
        p->changed = false;
    return true;
}

// Ends the sheet without destroying it. The result is stored in the window, where propertySheet
// reads it after its modal loop; a modeless sheet stays hidden until its owner destroys it.
void finish(HWND sheet)
{
    INT_PTR result;
    {
        std::lock_guard guard(modelLock());
        Sheet* s = sheetOf(sheet);
        s->done = true;
        result = s->applied ? 1 : 0;
        if (Window* w = find(sheet)) {
            w->ended = true;
            w->result = result;
        }
    }
    journal("ended", std::to_string(result));
    ShowWindow(sheet, SW_HIDE);
}

// The Apply button is live while at least one page reports changes. A sheet made with
// PSH_NOAPPLYNOW has no such button, and then nothing happens.
void setApplyEnabled(HWND sheet)
{
    bool any = false;
    {
        std::lock_guard guard(modelLock());
        if (Sheet* s = sheetOf(sheet))
            for (Page* p : s->pages)
                any = any || p->changed;
    }
    if (HWND button = GetDlgItem(sheet, IDC_PS_APPLY)) EnableWindow(button, any);
}

// The caller holds the lock.
Page* pageByWindow(HWND sheet, HWND page)
{
    Sheet* s = sheetOf(sheet);
    if (!s) return nullptr;
    for (Page* p : s->pages)
        if (p->hwnd == page) return p;
    return nullptr;
}

// Takes a page out of the sheet, found by its handle if one is given and by its index otherwise.
// An unknown handle or an index out of range changes nothing.
void removePage(HWND sheet, int index, HPROPSHEETPAGE handle)
{
    Page* page = nullptr;
    bool wasCurrent = false;
    int next = -1;
    {
        std::lock_guard guard(modelLock());
        Sheet* s = sheetOf(sheet);
        if (!s) return;
        auto& list = s->pages;
        auto it = handle ? std::find(list.begin(), list.end(), pageOf(handle))
                         : (index >= 0 && index < static_cast<int>(list.size()) ? list.begin() + index : list.end());
        if (it == list.end()) return;
        page = *it;
        int at = static_cast<int>(it - list.begin());
        wasCurrent = at == s->current;
        list.erase(it);
        if (wasCurrent) {
            // The page that moves into the gap is shown next, or the new last one: removing index
            // 2 of three gives min(2, 1) = 1. With no page left this is -1 and nothing is
            // selected.
            next = std::min(at, static_cast<int>(list.size()) - 1);
            // Keeps selectPage from asking the removed page for leave, and from taking the new
            // page at the same index for the one already shown.
            s->current = -1;
        } else if (at < s->current) {
            // The shown page has moved down by one, so its index follows.
            --s->current;
        }
    }
    HWND tab = GetDlgItem(sheet, IDC_PS_TAB);
    // The tabs are built again from the remaining pages, which keeps tab index and page index the
    // same.
    SendMessageA(tab, TCM_DELETEALLITEMS, 0, 0);
    {
        std::vector<std::u16string> titles;
        {
            std::lock_guard guard(modelLock());
            for (Page* p : sheetOf(sheet)->pages)
                titles.push_back(p->title());
        }
        for (size_t i = 0; i < titles.size(); ++i) {
            TCITEMW item {TCIF_TEXT, 0, 0, titles[i].data(), 0, 0, 0};
            SendMessageA(tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
        }
    }
    // The window goes before the record, which its procedure may still read while being destroyed.
    if (page->hwnd) DestroyWindow(page->hwnd);
    releasePage(page);
    if (wasCurrent && next >= 0) selectPage(sheet, next);
}

INT_PTR sheetProc(HWND sheet, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A dialog procedure returns just whether it handled the message; the real result goes through
    // DWLP_MSGRESULT.
    auto answer = [&](LRESULT value) {
        SetWindowLongPtrA(sheet, DWLP_MSGRESULT, value);
        return TRUE;
    };
    switch (msg) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // A page that refuses keeps the sheet open.
            if (apply(sheet, true)) finish(sheet);
            return TRUE;
        case IDCANCEL: {
            // A non-zero answer vetoes the cancel.
            if (notifyPage(sheet, currentPage(sheet), PSN_QUERYCANCEL)) return TRUE;
            std::vector<HWND> made;
            {
                std::lock_guard guard(modelLock());
                for (Page* p : sheetOf(sheet)->pages)
                    if (p->hwnd) made.push_back(p->hwnd);
            }
            // Pages that were never visited have no window and nothing to reset.
            for (HWND p : made)
                notifyPage(sheet, p, PSN_RESET);
            finish(sheet);
            return TRUE;
        }
        case IDC_PS_APPLY:
            // A successful apply has cleared the change marks, so this greys the button again.
            if (apply(sheet, false)) setApplyEnabled(sheet);
            return TRUE;
        case IDHELP:
            notifyPage(sheet, currentPage(sheet), PSN_HELP);
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        auto header = reinterpret_cast<NMHDR*>(lParam);
        if (header && header->code == TCN_SELCHANGING)
            return answer(notifyPage(sheet, currentPage(sheet), PSN_KILLACTIVE));
        if (header && header->code == TCN_SELCHANGE) {
            // The tab control has already moved by now, so its selection is the page wanted.
            selectPage(sheet, static_cast<int>(SendMessageA(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
            return TRUE;
        }
        return FALSE;
    }
    case PSM_SETCURSEL: {
        int index = static_cast<int>(wParam);
        // A page handle takes precedence over the index; an unknown one gives -1, which selectPage
        // answers with FALSE.
        if (lParam) {
            std::lock_guard guard(modelLock());
            Sheet* s = sheetOf(sheet);
            auto it = std::find(s->pages.begin(), s->pages.end(), pageOf(reinterpret_cast<HPROPSHEETPAGE>(lParam)));
            index = it == s->pages.end() ? -1 : static_cast<int>(it - s->pages.begin());
        }
        return answer(selectPage(sheet, index));
    }
    case PSM_REMOVEPAGE:
        removePage(sheet, static_cast<int>(wParam), reinterpret_cast<HPROPSHEETPAGE>(lParam));
        return TRUE;
    case PSM_ADDPAGE: {
        auto handle = reinterpret_cast<HPROPSHEETPAGE>(lParam);
        std::u16string title;
        {
            std::lock_guard guard(modelLock());
            Page* p = pageOf(handle);
            // A page belongs to one sheet at most, since that sheet releases it.
            if (!p || p->owned) return answer(FALSE);
            p->owned = true;
            sheetOf(sheet)->pages.push_back(p);
            title = p->title();
        }
        TCITEMW item {TCIF_TEXT, 0, 0, title.data(), 0, 0, 0};
        // An index beyond the last tab appends, matching the push_back on the page list.
        SendMessageA(GetDlgItem(sheet, IDC_PS_TAB), TCM_INSERTITEMW, 0xFFFF, reinterpret_cast<LPARAM>(&item));
        return answer(TRUE);
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED: {
        {
            std::lock_guard guard(modelLock());
            if (Page* p = pageByWindow(sheet, reinterpret_cast<HWND>(wParam))) p->changed = msg == PSM_CHANGED;
        }
        setApplyEnabled(sheet);
        return TRUE;
    }
    case PSM_APPLY:
        return answer(apply(sheet, false));
    case PSM_CANCELTOCLOSE:
        SetDlgItemTextA(sheet, IDCANCEL, "Close");
        return TRUE;
    case PSM_PRESSBUTTON: {
        int id = wParam == PSBTN_OK    ? IDOK
            : wParam == PSBTN_CANCEL   ? IDCANCEL
            : wParam == PSBTN_APPLYNOW ? IDC_PS_APPLY
                                       : 0;
        // Posted, so the sender gets control back before the button's work begins.
        if (id) PostMessageA(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
        return TRUE;
    }
    case PSM_GETTABCONTROL:
        return answer(reinterpret_cast<LRESULT>(GetDlgItem(sheet, IDC_PS_TAB)));
    case PSM_ISDIALOGMESSAGE:
        return answer(IsDialogMessageA(sheet, reinterpret_cast<LPMSG>(lParam)));
    case PSM_GETCURRENTPAGEHWND:
        return answer(reinterpret_cast<LRESULT>(currentPage(sheet)));
    case PSM_IDTOINDEX: {
        std::lock_guard guard(modelLock());
        const Sheet* s = sheetOf(sheet);
        for (size_t i = 0; s != nullptr && i < s->pages.size(); ++i) {
            Page* p = s->pages[i];
            // Only a template named by its resource ID has one.
            const void* resource = p->wide ? static_cast<const void*>(p->wideRecord()->pResource)
                                           : static_cast<const void*>(p->narrow()->pResource);
            // IDs are pointer values below 0x10000; larger values point to a resource name and are
            // skipped.
            if ((p->flags() & PSP_DLGINDIRECT) == 0 && reinterpret_cast<uintptr_t>(resource) < 0x10000 &&
                reinterpret_cast<uintptr_t>(resource) == static_cast<uintptr_t>(lParam))
                return answer(static_cast<LRESULT>(i));
        }
        return answer(-1);
    }
    case WM_DESTROY: {
        // A copy, because destroying the pages' windows runs their code, and the lock cannot be
        // held over that.
        std::vector<Page*> list;
        {
            std::lock_guard guard(modelLock());
            if (Sheet* s = sheetOf(sheet)) list = s->pages;
        }
        // The pages' windows go before their records: a page's procedure
        // still reads its record while its window is destroyed.
        for (Page* p : list) {
            HWND page = nullptr;
            {
                std::lock_guard guard(modelLock());
                page = p->hwnd;
            }
            if (page && IsWindow(page)) DestroyWindow(page);
        }
        for (Page* p : list)
            releasePage(p);
        std::lock_guard guard(modelLock());
        // The sheet's entry goes last, so messages that a page sends while it is destroyed still
        // find their sheet.
        pages().sheets.erase(sheet);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// Builds and runs a sheet from page handles. Returns -1 when no page is accepted or the window
// cannot be made, the sheet's window for a modeless one, and otherwise 1 or 0 for whether changes
// were applied. The pages it takes over are released in each of these outcomes, for a modeless
// sheet when its window is destroyed.
INT_PTR propertySheet(const std::vector<HPROPSHEETPAGE>& handles, DWORD flags, HWND parent, HINSTANCE instance,
    std::u16string caption, UINT startPage)
{
    std::vector<Page*> list;
    int maxCx = 100, maxCy = 60;
    {
        std::lock_guard guard(modelLock());
        for (HPROPSHEETPAGE h : handles) {
            Page* p = pageOf(h);
            // Marking pages as owned at once also drops a handle that is listed twice.
            if (!p || p->owned) continue;
            p->owned = true;
            list.push_back(p);
        }
    }
    std::vector<Page*> accepted;
    for (Page* p : list) {
        // A page whose callback answers 0 is left out, and the others go on without it.
        if (!p->callback(nullptr, PSPCB_CREATE)) {
            releasePage(p);
            continue;
        }
        // The sheet is sized for its largest page, and for no less than 100 by 60 dialog units.
        if (auto t = p->dialog()) {
            maxCx = std::max<int>(maxCx, t->cx);
            maxCy = std::max<int>(maxCy, t->cy);
        }
        accepted.push_back(p);
    }
    if (accepted.empty()) return -1;
    if (flags & PSH_PROPTITLE) caption = u"Properties for " + caption;
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // Room for borders, tabs and buttons: a 200 by 100 page gives a 212 by 146 sheet, with the tab
    // control 204 by 118 and the buttons at height 126.
    t.cx = static_cast<int16_t>(maxCx + 12);
    t.cy = static_cast<int16_t>(maxCy + 46);
    t.caption = caption;
    t.pointSize = 8;
    t.fontFace = u"MS Sans Serif";
    auto button = [&](int id, int16_t x, const char16_t* text, DWORD style) {
        t.controls.push_back(DialogControl {static_cast<uint32_t>(id), WS_VISIBLE | WS_TABSTOP | style, 0, x,
            static_cast<int16_t>(maxCy + 26), 50, 14, u"Button", text});
    };
    t.controls.push_back(DialogControl {static_cast<uint32_t>(IDC_PS_TAB), WS_VISIBLE, 0, 4, 4,
        static_cast<int16_t>(maxCx + 4), static_cast<int16_t>(maxCy + 18), u"SysTabControl32", u""});
    int16_t right = static_cast<int16_t>(maxCx + 8);
    bool apply = !(flags & PSH_NOAPPLYNOW);
    bool help = std::any_of(accepted.begin(), accepted.end(), [](Page* p) { return p->flags() & PSP_HASHELP; });
    // Lines the buttons up with the tab control's right edge, counting the two flags as 0 or 1.
    // With maxCx 200 and Apply but no Help, x is 208 - 150 - 8 = 50, so the buttons start at 50,
    // 104 and 158 and the last ends at 208.
    int16_t x = static_cast<int16_t>(right - 50 * (2 + apply + help) - 4 * (1 + apply + help));
    button(IDOK, x, u"OK", BS_DEFPUSHBUTTON);
    button(IDCANCEL, static_cast<int16_t>(x + 54), u"Cancel", BS_PUSHBUTTON);
    // Disabled until a page sends PSM_CHANGED.
    if (apply) button(IDC_PS_APPLY, static_cast<int16_t>(x + 108), u"&Apply", BS_PUSHBUTTON | WS_DISABLED);
    if (help) button(IDHELP, static_cast<int16_t>(x + 108 + 54 * apply), u"Help", BS_PUSHBUTTON);

    HWND sheet = createDialog(instance, t, parent, sheetProc, 0);
    if (!sheet) {
        // No WM_DESTROY will come to release the pages, so it is done here.
        for (Page* p : accepted)
            releasePage(p);
        return -1;
    }
    {
        std::lock_guard guard(modelLock());
        // Must come before selectPage, which looks the sheet up here.
        pages().sheets[sheet].pages = accepted;
    }
    HWND tab = GetDlgItem(sheet, IDC_PS_TAB);
    for (size_t i = 0; i < accepted.size(); ++i) {
        std::u16string title = accepted[i]->title();
        TCITEMW item {TCIF_TEXT, 0, 0, title.data(), 0, 0, 0};
        SendMessageA(tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    // A start page out of range falls back to the first.
    selectPage(sheet, startPage < accepted.size() ? static_cast<int>(startPage) : 0);
    ShowWindow(sheet, SW_SHOW);
    recordShown(sheet);
    if (flags & PSH_MODELESS) return reinterpret_cast<INT_PTR>(sheet);

    // An owner that was already disabled is left so, because whoever disabled it will enable it
    // again.
    bool ownerWasEnabled = parent && IsWindowEnabled(parent);
    if (ownerWasEnabled) EnableWindow(parent, FALSE);
    runModalLoop(sheet);
    INT_PTR result = -1;
    {
        std::lock_guard guard(modelLock());
        // A sheet whose window is gone, or whose loop ended without finish, yields -1.
        if (Window* w = find(sheet)) result = w->ended ? w->result : -1;
    }
    // Done before the sheet is destroyed, so that activation can return to the owner and not to
    // some other window.
    if (ownerWasEnabled) EnableWindow(parent, TRUE);
    // Sends WM_DESTROY, where sheetProc releases the pages.
    DestroyWindow(sheet);
    return result;
}

// Turns the header's pages into handles, making new ones from an array of records or taking over
// those the caller already made.
template <class Header, class Record>
std::vector<HPROPSHEETPAGE> pagesOf(const Header* h, bool wide)
{
    std::vector<HPROPSHEETPAGE> handles;
    if (h->dwFlags & PSH_PROPSHEETPAGE) {
        auto bytes = reinterpret_cast<const uint8_t*>(h->ppsp);
        for (UINT i = 0; bytes && i < h->nPages; ++i) {
            auto record = reinterpret_cast<const Record*>(bytes);
            HPROPSHEETPAGE handle = makePage(record, wide);
            // A bad record gives no dependable size to step over, so the rest of the array is left
            // out; pages made before it are kept.
            if (!handle) break;
            handles.push_back(handle);
            // Steps by the size that the record states, since records may be longer than the
            // structure.
            bytes += record->dwSize;
        }
    } else if (h->phpage) {
        handles.assign(h->phpage, h->phpage + h->nPages);
    }
    return handles;
}

}  // namespace
}  // namespace kv::ui

using namespace kv::ui;

HPROPSHEETPAGE CreatePropertySheetPageA(const PROPSHEETPAGEA* page) { return makePage(page, false); }
HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page) { return makePage(page, true); }

// For pages not given to a sheet. Once a sheet has claimed a page this returns FALSE, because
// releasing it here would leave the sheet with a dead pointer.
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE hPage)
{
    Page* page;
    {
        std::lock_guard guard(modelLock());
        page = pageOf(hPage);
        if (!page || page->owned) return FALSE;
    }
    if (page->hwnd) DestroyWindow(page->hwnd);
    releasePage(page);
    return TRUE;
}

INT_PTR PropertySheetA(const PROPSHEETHEADERA* h)
{
    if (!h || h->dwSize < sizeof(PROPSHEETHEADERA)) return -1;
    // A pointer value below 0x10000 is a resource ID, not text, so it must not be converted.
    std::u16string caption =
        h->pszCaption && reinterpret_cast<uintptr_t>(h->pszCaption) >= 0x10000 ? ansiToUtf16(h->pszCaption) : u"";
    return propertySheet(pagesOf<PROPSHEETHEADERA, PROPSHEETPAGEA>(h, false), h->dwFlags, h->hwndParent, h->hInstance,
        caption, h->nStartPage);
}

INT_PTR PropertySheetW(const PROPSHEETHEADERW* h)
{
    if (!h || h->dwSize < sizeof(PROPSHEETHEADERW)) return -1;
    std::u16string caption =
        h->pszCaption && reinterpret_cast<uintptr_t>(h->pszCaption) >= 0x10000 ? h->pszCaption : u"";
    return propertySheet(pagesOf<PROPSHEETHEADERW, PROPSHEETPAGEW>(h, true), h->dwFlags, h->hwndParent, h->hInstance,
        caption, h->nStartPage);
}
