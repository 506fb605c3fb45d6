#pragma once
#include "driverui/GNTPrinterServices.h"
#include "engine/driver/GUIDriver.h"

#include <cstdint>
#include <string>
#include <vector>

class GConfiguration;
class MPersistentObject;

namespace kv::test {

// A printer-interface driver for the DEVMODE tests: a printer whose
// configuration offers portrait, landscape and the upside-down landscape,
// four print modes, copies 1 to 99, duplex 0 to 2, collation, colour and
// image colour matching; paper mappings Letter (1 ↔ device 2), Legal (5 ↔
// 3) and A4 (9 ↔ 26); trays upper (1 ↔ 100), lower (2 ↔ 101), manual (4 ↔
// 104), automatic (7 ↔ 107) and the form source (15 ↔ 115); the media type "Glossy" (media code 3,
// offered as the custom form source 300); and a spooler form list.
// Forms that fit are the ones named in `offeredForms`.
class DevModeTestDriver final : public GUIDriver, public GNTPrinterServices {
public:
    DevModeTestDriver();
    ~DevModeTestDriver() override;

    // The default document settings the printer's driver makes.
    static GAttributeComposite* makeDefaultSettings();

    GConfiguration& config();

    // GDriver
    void refreshApplicationFlags() override { }
    void updateMediaSettings() override { }
    [[nodiscard]] GAttributeComposite* newSettings() override { return makeDefaultSettings(); }
    [[nodiscard]] GServerKey* key() override { return nullptr; }
    GAttributeComposite* documentSettings() override { return settings(); }
    // Letter, Legal and A4 fit in every orientation; with a non-strict
    // check custom sizes (above 0x3FFF) fit as well.
    int32_t matchForm(int32_t orientation, const uint16_t* resolution, int32_t custom, uint16_t formID) override;
    // The upper, lower, manual and automatic trays and the form source.
    int32_t isInputInstalled(uint16_t systemID) override;

    // GNTPrinterServices
    GDriver& driver() override { return *this; }
    HANDLE printerHandle() override { return nullptr; }
    RWWString& dataFilePath(RWWString& path) override { return path = RWWString(); }
    // `printerImage` for any open printer.
    std::vector<uint8_t> printerDevMode(HANDLE handle) override
    {
        return handle ? printerImage : std::vector<uint8_t>();
    }
    uint32_t formCount() override { return static_cast<uint32_t>(forms.size()); }
    RWWString formName(uint32_t index) override;
    int isFormOffered(uint32_t index, int16_t x, int16_t y, int16_t angle, int strict) override;
    [[nodiscard]] GAttributeComposite* defaultSettings() override { return makeDefaultSettings(); }

    // The spooler's forms: the nth is the system paper size n.
    std::vector<std::u16string> forms {
        u"Letter", u"Letter Small", u"Tabloid", u"Ledger", u"Legal", u"Statement", u"Executive", u"A3", u"A4"};
    std::vector<std::u16string> offeredForms {u"Letter", u"Legal", u"A4"};
    // The printer's default DEVMODE as the spooler would answer it.
    std::vector<uint8_t> printerImage;
};

}  // namespace kv::test
