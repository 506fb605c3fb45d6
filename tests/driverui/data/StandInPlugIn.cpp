// A stand-in UI plug-in, built several times with different answers:
//   KV_STANDIN_VERSION   what UI_INTERFACEVERSION answers (2)
//   KV_STANDIN_COUNT     pages asked for in the count pass
//   KV_STANDIN_FILL      pages answered in the fill pass (the count)
//   KV_STANDIN_CONFIG    UI_CONFIGTOSETTINGS's answer (0)
//   KV_STANDIN_NO_SETTINGSTOCONFIG  the entry is left out
//   KV_STANDIN_PAGE      the first page is a real one: dialog template 100
//                        of this module, whose procedure calls the page hook;
//                        with its check box 101 on, an apply turns the
//                        settings being edited to landscape; checking box
//                        102 puts a portrait copy of them in the context's
//                        place, as a reset to the defaults does
// Its own object, made in the fill pass and freed by UI_DESTROY, lets a test
// see whether the host handed each plug-in back its own.
#include "driverui/PlugInContext.h"
#include "platform/modules/Modules.h"
#include "tests/driverui/data/StandInPlugIn.h"

#ifdef KV_STANDIN_PAGE
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"

#include <memory>
#include <vector>
#endif

#ifndef KV_STANDIN_VERSION
#define KV_STANDIN_VERSION 2
#endif
#ifndef KV_STANDIN_FILL
#define KV_STANDIN_FILL KV_STANDIN_COUNT
#endif
#ifndef KV_STANDIN_CONFIG
#define KV_STANDIN_CONFIG 0
#endif

namespace {

StandInJournal g_journal;
HINSTANCE g_module = nullptr;
// The object this plug-in stored in its context, or null.
int* g_ownData = nullptr;

void record(char entry, const UI_PLUGIN_CONTEXT* context, uint16_t pageIndex = 0)
{
    if (g_journal.calls >= StandInJournal::kMaxCalls) return;
    StandInCall& call = g_journal.call[g_journal.calls++];
    call.entry = entry;
    call.pageIndex = pageIndex;
    call.withPages = context != nullptr && context->pPages != nullptr;
    call.ownData = context != nullptr && context->pPlugInData == g_ownData;
}

#ifdef KV_STANDIN_PAGE
// Trees replaced in the context, which the host's request may still name;
// freed by UI_DESTROY.
std::vector<std::unique_ptr<GAttributeComposite>> g_replaced;

void putPortraitCopyInPlace(UI_PLUGIN_CONTEXT& context)
{
    if (context.pSettings == nullptr) return;
    std::unique_ptr<GAttributeComposite> copy(dynamic_cast<GAttributeComposite*>(context.pSettings->deepCopy()));
    if (!copy) return;
    if (auto* angle = dynamic_cast<GValueAttribute*>(copy->findByKey(eAttr_Orientation))) angle->setValue(0);
    g_replaced.emplace_back(context.pSettings);
    context.pSettings = copy.release();
}

INT_PTR pageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lParam);
    const auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(GetWindowLongPtrW(window, DWLP_USER));
    if (record == nullptr) return FALSE;
    const auto* page = reinterpret_cast<const UI_PLUGIN_PAGE*>(record->lParam);
    UI_PLUGIN_CONTEXT* context = page->pContext;
    constexpr int kLandscapeBox = 101;
    constexpr int kDefaultsBox = 102;
    if (message == WM_COMMAND && LOWORD(wParam) == kDefaultsBox && HIWORD(wParam) == BN_CLICKED &&
        IsDlgButtonChecked(window, kDefaultsBox) == BST_CHECKED)
        putPortraitCopyInPlace(*context);
    if (message == WM_NOTIFY && lParam != 0 && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_APPLY &&
        IsDlgButtonChecked(window, kLandscapeBox) == BST_CHECKED && context->pSettings != nullptr) {
        if (auto* angle = dynamic_cast<GValueAttribute*>(context->pSettings->findByKey(eAttr_Orientation)))
            angle->setValue(90);
    }
    if (context->pfnPageHook != nullptr) {
        ++g_journal.hookCalls;
        context->pfnPageHook(window, message, wParam, lParam, context);
    }
    return message == WM_INITDIALOG ? TRUE : FALSE;
}
#endif

}  // namespace

extern "C" BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) g_module = module;
    return TRUE;
}

extern "C" StandInJournal* StandInJournalOf() { return &g_journal; }

extern "C" uint16_t UI_INTERFACEVERSION() { return KV_STANDIN_VERSION; }

extern "C" uint16_t UI_INITIALIZE(UI_PLUGIN_CONTEXT* context, uint16_t pageIndex)
{
    record('I', context, pageIndex);
    if (context->pPages == nullptr) return KV_STANDIN_COUNT;
    if (g_ownData == nullptr) {
        g_ownData = new int(KV_STANDIN_COUNT);
        context->pPlugInData = g_ownData;
    }
#ifdef KV_STANDIN_PAGE
    if (pageIndex < context->cPages) {
        PROPSHEETPAGEW& entry = context->pPages[pageIndex];
        entry.hInstance = g_module;
        entry.pszTemplate = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(100));
        entry.pfnDlgProc = &pageProc;
    }
#endif
    return KV_STANDIN_FILL;
}

extern "C" uint16_t UI_DESTROY(UI_PLUGIN_CONTEXT* context)
{
    record('D', context);
#ifdef KV_STANDIN_PAGE
    g_replaced.clear();
#endif
    if (context->pPlugInData == g_ownData) {
        delete g_ownData;
        g_ownData = nullptr;
        context->pPlugInData = nullptr;
    }
    return 0;
}

extern "C" uint16_t UI_CONFIGTOSETTINGS(UI_PLUGIN_CONTEXT* context)
{
    record('C', context);
    return KV_STANDIN_CONFIG;
}

#ifndef KV_STANDIN_NO_SETTINGSTOCONFIG
extern "C" uint16_t UI_SETTINGSTOCONFIG(UI_PLUGIN_CONTEXT* context)
{
    record('S', context);
    return 0;
}
#endif
