#pragma once
#include "platform/ui/Prsht.h"
#include "toolbox/app/CapabilityRecord.h"

#include <memory>
#include <vector>

class CInfoPage;
class CServicesPage;
class CStatusPage;
class CToolboxPage;

// The toolbox's two resource modules (its own resource library and the
// services library's resources), its pages and the modeless property sheet
// that shows them.
class CToolboxResources {
public:
    static constexpr int kStatusPage = 0;
    static constexpr int kInformationPage = 1;
    static constexpr int kServicesPage = 2;

    // Loads both modules; one that does not load stays null.
    CToolboxResources();
    // Destroys the sheet, frees both modules and deletes the pages.
    virtual ~CToolboxResources();
    CToolboxResources(const CToolboxResources&) = delete;
    CToolboxResources& operator=(const CToolboxResources&) = delete;

    // Makes the pages the capability record names and the modeless sheet;
    // with flag 0x200 and no printer listed the status page is removed. 1.
    int ShowSheet(const CapabilityRecord& record);
    // The event string of an event code: string 768 + the code's low 16 bits.
    int LoadAlertString(uint32_t id, char* buffer, int size) const;

    // The services library's resources of the running toolbox, else those of
    // the library beside the program, loaded once for the process; null when
    // neither is there.
    static HMODULE ServicesResources();

    HMODULE ToolboxModule() const { return m_toolboxModule; }
    HMODULE ServicesModule() const { return m_servicesModule; }
    HWND Sheet() const { return m_sheet; }
    CStatusPage* StatusPage() const { return m_statusPage.get(); }
    CInfoPage* InformationPage() const { return m_informationPage.get(); }
    CServicesPage* ServicesPage() const { return m_servicesPage.get(); }
    // The page of an index, null when the sheet has none.
    CToolboxPage* Page(int index) const;

private:
    std::unique_ptr<CInfoPage> m_informationPage;
    std::unique_ptr<CServicesPage> m_servicesPage;
    std::unique_ptr<CStatusPage> m_statusPage;
    HMODULE m_toolboxModule = nullptr;
    HMODULE m_servicesModule = nullptr;
    HWND m_sheet = nullptr;
};
