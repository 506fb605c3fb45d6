#pragma once
#include "driverui/PlugInContext.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/ComPropSheet.h"
#include "platform/ui/UiTest.h"
#include "tests/uiplugin/ScriptedSheetHarness.h"
#include "uiplugin/pages/GPluginPage.h"
#include "uiplugin/sheet/GUIResources.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kv::test {

// Templates of a resource library shown as plug-in pages in a headless
// property sheet (CommonPropertySheetUIW), over a sheet model for the printer
// "Quill One" of the simulated spooler. The fixture plays both the host (the
// context, the page records, the page hook) and the plug-in's start-up (the
// resource library, one page object per template); a test adds its controls
// to the pages, scripts the user's steps and reads the settings tree.
class PluginSheet : public ScriptedSheetHarness {
protected:
    struct Page {
        uint16_t templateId;
        uint16_t helpId;
        // Adds the test's controls (and rules, through the model).
        std::function<void(GPluginPage&)> build;
    };

    // `library` is the resource library the templates come from.
    void openLibrary(const char* library)
    {
        ASSERT_EQ(GUIResources::loadResourceLibrary(RWWString(kv::platform::utf8ToUtf16(library))), 1);
        m_libraryLoaded = true;
    }

    void SetUp() override
    {
        ScriptedSheetHarness::SetUp();
        if (HasFatalFailure()) return;
        m_model.reset();
        m_context.cbSize = sizeof m_context;
        m_context.pUIDriver = m_driver;
        m_context.pSettings = m_settings;
        m_context.dwSheetKind = UI_SHEET_DOCUMENT;
        m_context.pfnPageHook = &PluginSheet::pageHook;
        m_model = std::make_unique<GSheetModel>(m_context);
    }

    void TearDown() override
    {
        m_pages.clear();
        m_model.reset();
        m_settings = m_context.pSettings;
        if (m_libraryLoaded) GUIResources::freeResourceLibrary();
        ScriptedSheetHarness::TearDown();
    }

    // Shows the pages with the steps scripted so far; answers what
    // CommonPropertySheetUIW answered, with the sheet's result in `result`.
    LONG show(const std::vector<Page>& pages, DWORD* result = nullptr)
    {
        m_pages.clear();
        m_records.assign(pages.size(), UI_PLUGIN_PAGE {});
        m_sheetPages.assign(pages.size(), PROPSHEETPAGEW {});
        for (size_t i = 0; i < pages.size(); ++i) {
            m_records[i].cbSize = sizeof(UI_PLUGIN_PAGE);
            m_records[i].pContext = &m_context;
            m_sheetPages[i].dwSize = sizeof(PROPSHEETPAGEW);
            m_sheetPages[i].lParam = reinterpret_cast<LPARAM>(&m_records[i]);
            auto page = std::make_unique<GPluginPage>(m_sheetPages[i], GUIResources::resourceModule(),
                pages[i].templateId, m_model.get(), pages[i].helpId != 0, pages[i].helpId);
            if (pages[i].build) pages[i].build(*page);
            m_pages.push_back(std::move(page));
        }
        DWORD ignored = 0;
        s_shown = this;
        const LONG answer = CommonPropertySheetUIW(
            nullptr, &PluginSheet::sheetFunction, reinterpret_cast<LPARAM>(this), result ? result : &ignored);
        s_shown = nullptr;
        return answer;
    }

    // The page object shown for the index-th template.
    GPluginPage& page(size_t index) { return *m_pages.at(index); }
    HWND item(size_t index, int id) { return GetDlgItem(page(index).window(), id); }

    UI_PLUGIN_CONTEXT m_context {};
    std::vector<UINT> m_hookMessages;  // every message the pages passed to the host's hook

private:
    static LONG sheetFunction(PROPSHEETUI_INFO* info, LPARAM lParam)
    {
        auto* sheet = reinterpret_cast<PluginSheet*>(info->lParamInit);
        switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT:
            for (size_t i = 0; i < sheet->m_sheetPages.size(); ++i)
                sheet->m_records[i].hHostPage = reinterpret_cast<HANDLE>(info->pfnComPropSheet(info->hComPropSheet,
                    CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&sheet->m_sheetPages[i]), 0));
            return 1;
        case PROPSHEETUI_REASON_GET_INFO_HEADER:
            reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam)->pTitle = u"Quill One";
            return 1;
        case PROPSHEETUI_REASON_SET_RESULT:
            info->Result = static_cast<ULONG_PTR>(reinterpret_cast<const SETRESULT_INFO*>(lParam)->Result);
            return 1;
        default:
            return 1;
        }
    }

    static LRESULT pageHook(HWND, UINT message, WPARAM, LPARAM, UI_PLUGIN_CONTEXT* context)
    {
        if (s_shown && context == &s_shown->m_context) s_shown->m_hookMessages.push_back(message);
        return 0;
    }

    static inline PluginSheet* s_shown = nullptr;  // the fixture whose sheet is open

    bool m_libraryLoaded = false;
    std::vector<UI_PLUGIN_PAGE> m_records;
    std::vector<PROPSHEETPAGEW> m_sheetPages;
    std::vector<std::unique_ptr<GPluginPage>> m_pages;
};

}  // namespace kv::test
