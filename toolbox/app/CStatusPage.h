#pragma once
#include "toolbox/app/AlertFilter.h"
#include "toolbox/app/CToolboxPage.h"

#include <memory>
#include <string>
#include <vector>

class Bus;
class CPrinterStatus;
struct PrinterPortInfo;

// The status page: the current printer's model and status line, its supply
// pictures, and one status object (with its hidden trap window) per port of
// the printer list. It keeps the user's alert settings and job tag that the
// alert filter reads.
class CStatusPage : public CToolboxPage {
public:
    static constexpr uint32_t kHelpMap = 1677;
    static constexpr int kStatusLine = 956;
    static constexpr int kReconnect = 4;
    static constexpr int kNotAvailable = 4014;
    static constexpr int kCartridges = 975;  // 975 to 978
    static constexpr int kCartridgeInfo = 989;
    static constexpr int kAlertSettings = 985;
    static constexpr int kWebLink = 1690;
    static constexpr int kStatusHelp = 1610;
    static constexpr uint32_t kAlertSettingsDialog = 178;  // its key in the pair table holds the defaults
    static constexpr size_t kJobTagStart = 8;              // a job identifier's own part begins at its ninth character

    CStatusPage(int templateId, int titleId, HMODULE module);
    ~CStatusPage() override;

    // The status object of the current printer's port; null without one.
    CPrinterStatus* CurrentPrinterStatus();
    CPrinterStatus* FindPrinterStatus(const PrinterPortInfo* entry);
    // The model line of query 110 and the text (the ready text for null or
    // empty) on the status line, or the no-status text with the port name;
    // nothing without a current status object.
    void SetStatusLine(const char* text);
    // Makes the printer list index current once the printers are connected.
    void SelectPrinter(HWND window, int index);
    void DeletePrinterStatus();
    // A status object and trap window for every listed printer that has none.
    void MakePrinterStatus(HWND window);

    const std::vector<std::unique_ptr<CPrinterStatus>>& StatusObjects() const { return m_statusObjects; }
    const AlertSettings& Alerts() const { return m_alerts; }
    // The alert settings as the alert settings dialog saved them.
    void SetAlerts(const AlertSettings& alerts) { m_alerts = alerts; }
    const std::string& JobOwnerTag() const { return m_jobOwnerTag; }

    INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
    int OnDrawItem(const DRAWITEMSTRUCT* item) override;
    int OnCommand(HWND window, WPARAM wParam, LPARAM lParam) override;
    int OnTrainingCard(HWND window, WPARAM action, LPARAM lParam) override;
    int OnSetActive(HWND window) override;
    void OnHelp() override;

private:
    void ReadAlertSettings();

    std::vector<std::unique_ptr<CPrinterStatus>> m_statusObjects;
    std::string m_computerName;
    std::string m_userName;
    std::string m_jobOwnerTag;
    AlertSettings m_alerts;
    Bus* m_bus = nullptr;
};
