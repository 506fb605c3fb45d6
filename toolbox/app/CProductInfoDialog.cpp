/*
 * Shows the printer family's name in the product information box. When the dialog opens, the real
 * name of a supported printer leads to its base ID in the capability data, and that ID plus a
 * fixed offset numbers the string in the services resources.
 */
#include "toolbox/app/CProductInfoDialog.h"

#include "toolbox/app/CToolboxResources.h"
#include "toolbox/app/CapabilityRecord.h"
#include "toolbox/app/ToolboxStrings.h"
#include "toolbox/services/CToolboxCap.h"

#include <string>

namespace {

constexpr int kProductNameSize = 256;

}  // namespace

CProductInfoDialog::CProductInfoDialog(HWND parent, HMODULE module) : CToolboxDialog(module, kTemplate, parent) { }

INT_PTR CProductInfoDialog::OnInitDialog(HWND window, WPARAM, LPARAM)
{
    std::string realName = FirstSupportedRealName();
    CToolboxCap* capabilities = CToolboxCap::Instance();
    std::string name;
    // Without capability data or a supported printer the name stays empty.
    if (capabilities && !realName.empty())
        name = LoadModuleString(CToolboxResources::ServicesResources(),
            capabilities->GetPrinterBaseID(realName.c_str()) + eCapItem_FamilyName, kProductNameSize);
    std::string format = LoadModuleString(m_module, toolbox_strings::kCaptionFormat, kProductNameSize);
    // A missing format shows the bare name.
    if (format.empty()) format = "%s";
    SetDlgItemTextA(window, kProductName, FormatOneText(format, name).c_str());
    return 0;
}

HBRUSH CProductInfoDialog::OnCtlColor(HWND, HDC dc, HWND, UINT)
{
    SetBkMode(dc, TRANSPARENT);
    return BackgroundBrush();
}
