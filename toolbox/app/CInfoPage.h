#pragma once
#include "toolbox/app/CToolboxPage.h"

// The information page: the printer's hardware information, its ink levels,
// the usage report, four help topics, the supplies, the driver update and a
// web link. Each function but the last two is a button and a label used as a
// link; with feature flag 0x400 the labels are plain text.
class CInfoPage : public CToolboxPage {
public:
    static constexpr uint32_t kHelpMap = 1678;
    static constexpr int kHardwareInfo = 4002, kInkLevels = 4003, kUsageReport = 4004, kSupplies = 989,
                         kDriverUpdate = 1696, kWebLink = 1704, kPrinterRow = 4001;
    static constexpr int kHardwareInfoLabel = 4021, kInkLevelsLabel = 4022, kUsageReportLabel = 4023,
                         kSuppliesLabel = 998, kCursorLabel = 4029;
    static constexpr uint32_t kFeaturePlainLabels = 0x400;
    static constexpr uint32_t kStatusInkLevels = 0x20;

    CInfoPage(int templateId, int titleId, HMODULE module);

    // The message loop's filter while this page is active: unless the labels
    // are plain, over one of the buttons the hand cursor and 1; else 0.
    int HitButtons(const MSG* message);
    void ShowHardwareInfo();
    void ShowInkLevels();
    void ShowSupplies();
    void OpenWebLink();
    void SendUsageReport();
    void SendDriverUpdate();
    uint32_t FeatureFlags() const { return m_featureFlags; }

    INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
    int OnCommand(HWND window, WPARAM wParam, LPARAM lParam) override;
    int OnLButtonDown(HWND window, WPARAM keys, LPARAM position) override;
    int OnMouseMove(HWND window, WPARAM keys, LPARAM position) override;
    void OnHelp() override;

private:
    // Runs the function of a button or label; false for another control.
    bool Run(int controlId);
    void ShowTopic(UINT topic);

    uint32_t m_featureFlags = 0;
};
