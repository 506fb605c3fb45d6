#pragma once
#include "platform/ui/WinUser.h"

class GSheetModel;

// Three warnings that no rule or control raises. Each shows its resource
// string (5112, 5154 or 5141) under the settings caption (5100) with the
// warning icon and OK, owned by the window that began the current change,
// and answers the box's answer.
namespace UnplacedWarnings {

int warn5112(const GSheetModel& model);
int warn5154(const GSheetModel& model);
int warn5141(const GSheetModel& model);
// The media hook through which the warnings would be raised: the warning
// named by its message number (5112, 5154 or 5141), answered as the box
// answers; any other number shows nothing and answers 0.
int mediaHook(const GSheetModel& model, UINT warning);

}  // namespace UnplacedWarnings
