/*
 * Shows one of three warning boxes, chosen by its number, and hands the box's answer back to the
 * caller.
 */
#include "uiplugin/pages/UnplacedWarnings.h"

#include "platform/ui/WinUser.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"

namespace UnplacedWarnings {
namespace {

constexpr UINT kSettingsCaption = 5100;

int warn(const GSheetModel& model, UINT text)
{
    return GUIResources::messageBox(model.changeSource(), text, kSettingsCaption, MB_ICONWARNING | MB_OK);
}

}  // namespace

int warn5112(const GSheetModel& model) { return warn(model, 5112); }
int warn5154(const GSheetModel& model) { return warn(model, 5154); }
int warn5141(const GSheetModel& model) { return warn(model, 5141); }

int mediaHook(const GSheetModel& model, UINT warning)
{
    switch (warning) {
    case 5112:
        return warn5112(model);
    case 5154:
        return warn5154(model);
    case 5141:
        return warn5141(model);
    default:
        // Zero is the id of no message-box button, so an unknown number can't be mistaken for a
        // click on OK.
        return 0;
    }
}

}  // namespace UnplacedWarnings
