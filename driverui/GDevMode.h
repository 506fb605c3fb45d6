#pragma once
#include "driverui/GDevModeStorage.h"

#include "platform/rw/RWCString.h"

#include <cstdint>

class MPersistentObject;

// A DEVMODE image whose public fields are a second view of the settings: the
// mapping in both directions, the public part of a new DEVMODE, the field
// check of DevQueryPrintEx, the colour and collation fix-ups, the
// print-quality presets and the media-type pseudo-sources. The settings are
// the document settings tree an operation is given; the configuration is the
// printer's (the driver's device model).
class GDevMode : public GDevModeStorage {
public:
    // A zero-filled image with the private header preset; the capacity stays
    // 0 until applyDefaults or an adopted image sets it.
    explicit GDevMode(GDriver* driver);
    GDevMode(const GDevMode& other) = default;

    // Also puts the printer name into dmDeviceName.
    int setPrinter(GDriver* driver) override;
    int fromSettings(GAttributeComposite* settings, uint8_t* devmode) override;
    int toSettings(const uint8_t* devmode, GAttributeComposite* settings) override;
    RWWString deviceName() const override;
    RWWString driverName() const override;

    // For applications flagged 0x80: colour becomes monochrome on printers
    // that are not colour printers.
    virtual int adjustColor();
    // Collation as the printer's copy mode allows it, for a DEVMODE of
    // version 0x400 or 0x401 with the whole public part.
    virtual int adjustCollate(uint8_t* devmode);
    virtual uint16_t specVersion() const = 0;
    virtual uint16_t driverVersion() const;
    // 1 when the public fields are acceptable. Mode 1 collects every failing
    // bit in `mask`; any other mode stops at the first failure. The DEVMODE
    // is trusted for dmSize + dmDriverExtra bytes.
    virtual int checkFields(int mode, const DEVMODEW* devmode, uint32_t& mask);
    // The public part of a new DEVMODE from the configuration.
    virtual int applyDefaults();
    // The resolution of a preset (-1 to -4), which may copy the preset's
    // settings into `settings`; 1 when found.
    virtual int resolutionFromPreset(
        GAttributeComposite* settings, int16_t preset, int16_t& x, int16_t& y, int16_t& bitsPerPixel);
    // The preset a resolution belongs to; 1 when found.
    virtual int presetFromResolution(GAttributeComposite* settings, int16_t x, int16_t y, int16_t& preset);
    // Whether a form name is one the printer offers, and its paper code.
    virtual int matchFormName(const uint8_t* devmode, int16_t& paperSize, int16_t x, int16_t y, int16_t angle);
    virtual int reservedCheck(int32_t first, int32_t second);
    // Media types chosen as a DEVMODE default source through pseudo-sources.
    virtual int sourceToMediaType(const MPersistentObject* configuration, int16_t source, RWCString& name);
    virtual int mediaTypeToSource(const MPersistentObject* configuration, const RWCString& name, int16_t& source);

protected:
    MPersistentObject* configuration() const;
    int16_t cachedValue339() const;
};
