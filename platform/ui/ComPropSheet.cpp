/*
 * Shows a modal property sheet whose pages and settings come from a caller's function, asked by
 * reason. CommonPropertySheetUIW registers a Session under a new handle and asks for INIT, during
 * which the function adds pages through hostCallback with that handle. It then asks for the
 * header, shows the sheet, passes on the outcome if no result was set, and ends with DESTROY. The
 * model lock guards the handle table and is released before the sheet function is called.
 */
#include "platform/ui/ComPropSheet.h"
#include "platform/ui/WindowModel.h"

namespace kv::ui {
namespace {

// Lives on the stack of CommonPropertySheetUIW; the table only borrows a pointer, so a handle
// works no longer than that call.
struct Session {
    PFNPROPSHEETUI function;
    PROPSHEETUI_INFO info;
    std::vector<HPROPSHEETPAGE> pages;
    bool resultSet = false;
};

struct Sessions {
    std::map<uintptr_t, Session*> byHandle;
    uintptr_t next = 0x50010;
};

Sessions& sessions()
{
    static Sessions* s = new Sessions;
    return *s;
}

Session* sessionOf(HANDLE handle)
{
    std::lock_guard guard(modelLock());
    auto it = sessions().byHandle.find(reinterpret_cast<uintptr_t>(handle));
    return it == sessions().byHandle.end() ? nullptr : it->second;
}

// Reason is rewritten in the session's one info before each call; a result set through
// hostCallback re-enters the sheet function from here.
LONG ask(Session& s, WORD reason, LPARAM lParam)
{
    s.info.Reason = reason;
    return s.function(&s.info, lParam);
}

void setResult(Session& s, HANDLE page, LRESULT result)
{
    SETRESULT_INFO r {sizeof(SETRESULT_INFO), 0, page, result};
    s.resultSet = true;
    ask(s, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&r));
}

LONG_PTR hostCallback(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2)
{
    Session* s = sessionOf(hComPropSheet);
    if (!s) return 0;
    switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
        HPROPSHEETPAGE page = CreatePropertySheetPageW(reinterpret_cast<const PROPSHEETPAGEW*>(lParam1));
        if (page) s->pages.push_back(page);
        return reinterpret_cast<LONG_PTR>(page);
    }
    case CPSFUNC_ADD_HPROPSHEETPAGE: {
        auto page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
        if (!page) return 0;
        s->pages.push_back(page);
        return lParam1;
    }
    case CPSFUNC_GET_PAGECOUNT:
        return static_cast<LONG_PTR>(s->pages.size());
    case CPSFUNC_SET_RESULT:
        setResult(*s, reinterpret_cast<HANDLE>(lParam1), lParam2);
        return 1;
    default:
        return 0;
    }
}

}  // namespace
}  // namespace kv::ui

using namespace kv::ui;

LONG CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, LPDWORD pResult)
{
    if (!pfnPropSheetUI) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERR_CPSUI_GETLASTERROR;
    }
    Session s {pfnPropSheetUI, {}, {}, false};
    HANDLE handle;
    {
        std::lock_guard guard(modelLock());
        uintptr_t value = sessions().next;
        // Values step by 4, so an ended handle is not given to the next call: 0x50010 is followed
        // by 0x50014.
        sessions().next += 4;
        sessions().byHandle[value] = &s;
        handle = reinterpret_cast<HANDLE>(value);
    }
    s.info =
        PROPSHEETUI_INFO {sizeof(PROPSHEETUI_INFO), PROPSHEETUI_INFO_VERSION, 0, 0, handle, hostCallback, lParam, 0, 0};
    LONG answer = ERR_CPSUI_GETLASTERROR;
    if (ask(s, PROPSHEETUI_REASON_INIT, lParam) > 0 && !s.pages.empty()) {
        PROPSHEETUI_INFO_HEADER header {};
        header.cbSize = sizeof header;
        header.hWndParent = hWndOwner;
        ask(s, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header));
        PROPSHEETHEADERW sheet {};
        sheet.dwSize = sizeof sheet;
        sheet.dwFlags = ((header.Flags & PSUIHDRF_NOAPPLYNOW) ? PSH_NOAPPLYNOW : 0) |
            ((header.Flags & PSUIHDRF_PROPTITLE) ? PSH_PROPTITLE : 0);
        sheet.hwndParent = hWndOwner;
        sheet.hInstance = header.hInst;
        sheet.pszCaption = header.pTitle;
        sheet.nPages = static_cast<UINT>(s.pages.size());
        sheet.phpage = s.pages.data();
        INT_PTR shown = PropertySheetW(&sheet);
        // A positive answer becomes CPSUI_OK and 0 becomes CPSUI_CANCEL; a negative one is the
        // error, for which no result is sent.
        answer = shown > 0 ? CPSUI_OK : shown == 0 ? CPSUI_CANCEL : ERR_CPSUI_GETLASTERROR;
        if (!s.resultSet && answer != ERR_CPSUI_GETLASTERROR) setResult(s, nullptr, answer);
    } else {
        // Pages added before a refusal never reach PropertySheetW, so they are destroyed here.
        for (HPROPSHEETPAGE page : s.pages)
            DestroyPropertySheetPage(page);
    }
    // DESTROY comes while the handle is still registered and before Result is read, so the
    // function can still call back and change its Result.
    ask(s, PROPSHEETUI_REASON_DESTROY, 0);
    if (pResult) *pResult = static_cast<DWORD>(s.info.Result);
    std::lock_guard guard(modelLock());
    sessions().byHandle.erase(reinterpret_cast<uintptr_t>(handle));
    return answer;
}
