#include "driverui/SpoolerQueries.h"

namespace SpoolerQueries {

namespace {

// The size query answers ERROR_INSUFFICIENT_BUFFER, as expected; a size
// below the record itself is no answer.
template <class Record, class Get>
Answer<Record> spoolerAnswer(Get get)
{
    DWORD needed = 0;
    if (get(nullptr, 0, &needed) || needed < sizeof(Record)) return {};
    Answer<Record> answer(needed);
    if (!answer || !get(answer.bytes(), answer.size(), &needed)) return {};
    return answer;
}

}  // namespace

Answer<PRINTER_INFO_2W> printerInfo(HANDLE printer)
{
    if (printer == nullptr) return {};
    return spoolerAnswer<PRINTER_INFO_2W>(
        [&](BYTE* buffer, DWORD size, DWORD* needed) { return GetPrinterW(printer, 2, buffer, size, needed); });
}

Answer<DRIVER_INFO_2W> driverInfo(HANDLE printer)
{
    if (printer == nullptr) return {};
    return spoolerAnswer<DRIVER_INFO_2W>([&](BYTE* buffer, DWORD size, DWORD* needed) {
        return GetPrinterDriverW(printer, nullptr, 2, buffer, size, needed);
    });
}

}  // namespace SpoolerQueries
