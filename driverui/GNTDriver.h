#pragma once
#include "driverui/GNTPrinterServices.h"
#include "engine/driver/GDriver.h"
#include "platform/spooler/Winspool.h"

#include <cstdint>
#include <memory>
#include <vector>

class GFormToTrayDatabase;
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
//
// Paper sizes reach applications as the spooler's forms. A form's position
// is its place from 1 in the spooler's enumeration. A built-in form at
// position p stands for the DEVMODE paper code p and maps to a media code
// through the resource mappings; a user or printer form at position p has
// the media code 0x4000 + p - 1. Form lengths are in thousandths of a
// millimetre; a form matches a medium when each side lies within 0.1 mm.
class GNTDriver : public virtual GDriver, public GNTPrinterServices {
public:
    // The spooler's forms at level 1, read in one call: the records and
    // their names lie in one buffer, aligned for the records.
    struct Forms {
        std::vector<uint64_t> buffer;
        uint32_t count = 0;
        const FORM_INFO_1W& operator[](uint32_t index) const
        {
            return reinterpret_cast<const FORM_INFO_1W*>(buffer.data())[index];
        }
    };
    // Visits one form of an enumeration: the running count from 1, the
    // form's media code, its name and the caller's value. It answers 1 to
    // go on; any other answer ends the walk. The settings plug-in walks the
    // forms with it.
    using FormVisitor = int (*)(uint32_t count, uint16_t mediaCode, const char16_t* name, void* user);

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

    // The spooler's forms on the printer handle; none (count 0) when the
    // spooler does not answer.
    Forms formsList();
    // The form of that name (count 1), or none.
    Forms formByName(const RWWString& name);
    // 1 when the form lies within the smallest and largest sizes the
    // printer takes (the special media 17385 and 17384 of the current pool)
    // at the resolution and rotation; always 1 with `check` 0. 0 without
    // the pool, a resolution or the special media.
    int fitsSizeLimits(const FORM_INFO_1W& form, int16_t x, int16_t y, int16_t rotation, int check);
    // 1 when the form at `index` (from 0) is offered: it fits the size
    // limits, a built-in form maps to a medium, and with custom form-to-tray
    // assignments (in the stored installed options) its medium is assigned.
    int isFormOffered(const Forms& forms, uint32_t index, int16_t x, int16_t y, int16_t rotation, int check);
    // The same with the form-to-tray database already found (or null).
    int isFormOffered(const Forms& forms, uint32_t index, int16_t x, int16_t y, int16_t rotation, int check,
        const GFormToTrayDatabase* assignments);
    // Rebuilds the list of custom sizes (276) of the tree from the user and
    // printer forms: the number added; 0 when the tree has no list.
    uint32_t addCustomSizes(GAttributeComposite* settings);
    // Calls the visitor for each offered form, in order, with the settings'
    // resolution, orientation and form-to-tray database: forms outside the
    // size limits (with `check`), built-in forms without a medium and, with
    // custom assignments, forms whose medium no tray holds are skipped. The
    // number of calls.
    uint32_t enumerateOfferedForms(FormVisitor visitor, void* user, int check, GAttributeComposite* settings);
    // Every form that has a media code, without the size and tray tests (so
    // without settings to take them from).
    uint32_t enumerateForms(FormVisitor visitor, void* user);
    using GDriver::enumerateForms;
    // The DEVMODE object's settings tree; null without a DEVMODE object.
    GAttributeComposite* devModeSettings();
    // A new medium for the form at the rotation and resolution, the
    // caller's: a copy of the first medium of the current pool the form
    // matches, else one made from the form's size. Null when neither can be
    // had.
    [[nodiscard]] GMedia* mediaForForm(const FORM_INFO_1W& form, int16_t x, int16_t y, int32_t rotation);
    // Whether the form's size is the medium's within 0.1 mm, the medium's
    // sides exchanged at 90 or 270 degrees.
    static bool formMatchesMedia(const FORM_INFO_1W& form, const GMedia& media);
    // Whether a user or printer form has the size (micrometres) within 0.1 mm.
    static bool hasUserFormOfSize(const Forms& forms, LONG cx, LONG cy);
    // The form-to-tray database of the settings: at their top, else inside
    // their installed options (365). Null when neither holds one.
    static const GFormToTrayDatabase* formToTrayDatabase(const GAttributeComposite* settings);
    // The same tests with the DEVMODE object's resolution and rotation (0
    // for a portrait dmOrientation, else 90): 1 when a medium of the current
    // pool matches the form, else 2 when it fits the size limits, else 0.
    int fitsForm(const FORM_INFO_1W& form, int check);
    int formMatchByName(const RWWString& name, int check);
    // fitsSizeLimits of the form of that name; 0 for an unknown name.
    int fitsByName(const RWWString& name, int check);
    // A new medium for the media code, the caller's: through its form for
    // codes from 0x4000 on, else the current pool's. Null when none.
    [[nodiscard]] GMedia* mediaForCode(int16_t code, int16_t x, int16_t y, int32_t rotation);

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
    // 1 when the form at the position exists and fits the size limits.
    int32_t matchForm(int32_t orientation, const uint16_t* resolution, int32_t check, uint16_t position) override;
    // A form position to its media code: built-in forms through the
    // resource mappings, user and printer forms 0x4000 + position - 1.
    int32_t mapResourceID(uint16_t position, uint16_t* mediaCode) override;
    // A media code to its form position: codes from 0x4000 on directly,
    // then the resource mappings, then the first user or printer form the
    // code's medium matches.
    int32_t unmapResourceID(uint16_t mediaCode, uint16_t* position) override;
    // Adds the size as a user form (or updates the user form of its name)
    // and puts it into the list in place of an entry of the same name, with
    // the form's media code as its ID: 1. 0 when the spooler refuses the
    // form (a built-in form's name among others) or the form cannot be
    // found again; the size then stays the caller's.
    int32_t addCustomSize(GCustomMediaSize* size, GAttributeComposite* list) override;
    // Deletes the user form of the size's name and rebuilds the list from
    // the forms (deleting the size when the list held it): 1, or 0 when the
    // spooler refuses.
    int32_t removeCustomSize(GCustomMediaSize* size, GAttributeComposite* list) override;
    // The engine's test, for a code of a form on the medium the form is on.
    int32_t isMediaCodeSupported(GAttributeComposite* settings, uint16_t code, int32_t orientation,
        uint16_t xResolution, uint16_t yResolution) override;

