/*
 * Supplies the driver and printer answers that a DEVMODE check asks for when there is no printer:
 * null handles and keys, no forms, an empty path and empty settings. Only the two names given to
 * the constructor carry real data, and the object serves as its own driver.
 */
#include "tools/kvdevmode/DevModeFileDriver.h"

#include "engine/attributes/GAttributeComposite.h"

DevModeFileDriver::DevModeFileDriver(const RWWString& printerName, const RWWString& driverName)
{
    setPrinterName(printerName);
    setDriverName(driverName);
}

void DevModeFileDriver::refreshApplicationFlags() { setApplicationFlags(0); }
void DevModeFileDriver::updateMediaSettings() { }
// Makes a new empty tree on each call and keeps no pointer to it, as does defaultSettings.
GAttributeComposite* DevModeFileDriver::newSettings() { return new GAttributeComposite; }
GServerKey* DevModeFileDriver::key() { return nullptr; }
GAttributeComposite* DevModeFileDriver::documentSettings() { return settings(); }
GDriver& DevModeFileDriver::driver() { return *this; }
HANDLE DevModeFileDriver::printerHandle() { return nullptr; }
std::vector<uint8_t> DevModeFileDriver::printerDevMode(HANDLE) { return {}; }
RWWString& DevModeFileDriver::dataFilePath(RWWString& path) { return path = RWWString(); }
uint32_t DevModeFileDriver::formCount() { return 0; }
RWWString DevModeFileDriver::formName(uint32_t) { return RWWString(); }
int DevModeFileDriver::isFormOffered(uint32_t, int16_t, int16_t, int16_t, int) { return 0; }
GAttributeComposite* DevModeFileDriver::defaultSettings() { return new GAttributeComposite; }
