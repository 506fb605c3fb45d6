#pragma once
#include "driverui/GNTPrinterServices.h"
#include "engine/driver/GDriver.h"

#include <cstdint>
#include <memory>
#include <vector>

class GNTDevMode;
struct DEVMODEW;

// The settings part of the per-printer driver object. It keeps the document
// settings of the current call in its DEVMODE object and gives the engine
// the printer's default and current settings trees. Three composites are
// kept per printer in printer data, named by their keys in decimal, and never
// travel in the DEVMODE: the installed options (365) and the groups 366 and
// 368; neither does the sheet state (283). The list of custom paper sizes
// (276) travels empty: custom sizes live in the forms database.
//
// It is also what the DEVMODE classes and the platform services see of the
// driver object (GNTPrinterServices).
class GNTDriver : public virtual GDriver, public GNTPrinterServices {
public:
    GNTDriver();
    ~GNTDriver() override;

    // A new DEVMODE object for this printer (the printer's default DEVMODE
    // when it is one of this driver's, else the defaults, which are then
    // stored), then the caller's DEVMODE merged into it. 1, or the merge's
    // non-zero result.
    virtual int loadSettings(const DEVMODEW* devmode);
    // A new DEVMODE object that adopts the printer's default DEVMODE when the
    // handle gives one of this driver, else holds the default settings; they
    // are not stored with the printer. 1 when the object holds settings.
    virtual int loadSettingsFrom(HANDLE printerHandle);
    // Hands the tree to the DEVMODE object and, with `storeToPrinter` 1,
    // writes the three per-printer composites (an absent one as an empty
    // state). The tree keeps them all, the sheet state too; its custom size
    // list is emptied. 1 when the DEVMODE object took the tree and every
    // write asked for succeeded.
    virtual int storeSettings(GAttributeComposite* settings, int storeToPrinter);
    // The composite stored under the key; the caller's. Null when nothing is
    // stored or what is stored is no attribute composite.
    [[nodiscard]] virtual GAttributeComposite* readStoredObject(int32_t key);
    // Stores the composite under its key: 1 on success.
    virtual int writeStoredObject(const GAttributeComposite* object);
    using GDriver::readStoredObject;
    using GDriver::writeStoredObject;
    // Takes the settings that the configuration maps to printer-data values
    // from those values, when they are set.
    virtual void readPrinterValues(GAttributeComposite* settings);
    // The printer's current settings: the DEVMODE object's tree with the
    // stored composites; the defaults when either is missing.
    [[nodiscard]] virtual GAttributeComposite* currentSettings();
    // 220 when the application flags ask for DEVMODEs of the public part
    // only, else 1172. With `fixStored` 1 the user's stored DEVMODE of this
    // printer is cut to its public part as well.
    virtual int devModeSize(int fixStored);
    // The resource library: the configuration's file name in this library's
    // folder (the bare name when that folder is not known).
    virtual RWWString resourceLibraryPath();
    // 1 when the printer is a connection to another machine's printer.
    virtual int isServerConnection();

    // The DEVMODE object of the current call, or null.
    GNTDevMode* devMode() const { return m_devMode.get(); }
    // Ends the current call's DEVMODE object.
    void dropDevMode();

    // GDriver
    // Reads the per-application flags again.
    void refreshApplicationFlags() override;
    void updateMediaSettings() override;
    [[nodiscard]] GAttributeComposite* newSettings() override;
    GAttributeComposite* documentSettings() override;

    // GNTPrinterServices
    GDriver& driver() override;
    std::vector<uint8_t> printerDevMode(HANDLE printerHandle) override;
    // The spooler's forms are not offered yet: none.
    uint32_t formCount() override;
    RWWString formName(uint32_t index) override;
    int isFormOffered(uint32_t index, int16_t x, int16_t y, int16_t angle, int strict) override;
    // The printer's default settings: the configuration's defaults with the
    // default state's document and page states, the stored quick set named
    // by "Base" and the mapped printer-data values.
    [[nodiscard]] GAttributeComposite* defaultSettings() override;

private:
    std::unique_ptr<GNTDevMode> m_devMode;
};
