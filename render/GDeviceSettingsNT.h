#pragma once
#include "driverui/GNTPrinterServices.h"
#include "engine/driver/GDriver.h"
#include "platform/gdi/Winddi.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GAttributeComposite;
class GCustomMediaSize;
class GMedia;
class GNTDevMode;

// The settings side of the rendering driver's device: it turns the DEVMODE
// the graphics engine hands over into the engine's settings through the
// DEVMODE classes, keeps the settings groups that do not travel in a DEVMODE
// (365, 366 and 368) in the printer's data as stored objects named by their
// keys in decimal, and answers the engine's questions about paper from the
// spooler's forms (EngEnumForms, EngGetForm; fetched afresh for every call,
// except while they are held: see holdForms).
//
// Paper codes are 1-based indices into the spooler's form list: a built-in
// form at index i is system code i, mapped to the device's media code through
// the driver's resource mappings; any other form at index i has the code
// i + 0x3FFF and a media made from its size. Sizes are compared in
// micrometres, within 100 of each other.
//
// The document's values live as direct children of the settings tree, where
// the DEVMODE classes read and write them; the job reads them in its groups.
// The job settings this object builds carry the document's values into the
// groups (see jobSettings).
class GDeviceSettingsNT : public virtual GDriver, public GNTPrinterServices {
public:
    // One form of the spooler, as the form list gives it (sizes and area in
    // micrometres).
    struct Form {
        DWORD flags = 0;
        std::u16string name;
        SIZEL size {};
        RECTL area {};
        bool builtIn() const { return (flags & FORM_BUILTIN) != 0; }
    };

    // Called for each form a walk offers: the running count from 1, the
    // form's code, its name and the caller's data; answer 1 to go on.
    using FormVisitor = int (*)(uint32_t count, uint16_t code, const char16_t* name, void* user);

    static constexpr int32_t kFirstUserFormCode = 0x4000;
    // Differences in micrometres up to which a form and a media match.
    static constexpr int32_t kSizeTolerance = 100;

    GDeviceSettingsNT();
    ~GDeviceSettingsNT() override;

    // Makes a new DEVMODE object for the printer (starting from its default
    // DEVMODE, or from the default settings) and hands it the engine's
    // DEVMODE when there is one; the application flags and the minute offset
    // are then the DEVMODE's. Answers 1, or what the DEVMODE object answered
    // when it refused the DEVMODE.
    virtual int loadDevMode(const DEVMODEW* devmode);
    // Writes the tree into the DEVMODE object without the stored groups and
    // the user-interface state (taken out meanwhile and put back in order
    // 283, 368, 366, 365) and with an empty user form list: 1 when the
    // DEVMODE object took it.
    virtual int writeDevMode(GAttributeComposite* tree);
    // The group stored under the key's decimal name, restored as settings
    // data only; none when it is missing, unreadable or not an attribute
    // composite. The caller owns it.
    [[nodiscard]] virtual GAttributeComposite* loadSettingsForKey(int32_t key);
    // Stores the group under its own key's decimal name: 1 on success.
    virtual int storeSettings(const GAttributeComposite& group);
    // The printer's default settings: the configuration's 359 tree (key 360)
    // with the default state's document (362) and page (363) states, merged
    // with the stored set named by "Base", and the user form sizes. The
    // caller owns it.
    [[nodiscard]] GAttributeComposite* defaultSettings() override;
    // The DEVMODE object's tree with the stored groups and the user form
    // sizes, its document values copied into the job's groups; the default
    // settings when there is no tree, a stored group is missing or the tree
    // lacks a group the job needs. The caller owns it.
    [[nodiscard]] virtual GAttributeComposite* jobSettings();

