#pragma once
#include "toolbox/app/CToolboxDialog.h"

#include <functional>

// The progress dialog of a download (template 1699): OK and Cancel end it, as
// does the WM_CLOSE that a finished transfer sends.
class CDownloadDialog : public CToolboxDialog {
public:
    static constexpr int kTemplate = 1699;
    static constexpr int kProgressBar = 1700;
    static constexpr int kAddress = 1702;
    static constexpr int kPercentage = 1703;
    static constexpr int kAnimation = 1701;
    static constexpr const char* kAnimationClip = "WORKING_AVI";  // of the dialog's module

    // started: called with the window once it is set up (the transfer starts there).
    explicit CDownloadDialog(HWND parent = nullptr, std::function<void(HWND)> started = {}, HMODULE module = nullptr);

    INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;

private:
    std::function<void(HWND)> m_started;
};
