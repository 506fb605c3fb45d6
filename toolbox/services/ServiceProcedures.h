#pragma once
#include "platform/ui/WinUser.h"
#include "toolbox/services/SvcApi.h"

#include <cstdint>
#include <string>

// The printer service procedures the toolbox runs for a printer: sequences
// of the library's modal dialogs and raw jobs, chosen by the capability
// record of the printer's driver. Alignment, cleaning, self test, ink gauge,
// calibration and hardware information refuse (answer 0 at once) while
// another of them runs in the process.
extern "C" {
// 0 when the printer cannot be opened or has no information, or for an
// alignment kind other than 1 to 4; else 1, whatever the steps did.
KVSVC_API int AlignPenService(const char* printerName, const char* portName, int step, HWND parent);
KVSVC_API int CleanPenService(const char* printerName, const char* portName, int reserved, HWND parent);
// The result of sending the job, or 0.
KVSVC_API int PrintSelfTest(const char* printerName, const char* ignored1, int ignored2, HWND parent);
KVSVC_API int PrintInkGauge(const char* printerName, const char* ignored1, int ignored2, HWND ignored3);
KVSVC_API int CalibrateColor(const char* printerName, const char* portName, int reserved, HWND parent);
// A message length of 0 or less shows the no-information text and picture.
KVSVC_API int DisplayHardwareInfo(const char* printerName, const char* message, int length, HWND parent);
KVSVC_API int DisplayCommTestResult(const char* printerName, const char* message, int passed, HWND parent);
KVSVC_API void PrinterService(HWND parent, int ignored1, const char* printerName, int ignored2);
// pairs: "name=value" pairs separated by ";", at most four of at most 259
// characters (more are ignored, longer ones cut); null writes no fields.
KVSVC_API void ShowDriverInfo(int ignored1, int ignored2, const char* pairs, int ignored3);
// 1 when the address was handed to the browser.
KVSVC_API int LaunchUrlBrowser(const char* address);
KVSVC_API void LaunchToolbox(int, int, int, int);
KVSVC_API int DoCableTest(int, int, int, int, int);
}

namespace kv::svc {

// Reads the capability data item of the printer's driver into buffer (size
// bytes, zeroed first). A printer that cannot be opened or queried reads the
// item of the first supported real name; a driver the data does not know
// leaves the buffer zero. False when the printer could not be opened or its
// information has no size.
bool ReadPrinterCapability(const char* printerName, uint32_t item, void* buffer, uint32_t size);

// The operating-system pair of the web forms ("os=Windows NT 5.0"); empty
// for a platform it does not name.
KVSVC_API std::string OsFormText(uint32_t platformId, uint32_t major, uint32_t minor);

}  // namespace kv::svc