    // --- The driver part.
    // Clears the application flags.
    void refreshApplicationFlags() override;
    void updateMediaSettings() override { }
    [[nodiscard]] GAttributeComposite* newSettings() override { return jobSettings(); }
    // 1 when the 1-based form index lies in the form list and the form fits.
    int32_t matchForm(int32_t orientation, const uint16_t* resolution, int32_t check, uint16_t formIndex) override;
    // 1 when the spooler has a record of the printer with a name.
    int32_t printerExists() override;
    int32_t mapResourceID(uint16_t paperCode, uint16_t* mediaCode) override;
    int32_t unmapResourceID(uint16_t mediaCode, uint16_t* paperCode) override;
    // Kernel mode makes no spooler forms: 0, nothing changes.
    int32_t addCustomSize(GCustomMediaSize* size, GAttributeComposite* list) override;
    int32_t removeCustomSize(GCustomMediaSize* size, GAttributeComposite* list) override;
    // A user form's code is judged by the code of its media.
    int32_t isMediaCodeSupported(GAttributeComposite* settings, uint16_t code, int32_t orientation,
        uint16_t xResolution, uint16_t yResolution) override;
    // The DEVMODE object's settings tree, or none.
    GAttributeComposite* documentSettings() override;

    // --- What the DEVMODE classes ask.
    GDriver& driver() override { return *this; }
    // The DEVMODE of the printer's record (EngGetPrinter level 2), whole.
    std::vector<uint8_t> printerDevMode(HANDLE printerHandle) override;
    uint32_t formCount() override;
    RWWString formName(uint32_t index) override;
    int isFormOffered(uint32_t index, int16_t x, int16_t y, int16_t angle, int strict) override;

    // --- Forms.
    std::vector<Form> formList();
    // From holdForms to releaseForms the form list is the one read at the
    // hold: for the steps of one entry (the set-up of a PDEV asks for the
    // list for its DEVMODE, its defaults and its job settings), during which
    // the spooler's forms do not change.
    void holdForms();
    void releaseForms();
    std::optional<Form> formByName(const RWWString& name);
    // With `check` 0 every form fits; otherwise the form must lie between the
    // smallest (17385) and the largest (17384) custom size of the current
    // media pool at the resolution and angle (crossed at 90 and 270).
    int formFits(const Form& form, int16_t x, int16_t y, int32_t angle, int check);
    // The form (by 0-based index) fits, a built-in form has a resource
    // mapping, and when the stored group 365 holds a form-to-tray database
    // with custom assignments its code is assigned to a tray.
    int isFormUsable(const std::vector<Form>& forms, uint32_t index, int16_t x, int16_t y, int32_t angle, int check);
    // A new media for a paper code at the resolution and angle: a user form's
    // for codes above 0x3FFF, else a copy of the current pool's. None when
    // there is no such media.
    [[nodiscard]] GMedia* mediaForCode(int16_t code, int16_t x, int16_t y, int32_t angle);
    // A copy of the first device media matching the form (by 1-based index),
    // else a media made from the form's size.
    [[nodiscard]] GMedia* mediaForFormIndex(uint32_t index, int16_t x, int16_t y, int32_t angle);
    // Walks the forms the settings offer, in list order: a form must fit
    // (with `check`) at the tree's resolution and orientation, a built-in
    // form goes by its mapped media code and needs a mapping, any other by
    // 0x4000 + its 0-based index; when the tree's form-to-tray database has
    // custom assignments only assigned codes go. Answers the visits made.
    uint32_t enumForms(FormVisitor visitor, void* user, int check, const GAttributeComposite* tree);
    // The same without the fit and the tray assignments.
    uint32_t enumAllForms(FormVisitor visitor, void* user, const GAttributeComposite* tree);
    // Fills the tree's user form list (276) with one size per form that is
    // not built-in: the number added.
    uint32_t fillUserFormSizes(GAttributeComposite& tree);

    GNTDevMode* devModeObject() const { return m_devMode.get(); }

protected:
    // Exchanges the DEVMODE objects of two devices and binds each to its new
    // owner (a PDEV reset).
    void exchangeDevModes(GDeviceSettingsNT& other);

private:
    // writeDevMode; without `packed` the tree is not packed into the image,
    // for a merge that packs it at once.
    int putIntoDevMode(GAttributeComposite* tree, bool packed);
    uint32_t walkForms(FormVisitor visitor, void* user, bool offered, int check, const GAttributeComposite* tree);
    // 1 when the form matches the media within the tolerance.
    static bool formMatchesMedia(const Form& form, const GMedia& media);

    std::unique_ptr<GNTDevMode> m_devMode;
    std::optional<std::vector<Form>> m_heldForms;
};
