#pragma once
#include "toolbox/app/CToolboxDialog.h"

// The warning before the port settings: OK goes on to them, Cancel does not.
class CPortWarningDialog : public CToolboxDialog {
public:
    static constexpr int kTemplate = 1676;

    explicit CPortWarningDialog(HWND parent = nullptr, HMODULE module = nullptr)
        : CToolboxDialog(module, kTemplate, parent)
    { }
};