    // GNTPrinterServices
    GDriver& driver() override;
    std::vector<uint8_t> printerDevMode(HANDLE printerHandle) override;
    // The spooler's forms, read anew; the names and offers that follow
    // answer from this reading.
    uint32_t formCount() override;
    RWWString formName(uint32_t index) override;
    int isFormOffered(uint32_t index, int16_t x, int16_t y, int16_t angle, int strict) override;
    // The printer's default settings: the configuration's defaults with the
    // default state's document and page states, the stored quick set named
    // by "Base" and the mapped printer-data values.
    [[nodiscard]] GAttributeComposite* defaultSettings() override;

protected:
    // The DEVMODE object's resolution and rotation (0 for a portrait
    // dmOrientation, else 90); false without a DEVMODE object.
    bool devModeGeometry(int16_t& x, int16_t& y, int16_t& rotation) const;
    // Adds a form for the size (its name, its size in micrometres, the whole
    // form imageable) with the flags; with `update` a user form of that name
    // takes the new size instead. 1 when added or updated.
    int putForm(const RWWString& name, LONG cx, LONG cy, DWORD flags, int update);

private:
    // The first medium of the current pool the form matches, the pool's;
    // null when none does.
    const GMedia* poolMediumFor(const FORM_INFO_1W& form, int16_t x, int16_t y, int32_t rotation);
    // The forms of the last formCount, read again when none are held.
    const Forms& heldForms();

    std::unique_ptr<GNTDevMode> m_devMode;
    Forms m_heldForms;
    bool m_formsHeld = false;
};
