#pragma once
#include "platform/win/WinTypes.h"

#include <string>

// The strings of the toolbox resources that the program loads by number,
// and the one format they use.
namespace toolbox_strings {

inline constexpr UINT kEventBase = 768;  // + the low 16 bits of an event code
inline constexpr UINT kTitleOfStatusPage = 1536;
inline constexpr UINT kOpenToolbox = 1553;
inline constexpr UINT kAbout = 1554;
inline constexpr UINT kClose = 1556;
inline constexpr UINT kPowerMains = 1568;
inline constexpr UINT kCaptionFormat = 1574;  // "%s" takes the family's name
inline constexpr UINT kHide = 1575;
inline constexpr UINT kReady = 1600;
inline constexpr UINT kNoStatus = 1609;  // "%s" takes the port name
inline constexpr UINT kBusy = 1613;
inline constexpr UINT kNoPrinter = 1614;
inline constexpr UINT kNotAvailable = 1615;
inline constexpr UINT kConnecting = 1616;
inline constexpr UINT kNoPrinterCaption = 1617;
inline constexpr UINT kShowAlertAgain = 1618;
inline constexpr UINT kNotAvailableOnFile = 1673;
inline constexpr UINT kProductInfo = 1756;
inline constexpr UINT kMinimize = 1757;
inline constexpr UINT kRestore = 1758;
inline constexpr UINT kPowerPrefix = 1841;
inline constexpr UINT kPowerBattery = 1842;
inline constexpr UINT kPowerCharging = 1843;
inline constexpr UINT kReadyOnInfrared = 1846;
inline constexpr UINT kNotAvailableOnInfrared = 1847;

}  // namespace toolbox_strings

// The pair table of the toolbox resources: a dialog template id and the
// default bits of its settings.
inline constexpr uint32_t kPairTable = 1800;
// The logos' key colour, replaced by the dialogs' face: a red of 128.
inline constexpr uint32_t kLogoKeyColour = 0x000080;

// A string of a module (size characters at most); empty when missing.
std::string LoadModuleString(HMODULE module, UINT id, int size = 256);
// A string of the running toolbox's resource library.
std::string LoadToolboxString(UINT id, int size = 256);
// The format's first "%s" replaced by the text; nothing else of the format
// is read as a conversion.
std::string FormatOneText(const std::string& format, const std::string& text);
