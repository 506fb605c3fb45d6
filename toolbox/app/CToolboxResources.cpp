/*
 * Loads the two resource modules, builds up to three pages from a capability record and shows them
 * in a modeless property sheet. ShowSheet makes each page object, lets it fill its page record and
 * hands the records to PropertySheetA; the page windows then work on these objects, which must
 * stay alive until the sheet is destroyed.
 */
#include "toolbox/app/CToolboxResources.h"

#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "toolbox/app/CInfoPage.h"
#include "toolbox/app/CServicesPage.h"
#include "toolbox/app/CStatusPage.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/CToolboxPage.h"
#include "toolbox/app/ToolboxStrings.h"
#include "toolbox/services/CToolboxCap.h"

#include <string>

namespace {

// Mapped as a data file, the library serves its strings, icons and templates without any of its
// code being run.
HMODULE loadResourceModule(bool services)
{
    char path[MAX_PATH];
    bool made = services ? CToolboxApp::GetServicesLibraryPath(path, sizeof path)
                         : CToolboxApp::GetResourceLibraryPath(path, sizeof path);
    return made ? LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE) : nullptr;
}

}  // namespace

CToolboxResources::CToolboxResources()
    : m_toolboxModule(loadResourceModule(false)), m_servicesModule(loadResourceModule(true))
{ }

CToolboxResources::~CToolboxResources()
{
    // The sheet goes first: its pages get WM_DESTROY through the page objects, which are deleted
    // last.
    if (m_sheet && IsWindow(m_sheet)) DestroyWindow(m_sheet);
    m_sheet = nullptr;
    if (m_toolboxModule) FreeLibrary(m_toolboxModule);
    if (m_servicesModule) FreeLibrary(m_servicesModule);
    m_informationPage.reset();
    m_servicesPage.reset();
    m_statusPage.reset();
}

int CToolboxResources::ShowSheet(const CapabilityRecord& record)
{
    CToolboxApp* app = CToolboxApp::Instance();
    std::string caption = app ? app->FamilyCaption() : std::string();
    // A count of 5 is cut to 3; a count of 2 makes no services page, and its pointer stays null.
    uint32_t pages = std::min<uint32_t>(record.PageCount(), 3);
    std::vector<PROPSHEETPAGEA> records(pages);
    for (uint32_t index = 0; index < pages; ++index) {
        auto page = static_cast<int>(index);
        int templateId = static_cast<int>(record.PageTemplate(page)),
            titleId = static_cast<int>(record.PageTitle(page));
        CToolboxPage* made = nullptr;
        if (index == kStatusPage) {
            m_statusPage = std::make_unique<CStatusPage>(templateId, titleId, m_toolboxModule);
            made = m_statusPage.get();
        } else if (index == kInformationPage) {
            m_informationPage = std::make_unique<CInfoPage>(templateId, titleId, m_toolboxModule);
            made = m_informationPage.get();
        } else {
            m_servicesPage = std::make_unique<CServicesPage>(templateId, titleId, m_toolboxModule);
            made = m_servicesPage.get();
        }
        made->MakePageRecord(records[index]);
    }
    PROPSHEETHEADERA header {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_MODELESS | PSH_NOAPPLYNOW | PSH_PROPSHEETPAGE | PSH_USEICONID;
    header.hInstance = m_toolboxModule;
    header.pszIcon = MAKEINTRESOURCEA(static_cast<WORD>(record.SheetIcon()));
    header.pszCaption = caption.c_str();
    header.nPages = pages;
    header.nStartPage = 0;
    header.ppsp = records.data();
    INT_PTR sheet = pages ? PropertySheetA(&header) : -1;
    // PropertySheetA gives -1 on failure. ShowSheet still returns 1 then, so a caller must look at
    // Sheet().
    m_sheet = sheet > 0 ? reinterpret_cast<HWND>(sheet) : nullptr;
    // FillPrinterList sets the listed mark while a page's dialog is made, so it is tested only
    // once the sheet exists.
    if (m_sheet && (record.FeatureFlags() & CapabilityRecord::kFeatureStatusOnNetworkOnly) && app &&
        !app->AnyPrinterListed()) {
        SendMessageA(m_sheet, PSM_REMOVEPAGE, 0, 0);
        if (m_informationPage && m_informationPage->IsActive()) SendMessageA(m_sheet, PSM_SETCURSEL, 1, 0);
    }
    return 1;
}

HMODULE CToolboxResources::ServicesResources()
{
    CToolboxApp* app = CToolboxApp::Instance();
    if (app && app->Resources() && app->Resources()->ServicesModule()) return app->Resources()->ServicesModule();
    // Tried once, at the first call that gets here; a null result is kept too.
    static HMODULE beside = loadResourceModule(true);
    return beside;
}

int CToolboxResources::LoadAlertString(uint32_t id, char* buffer, int size) const
{
    // Code 0x40000005 keeps 5 and loads string 768 + 5 = 773.
    return LoadStringA(m_toolboxModule, (id & 0xFFFF) + toolbox_strings::kEventBase, buffer, size);
}

CToolboxPage* CToolboxResources::Page(int index) const
{
    switch (index) {
    case kStatusPage:
        return m_statusPage.get();
    case kInformationPage:
        return m_informationPage.get();
    case kServicesPage:
        return m_servicesPage.get();
    default:
        return nullptr;
    }
}
