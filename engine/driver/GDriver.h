#pragma once
#include "engine/foundation/GHostContext.h"
#include "platform/rw/RWWString.h"

#include <cstdint>

class GAttribute;
class GAttributeComposite;
class GConfiguration;
class GCustomMediaSize;
class GDeviceFontListComposite;
class GJobContext;
class GMedia;
class GMediaPool;
class GPdlGenerator;
class GPrinter;
class GResourceMapping;
class GResourceMappingList;
class GServerKey;
class GTray;
class GUIDriver;
class MPersistentObject;

// One printer's driver instance: its device model, current settings and the
// lists that translate paper, tray and form numbers between the system and the
// device. It answers the printer interface, the settings pages and the
// rendering driver. Abstract, and always a virtual base: of GJobContext on the
// rendering side and of GUIDriver on the printer-interface side. The instance
// is also the host context through which the platform services reach its
// printer. The driver server creates instances, loads their stored objects
// and hands them out by handle.
class GDriver : public GHostContext {
public:
    // Walk callbacks: answer 1 to go on, anything else stops the walk; set
    // *found to 1 to mark the walk's result found.
    using MediaCallback = int (*)(
        GMedia* media, GResourceMapping* mapping, uint32_t* counter, void* user, int32_t* found);
    using InputCallback = int (*)(
        GTray* tray, GResourceMapping* mapping, uint32_t* counter, void* user, int32_t* found);
    // `name` is the media-name entry that goes with the mapping, or null.
    using FormCallback = int (*)(
        GResourceMapping* mapping, uint32_t* counter, void* user, int32_t* found, GAttribute* name);

    // Empty names, application flags 0, stale, owning nothing.
    GDriver();
    // Deletes the device model, the mapping lists, the settings and the
    // margin-adjusted pool.
    ~GDriver() override;
    GDriver(const GDriver&) = delete;
    GDriver& operator=(const GDriver&) = delete;

    virtual void refreshApplicationFlags() = 0;
    // The job context this instance is, or null.
    virtual GJobContext* jobContext() = 0;
    // The printer-interface driver this instance is, or null.
    virtual GUIDriver* uiDriver() = 0;
    // Brings the media attributes of the current settings up to date.
    virtual void updateMediaSettings() = 0;
    // A new complete settings tree for the printer; the caller owns it.
    [[nodiscard]] virtual GAttributeComposite* newSettings() = 0;
    // Fills the configuration from the printer through a query context of
    // the provider list; 603 when there is no context or no configuration.
    virtual uint16_t queryDeviceConfiguration();
    // Copies the installed options of `settings` (or of the held settings
    // when null) into the configuration; 0 without a tree, else 1.
    virtual int32_t reconcileSettings(GAttributeComposite* settings);
    // Marks the instance stale and drops the margin-adjusted pool; the key is
    // not used here.
    virtual void invalidate(const GServerKey* key);
    // Drops what belongs to the last job before the instance is cached.
    virtual void dropJobResources() = 0;
    // Gives memory back; non-zero when it did. Nothing here.
    virtual int32_t freeMemory();
    // The configuration's value 339, read again while stale.
    virtual int32_t cachedValue339();
    // 1 when the system form can be printed at this orientation and
    // resolution (an (x, y) pair).
    virtual int32_t matchForm(int32_t orientation, const uint16_t* resolution, int32_t custom, uint16_t formID);
    // 1 when the printer can be queried; hosts that can ask it answer 1.
    virtual int32_t printerExists();
    // 1 when an installed input tray maps to the system source id.
    virtual int32_t isInputInstalled(uint16_t systemID);
    virtual int32_t isResolutionSupported(uint16_t x, uint16_t y);
    // Translate between system ids and device ids through the resource
    // mappings: 1 with the other id stored, or 0 with nothing stored.
    virtual int32_t mapResourceID(uint16_t systemID, uint16_t* deviceID);
    virtual int32_t unmapResourceID(uint16_t deviceID, uint16_t* systemID);
    // The default paper code for the user's country: 1 or 23.
    virtual uint16_t defaultPaperCode();
    // Gives `size` the lowest free id from 16385 to 17383, replaces any size
    // of the same name and inserts it: 1, or 0 (size still the caller's)
    // when no id is free. The list takes the size.
    virtual int32_t addCustomSize(GCustomMediaSize* size, GAttributeComposite* list);
    // 1 when the list held the size (which is then deleted), else 0.
    virtual int32_t removeCustomSize(GCustomMediaSize* size, GAttributeComposite* list);
    virtual int32_t hookQuery4(int32_t first, int32_t second, int32_t third, int32_t fourth);
    virtual int32_t hookQuery3(int32_t first, int32_t second, int32_t third);
    // isMediaCodeSupported with the settings' orientation and resolution.
    virtual int32_t isMediaCodeSupportedIn(GAttributeComposite* settings, uint16_t code);
    // 1 when the configuration lists the paper code, 2 when it does not or
    // the code is a custom size.
    virtual int32_t isMediaCodeSupported(
        GAttributeComposite* settings, uint16_t code, int32_t orientation, uint16_t xResolution, uint16_t yResolution);
    // The configuration's string 401, widened; the caller owns it.
    [[nodiscard]] virtual RWWString* stringSetting401();
    // A new key equal to the one the instance serves; the caller owns it.
    [[nodiscard]] virtual GServerKey* key() = 0;
    // Merges the stored set named `name` into `target`: 1 when found.
    virtual int32_t lookupByName(const RWWString& name, GAttribute* target);
    // The settings tree held by the instance's DEVMODE image.
    virtual GAttributeComposite* documentSettings() = 0;

