#pragma once
// How the driver and the Zeldar configuration agent talk: the agent owns a
// hidden window of class "kvzeldar" and answers the registered message
// "KVZELDAR_CLIENT_REQUEST" (wParam 3; lParam 6 to update the printer's
// data, 1 to read it) by writing its answers into the printer's data.
#include "platform/ui/WinUser.h"

namespace ZeldarAgent {

constexpr const char16_t* kClass = u"kvzeldar";
constexpr const char16_t* kMessage = u"KVZELDAR_CLIENT_REQUEST";
constexpr WPARAM kWParam = 3;
constexpr LPARAM kAskUpdate = 6;
constexpr LPARAM kAskRead = 1;
// How long a request waits for the agent unless set otherwise.
constexpr UINT kDefaultTimeoutMs = 30000;

}  // namespace ZeldarAgent
