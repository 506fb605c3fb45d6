#pragma once
#include "toolbox/app/CToolboxDialog.h"

#include <cstdint>

// The alert settings: which printer events raise an alert card, whether
// alerts beep or are limited to the user's own jobs, whether the usage-report
// notice is shown and whether the toolbox talks both ways with the printer.
// Only an administrator may change them; OK stores them in the settings store
// and hands them to the status page and the application at once.
class CAlertSettingsDialog : public CToolboxDialog {
public:
    static constexpr int kTemplate = 178;
    static constexpr uint32_t kHelpMap = 1680;
    static constexpr int kBidirectionalNotice = 1681;

    explicit CAlertSettingsDialog(HWND parent = nullptr, HMODULE module = nullptr);

    INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(HWND window, int commandId, HWND control, int notification) override;
    HBRUSH OnCtlColor(HWND window, HDC dc, HWND control, UINT message) override;

    int Administrator() const { return m_administrator; }
    int MaySave() const { return m_maySave; }

private:
    void Save(HWND window);
    void SetDefaults(HWND window);

    int m_administrator = 0;
    int m_maySave = 0;
    uint16_t m_bidirectionalShown = 0;  // "Enable Bi-di" as the dialog opened
    uint32_t m_defaults = 0;            // the defaults word of the pair table
};