    // The names, set by the host from its printer key.
    const RWWString& printerName() const { return m_printerName; }
    const RWWString& driverName() const { return m_driverName; }
    const RWWString& portName() const { return m_portName; }
    void setPrinterName(const RWWString& name) { m_printerName = name; }
    void setDriverName(const RWWString& name) { m_driverName = name; }
    void setPortName(const RWWString& name) { m_portName = name; }

    uint32_t applicationFlags() const { return m_applicationFlags; }
    void setApplicationFlags(uint32_t flags) { m_applicationFlags = flags; }

    // The owned stored objects. Each setter deletes what was held before.
    MPersistentObject* deviceModel() const { return m_deviceModel; }
    void setDeviceModel(MPersistentObject* model);
    GResourceMappingList* resourceMappings() const { return m_resourceMappings; }
    void setResourceMappings(GResourceMappingList* mappings);
    GResourceMappingList* trayMappings() const { return m_trayMappings; }
    void setTrayMappings(GResourceMappingList* mappings);
    GResourceMappingList* customMappings() const { return m_customMappings; }
    void setCustomMappings(GResourceMappingList* mappings);

    // Set once a job has sent commands through the device model.
    int32_t deviceModelInUse() const { return m_deviceModelInUse; }
    void setDeviceModelInUse(int32_t inUse) { m_deviceModelInUse = inUse; }
    int32_t isStale() const { return m_stale; }

    // The current settings, null until made; the setter deletes the tree held
    // before and keeps the new one.
    GAttributeComposite* settings() const { return m_settings; }
    void setSettings(GAttributeComposite* settings);
    // The current settings, made by newSettings when none are held.
    GAttributeComposite* ensureSettings();
    // Counts the trees the settings have been: a reader that keeps what it
    // found in the tree tells by it whether the tree is still the one it read.
    uint32_t settingsGeneration() const { return m_settingsGeneration; }

    // Readers of the device model, null when a link is missing.
    GPrinter* printer() const;
    GConfiguration* configuration() const;
    GPdlGenerator* generator() const;
    GMediaPool* mediaPool() const;
    MPersistentObject* paperHandlingDevices() const;

    // The first handle the driver server tries: the low 32 bits of the
    // instance's address XOR the address shifted right by 16.
    uint32_t handleSeed() const;

    // Walk the media of the current pool, the trays of the installed input
    // devices and the forms. `counter` is set to 0 first and counts the
    // items handed over; with `mapIDs` items without a mapping are skipped.
    // Without user data nothing is called and every item counts as found.
    // 1 when an item was marked found, else -1.
    int32_t enumerateMedia(MediaCallback callback, void* user, int32_t orientation, const uint16_t* resolution,
        int32_t mapIDs, int32_t bounded, uint32_t* counter);
    int32_t enumerateInputs(InputCallback callback, void* user, int32_t mapIDs, uint32_t* counter);
    int32_t enumerateForms(FormCallback callback, void* user, int32_t mapIDs, uint32_t* counter);
    // Appends one form mapping (system 16690 + n, device 50 + n) per media
    // name of the settings; answers the media-name composite or null.
    GAttributeComposite* addFormMappings(GResourceMappingList& target);
    // 1 when a custom or built-in form mapping has the system id.
    int32_t isFormIdKnown(uint16_t systemID);
    // The pool that the current settings select: the alternate pool, the
    // configuration's pool, or that pool with symmetric margins.
    GMediaPool* currentMediaPool();

    // Stored objects kept with the printer through the platform services.
    // The read answers an object the caller owns, or null; the write 1 or 0.
    [[nodiscard]] MPersistentObject* readStoredObject(const RWWString& name);
    int32_t writeStoredObject(const RWWString& name, const MPersistentObject* object);
    // The installed font sources brought up to date with the printer's font
    // storages; the caller owns the list (null when there is none).
    [[nodiscard]] GDeviceFontListComposite* fontSources();
    // Brings the configuration's device font lists into line with `sources`.
    void pruneFontSources(const GDeviceFontListComposite* sources);

private:
    GMediaPool* marginAdjustedPool(const GMediaPool& pool);

    RWWString m_printerName;
    RWWString m_driverName;
    RWWString m_portName;
    uint32_t m_applicationFlags = 0;
    MPersistentObject* m_deviceModel = nullptr;
    int32_t m_deviceModelInUse = 0;
    int32_t m_stale = 1;
    int32_t m_cachedValue339 = 0;
    GResourceMappingList* m_resourceMappings = nullptr;
    GResourceMappingList* m_trayMappings = nullptr;
    GResourceMappingList* m_customMappings = nullptr;
    GAttributeComposite* m_settings = nullptr;
    uint32_t m_settingsGeneration = 0;
    GMediaPool* m_marginAdjustedPool = nullptr;
};
