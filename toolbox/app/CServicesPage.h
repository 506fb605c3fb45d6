#pragma once
#include "toolbox/app/CToolboxPage.h"

// The services page: a row of a button and a label per printer service the
// capability record offers (alignment, cleaning, self test, communication
// test, colour calibration). A click on a label acts as its row's button.
// The services run on the application's service worker; the communication
// test runs here.
class CServicesPage : public CToolboxPage {
public:
    static constexpr uint32_t kHelpMap = 1679;
    static constexpr int kAlign = 4009, kClean = 4010, kSelfTest = 4011, kCommTest = 4012, kCalibrate = 4013;
    static constexpr int kAlignLabel = 4016, kCleanLabel = 4017, kSelfTestLabel = 4018, kCommTestLabel = 4019,
                         kCalibrateLabel = 4020;
    static constexpr int kHelp = 9;
    static constexpr UINT kHelpTopic = 3;

    CServicesPage(int templateId, int titleId, HMODULE module);

    // The message loop's filter while this page is active: over one of the
    // buttons, the hand cursor and 1 (consumed); else 0.
    int HitButtons(const MSG* message);
    // 1 when a worker was started, 0 while a service still runs.
    int StartService(int buttonId);
    // Asks the printer for its identity (query 109) and shows the result
    // through the services library. Always 1.
    int RunCommTest();

    INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
    int OnCommand(HWND window, WPARAM wParam, LPARAM lParam) override;
    int OnLButtonDown(HWND window, WPARAM keys, LPARAM position) override;
    int OnMouseMove(HWND window, WPARAM keys, LPARAM position) override;
    void OnHelp() override;
};
