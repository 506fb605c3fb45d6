#pragma once
#include "platform/rw/RWWString.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <vector>

class GAttributeComposite;
class GDriver;

// What the DEVMODE classes and the platform services ask of the per-printer
// driver object: its driver instance, its printer handle and stored-object
// file, the printer's default DEVMODE, the spooler's form list and the
// default settings. The driver object implements it beside its GDriver (the
// printer interface library's over the spooler, the rendering driver's
// device over the graphics engine); the platform services find it from the
// owner they are handed.
class GNTPrinterServices {
public:
    virtual ~GNTPrinterServices() = default;

    virtual GDriver& driver() = 0;
    // The handle printer data goes through (the write handle while writing is
    // on); null when the printer is not open.
    virtual HANDLE printerHandle() = 0;
    // The file of the printer's stored objects.
    virtual RWWString& dataFilePath(RWWString& path) = 0;
    // The default DEVMODE of the printer the handle was opened on, as many
    // bytes as its dmSize + dmDriverExtra say; empty when the printer has
    // none or cannot be asked.
    virtual std::vector<uint8_t> printerDevMode(HANDLE printerHandle) = 0;
    // The spooler's forms, in the spooler's order.
    virtual uint32_t formCount() = 0;
    // The name of form `index` (from 0); empty past the end.
    virtual RWWString formName(uint32_t index) = 0;
    // 1 when form `index` (from 0) can be offered at the resolution and
    // angle; `strict` refuses forms that only fit approximately.
    virtual int isFormOffered(uint32_t index, int16_t x, int16_t y, int16_t angle, int strict) = 0;
    // A new complete settings tree of the printer's defaults, the caller's,
    // or null.
    [[nodiscard]] virtual GAttributeComposite* defaultSettings() = 0;
};
