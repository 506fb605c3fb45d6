#pragma once
#include "toolbox/app/CToolboxDialog.h"

// The dialogs of the usage report's notices.

// The notice before a usage report is sent: what is sent and why, with its
// disclaimer and a sample report; the user may ask not to see it again.
class CUsageNoticeDialog : public CToolboxDialog {
public:
    static constexpr int kTemplate = 191;
    static constexpr int kDontShowAgain = 1631;

    explicit CUsageNoticeDialog(HWND parent = nullptr, HMODULE module = nullptr);

    INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
    void OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;
    // 1630 the disclaimer, 1645 the sample report; OK remembers box 1631.
    void OnCommand(HWND window, int commandId, HWND control, int notification) override;
};

// The disclaimer of the usage report: the services library's text.
class CDisclaimerDialog : public CToolboxDialog {
public:
    static constexpr int kTemplate = 192;
    static constexpr int kText = 1633;

    explicit CDisclaimerDialog(HWND parent = nullptr, HMODULE module = nullptr);

    INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
};

// A sample of the usage report, with a link to one on the web.
class CSampleReportDialog : public CToolboxDialog {
public:
    static constexpr int kTemplate = 1646;
    static constexpr int kSampleLink = 1652;

    explicit CSampleReportDialog(HWND parent = nullptr, HMODULE module = nullptr);

    INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
    void OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;
};

// Shown when the printer's usage information cannot be read.
class CUsageUnavailableDialog : public CToolboxDialog {
public:
    static constexpr int kTemplate = 193;

    explicit CUsageUnavailableDialog(HWND parent = nullptr, HMODULE module = nullptr);

    INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
    void OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;
};
