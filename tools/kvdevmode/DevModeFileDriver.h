#pragma once
#include "driverui/GNTPrinterServices.h"
#include "engine/driver/GUIDriver.h"

// The driver kvdevmode checks a DEVMODE with: named after the DEVMODE's
// printer and driver, with no printer behind it, no spooler forms and empty
// default settings.
class DevModeFileDriver final : public GUIDriver, public GNTPrinterServices {
public:
    DevModeFileDriver(const RWWString& printerName, const RWWString& driverName);

    void refreshApplicationFlags() override;
    void updateMediaSettings() override;
    [[nodiscard]] GAttributeComposite* newSettings() override;
    [[nodiscard]] GServerKey* key() override;
    GAttributeComposite* documentSettings() override;

    GDriver& driver() override;
    HANDLE printerHandle() override;
    RWWString& dataFilePath(RWWString& path) override;
    std::vector<uint8_t> printerDevMode(HANDLE printerHandle) override;
    uint32_t formCount() override;
    RWWString formName(uint32_t index) override;
    int isFormOffered(uint32_t index, int16_t x, int16_t y, int16_t angle, int strict) override;
    [[nodiscard]] GAttributeComposite* defaultSettings() override;
};
