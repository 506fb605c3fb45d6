#pragma once
#include "driverui/GDevMode.h"
#include "platform/win/WinTypes.h"

class GNTPrinterServices;

// The DEVMODE of a printer of the spooler: the printer's default DEVMODE,
// the spooler's forms for the form source, the 220-byte copies some
// applications need, and full validation. The per-printer driver object
// keeps one and answers every DEVMODE-bearing call with it.
class GNTDevMode : public GDevMode {
public:
    // Adopts the printer's default DEVMODE when the handle gives one of this
    // driver and format, else applies the defaults; without a settings tree
    // from the image it takes the driver object's default settings.
    GNTDevMode(GNTPrinterServices& printer, HANDLE printerHandle);
    GNTDevMode(const GNTDevMode& other) = default;

    // Applications flagged 0x100 or 0x40000 get the 220 public bytes only,
    // with dmDriverExtra 0; everyone else the whole image.
    int copyTo(DEVMODEW* out) override;
    // Adds the form name for the form source.
    int fromSettings(GAttributeComposite* settings, uint8_t* devmode) override;
    // Takes the paper size from the form name for the form source.
    int toSettings(const uint8_t* devmode, GAttributeComposite* settings) override;
    int isUsable() const override;
    uint16_t specVersion() const override;
    // Whether the DEVMODE's form name is a spooler form the printer offers.
    int matchFormName(const uint8_t* devmode, int16_t& paperSize, int16_t x, int16_t y, int16_t angle) override;

    // Takes the printer's default DEVMODE whole when it is one of this
    // driver's version and format; 1 when taken.
    virtual int adoptPrinterDevMode(HANDLE printerHandle);
    // 1 for a complete DEVMODE of this driver's version and format (the
    // driver name aside).
    virtual int validate(const DEVMODEW* devmode);
    // The spooler form of that name (without regard to case) that the
    // printer offers: its number from 1 in `index`; 1 when offered.
    virtual int findForm(const RWWString& name, int16_t& index, int16_t x, int16_t y, int16_t angle, int strict);
    // findForm at the image's orientation and the settings' resolution.
    virtual int findFormForOrientation(const RWWString& name, int16_t& index, int strict);

    // Writes the 152-byte extension block ("VKVK") at the output's dmSize
    // offset and sets dmDriverExtra to match. A public-only output (no
    // private bytes) gets nothing written past its public part. 1 when
    // written.
    static int writeExtensionBlock(DEVMODEW* out);

private:
    int strictForms() const;

    GNTPrinterServices* m_printer;
};
