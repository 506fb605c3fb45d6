/*
 * Answers what a printer offers (media, trays, forms, resolutions, fonts) from a device model,
 * mapping lists and a settings tree that the driver object owns. Lookups start at the device
 * model: printer() finds the printer in it, configuration() takes the printer's configuration, and
 * a missing link yields null, which the callers check for. reconcileSettings works the other way
 * and carries the printer options from the settings tree into the configuration. Media, inputs and
 * forms are walked by three enumerators with one callback protocol, on which matchForm and
 * isInputInstalled are built. The colour value and the margin-adjusted pool are cached until
 * invalidate is called.
 */
#include "engine/driver/GDriver.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValue32Attribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/device/GMediaPoolIterator.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/device/GPrinter.h"
#include "engine/device/GTray.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/fonts/GMassStorageFontList.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GDeviceQuery.h"
#include "engine/foundation/GLocaleInfo.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GResourceMapping.h"
#include "engine/foundation/GResourceMappingList.h"
#include "engine/foundation/GSettingsStore.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/StringConversion.h"
#include "engine/foundation/osfactry.h"
#include "engine/pdl/GPdlGenerator.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr uint16_t kDriverNoAnswer = 603;
constexpr uint32_t kDriverQueryVersion = 0x10000;
// The form for the nth media name (from 0) gets system ID 16690 + n and device ID 50 + n; see
// addFormMappings.
constexpr uint16_t kDriverFirstFormSystemID = 16690;
constexpr int16_t kDriverFirstFormDeviceID = 50;
// Custom sizes share the 999 IDs from 16385 to 17383, both ends included.
constexpr int16_t kDriverFirstCustomID = 16385;
constexpr int16_t kDriverLastCustomID = 17383;
constexpr uint16_t kDriverFirstCustomCode = 0x4000;
// The media with these two codes are not paper choices here: their paper sizes serve as the upper
// and lower limits when a media search is bounded.
constexpr int16_t kDriverLargestSpecialMedia = 17384;
constexpr int16_t kDriverSmallestSpecialMedia = 17385;
constexpr int16_t kDriverUpperBound = 0x7FFF;
constexpr int16_t kDriverLowerTrayCode = 5;
const char16_t kDriverAddedFonts[] = u"AddedFonts";

// Null when the parent is null, the key is absent or the child is of another type, so lookups can
// be chained without checks in between.
template <class T>
T* driverChild(const MPersistentObject* parent, int32_t key)
{
    return parent ? dynamic_cast<T*>(parent->findByKey(key)) : nullptr;
}

// The number an attribute holds, for the attribute kinds that hold one.
bool driverNumberOf(const MPersistentObject* object, int32_t& number)
{
    // Leaves `number` untouched when it answers false, which lets callers preset a fallback.
    if (const std::optional<int16_t> small = AttributeNumber(object)) return number = *small, true;
    if (const auto* w = dynamic_cast<const GValue32Attribute*>(object))
        return number = static_cast<int32_t>(w->value()), true;
    return false;
}

// Gives the fallback for a null parent, a missing child and a child that holds no number alike.
int32_t driverNumberOr(const MPersistentObject* parent, int32_t key, int32_t fallback)
{
    int32_t number = fallback;
    if (parent) driverNumberOf(parent->findByKey(key), number);
    return number;
}

// The number is narrowed to 16 bits before it is stored. False means the object is neither of the
// two kinds and was not changed.
bool driverSetNumber(MPersistentObject* object, int32_t number)
{
    if (auto* v = dynamic_cast<GValueAttribute*>(object)) return v->setValue(static_cast<int16_t>(number)), true;
    if (auto* r = dynamic_cast<GRangeAttribute*>(object)) return r->setValue(static_cast<int16_t>(number)), true;
    return false;
}

// Visits the children of `parent` in order.
template <class Visit>
void driverForEachChild(const MPersistentObject* parent, Visit visit)
{
    if (parent == nullptr) return;
    std::unique_ptr<MIterator> it(parent->newIterator());
    if (!it) return;
    // The iterator starts before the first child, so it is advanced before each read. It is live
    // during the visit: a visitor must not add or remove children of `parent`, but collect them
    // and change the list afterwards, as addCustomSize does.
    while (++*it)
        if (!visit(it->key())) return;
}

// One step of a walk: hands the item over (or only counts it without user
// data); false when the walk stops.
template <class Call>
bool driverHandOver(void* user, bool hasCallback, uint32_t* counter, int32_t& found, Call call)
{
    // With nothing to hand to, the walk merely counts, and a single item is enough to make the
    // enumeration succeed.
    if (user == nullptr || !hasCallback) {
        found = 1;
        ++*counter;
        return true;
    }
    // With a callback, `found` is left to the callback, and the item is counted after the call, so
    // during the call the counter holds the number of earlier items. An answer other than 1 ends
    // the walk, with the current item counted.
    const int answer = call();
    ++*counter;
    return answer == 1;
}

struct DriverFormMatch {
    uint16_t systemID;
};

// Callback for enumerateMedia with a DriverFormMatch as user data. 0 stops the walk at the first
// match; 1 asks for the next medium.
int driverMatchSystemID(GMedia*, GResourceMapping* mapping, uint32_t*, void* user, int32_t* found)
{
    if (mapping && mapping->systemID() == static_cast<DriverFormMatch*>(user)->systemID) {
        *found = 1;
        return 0;
    }
    return 1;
}

// The same test for enumerateInputs, on the tray's mapping instead of the medium's.
int driverMatchTray(GTray*, GResourceMapping* mapping, uint32_t*, void* user, int32_t* found)
{
    if (mapping && mapping->systemID() == static_cast<DriverFormMatch*>(user)->systemID) {
        *found = 1;
        return 0;
    }
    return 1;
}

// Deletes what an owning slot held and keeps the new object.
template <class T>
void driverReplaceOwned(T*& slot, T* object)
{
    // Setting the object already held must do nothing, or the slot would keep a pointer to what
    // was just deleted. A null object simply empties the slot.
    if (object == slot) return;
    delete slot;
    slot = object;
}

// The symmetric margin of one axis: the larger of the two margins.
int16_t driverSymmetricMargin(int16_t paper, int16_t printable, int16_t origin)
{
    // `origin` is the near margin, and what remains of the paper after it and the printable length
    // is the far one. Paper 5100, printable 4800 and origin 120 leave 180 at the far side, so the
    // answer is 180. The sum is done in 32 bits and narrowed at the end.
    return static_cast<int16_t>(std::max<int32_t>(origin, paper - printable - origin));
}

}  // namespace

GDriver::GDriver() = default;

// These six objects belong to the driver. The printer, configuration and ordinary media pools are
// reached through the device model and are not deleted on their own.
GDriver::~GDriver()
{
    delete m_deviceModel;
    delete m_resourceMappings;
    delete m_trayMappings;
    delete m_customMappings;
    delete m_settings;
    delete m_marginAdjustedPool;
}

// Lets a provider's query object fill the printer's configuration and passes on its status; 603
// when no provider gives a query or the model has no configuration to fill.
uint16_t GDriver::queryDeviceConfiguration()
{
    std::unique_ptr<GDeviceQuery> query(
        GProviderList::instance().createContext(this, &m_portName, kDriverQueryVersion));
    GConfiguration* config = configuration();
    if (!query || config == nullptr) return kDriverNoAnswer;
    return query->query(config, 1);
}

// Copies the printer options into the device's and the generator's configuration, then marks which
// optional paper devices are installed. Works on `settings`, or on the driver's own tree when that
// is null. 0 means there was no tree at all; a tree without printer options changes nothing and
// still answers 1.
int32_t GDriver::reconcileSettings(GAttributeComposite* settings)
{
    GAttributeComposite* tree = settings ? settings : m_settings;
    if (tree == nullptr) return 0;
    // The caller may pass the options node itself or a tree that contains it.
    MPersistentObject* options = tree->key() == eAttr_PrinterOptions ? static_cast<MPersistentObject*>(tree)
                                                                     : tree->findByKey(eAttr_PrinterOptions);
    GConfiguration* config = configuration();
    MPersistentObject* model = config ? config->findByKey(eAttr_ModelInfo) : nullptr;
    GPrinter* device = printer();
    auto* generatorChain = device ? dynamic_cast<GPeripheral*>(device->findByKey(eAttr_GeneratorChain)) : nullptr;
    GConfiguration* generatorConfig = generatorChain ? generatorChain->configuration() : nullptr;
    if (options == nullptr) return 1;

    const auto option = [&](int32_t key) { return options->findByKey(key); };
    // Copies the value and leaves the target object in place; a missing side or a source without a
    // number leaves the target as it was.
    const auto copyNumber = [&](MPersistentObject* target, MPersistentObject* from) {
        int32_t number = 0;
        if (target && from && driverNumberOf(from, number)) (void)driverSetNumber(target, number);
    };

    if (generatorConfig && model) {
        // The generator's configuration is given the model's memory entry when it has none, so
        // that the installed memory copied next has a target.
        if (generatorConfig->findByKey(eAttr_AvailableMemory) == nullptr)
            if (MPersistentObject* memory = model->findByKey(eAttr_AvailableMemory)) generatorConfig->insert(memory);
    }
    if (generatorConfig) copyNumber(generatorConfig->findByKey(eAttr_AvailableMemory), option(eAttr_InstalledMemory));
    if (model) {
        copyNumber(model->findByKey(eAttr_DuplexUnit), option(eAttr_DuplexUnitInstalled));
        // Whether the backs may be printed by hand is the printer's option;
        // the manual duplex filter reads it in the configuration.
        if (MPersistentObject* backSide = option(eAttr_PrintOnBackSide)) {
            // `config` cannot be null here, because `model` was found through it. An existing
            // entry takes the number alone; otherwise a deep copy goes in, so that the options
            // tree keeps its own object.
            if (MPersistentObject* own = config->findByKey(eAttr_PrintOnBackSide))
                copyNumber(own, backSide);
            else
                model->insert(backSide->deepCopy());
        }
        copyNumber(model->findByKey(eAttr_MopyMode), option(eAttr_CollationAvailable));
        MPersistentObject* disk = model->findByKey(eAttr_DiskStorage);
        MPersistentObject* diskOption = option(eAttr_DiskInstalled);
        // The disk entry becomes a plain 0 or 1: an option value of 1 gives 1, any other number
        // gives 0.
        int32_t installed = 0;
        if (disk && diskOption && driverNumberOf(diskOption, installed))
            (void)driverSetNumber(disk, installed == 1 ? 1 : 0);
    }
    if (generatorConfig) copyNumber(generatorConfig->findByKey(eAttr_MassStorageFonts), option(eAttr_MassStorageFonts));

    // The input name, the input entry and the lower tray option are set to null once a device has
    // used them, so that no later device in the walk takes them again.
    const auto* outputName = dynamic_cast<const GStringAttribute*>(option(eAttr_OutputDeviceName));
    const auto* inputName = dynamic_cast<const GStringAttribute*>(option(eAttr_InputDeviceName));
    MPersistentObject* inputEntry = option(eAttr_InputDeviceEntry);
    MPersistentObject* lowerTray = option(eAttr_LowerTrayInstalled);
    MPersistentObject* fixedEntry = option(eAttr_FixedDeviceEntry);
    driverForEachChild(model ? model->findByKey(eAttr_PaperHandlingDevices) : nullptr, [&](MPersistentObject* o) {
        auto* device = dynamic_cast<GPaperHandlingDevice*>(o);
        if (device == nullptr) return true;
        int32_t id = 0;
        // A built-in device is left as installed; at most its entry is selected, and that needs
        // more than one entry and the wanted one among them.
        if (!device->isOptional()) {
            if (fixedEntry && driverNumberOf(fixedEntry, id) && device->entryCount() > 1 &&
                device->hasEntry(static_cast<uint16_t>(id)))
                device->selectEntry(static_cast<uint16_t>(id));
            return true;
        }
        // Output devices: the one named in the options becomes installed, and those with other
        // names are switched off.
        if (device->kind() == 1) {
            const bool named = outputName && outputName->value() == device->name();
            device->setInstalled(named ? 1 : 0);
            // A named device without an entry option keeps its selection.
            if (named && driverNumberOf(option(eAttr_OutputDeviceEntry), id))
                device->selectEntry(static_cast<uint16_t>(id));
        } else if (device->kind() == 0) {
            // Input devices start as not installed and can be switched on in two independent ways:
            // by the name in the options or, below, by the lower tray option.
            device->setInstalled(0);
            if (inputName && inputName->value() == device->name()) {
                device->setInstalled(1);
                if (inputEntry && driverNumberOf(inputEntry, id) && device->entryCount() > 1 &&
                    device->hasEntry(static_cast<uint16_t>(id)))
                    device->selectEntry(static_cast<uint16_t>(id));
                inputName = nullptr;
                inputEntry = nullptr;
            }
            int32_t wanted = 0;
            // The lower tray option installs the first input device whose first tray has code 5.
            // Trays further down in a device are not looked at.
            if (lowerTray && driverNumberOf(lowerTray, wanted) && wanted == 1) {
                std::unique_ptr<MIterator> trays(device->newIterator());
                GTray* first = trays && ++*trays ? dynamic_cast<GTray*>(trays->key()) : nullptr;
                if (first && first->trayCode() == kDriverLowerTrayCode) {
                    device->setInstalled(1);
                    lowerTray = nullptr;
                }
            }
        }
        return true;
    });
    if (model) copyNumber(model->findByKey(eAttr_HeldJobEnable), option(eAttr_HeldJobEnable));
    return 1;
}

// Makes cachedValue339 read the configuration again and drops the margin-adjusted pool, which is
// rebuilt at its next use. A pool pointer obtained from currentMediaPool before this call may be
// gone afterwards.
void GDriver::invalidate(const GServerKey*)
{
    m_stale = 1;
    delete m_marginAdjustedPool;
    m_marginAdjustedPool = nullptr;
}

int32_t GDriver::freeMemory() { return 0; }

int32_t GDriver::cachedValue339()
{
    if (m_stale) {
        // A device model that is itself a peripheral supplies its own configuration, even if that
        // is null; any other model falls back to the printer's.
        auto* model = dynamic_cast<GPeripheral*>(m_deviceModel);
        GConfiguration* config = model ? model->configuration() : configuration();
        // Without an answer the earlier value stays, and the flag is still cleared, so the lookup
        // is not tried again until the next invalidate.
        if (const std::optional<int16_t> kind = SettingsTree::colourCapability(config)) m_cachedValue339 = *kind;
        m_stale = 0;
    }
    return m_cachedValue339;
}

// Tells whether a form with system ID `formID` can be used at this orientation and resolution (x,
// then y). The media pool is asked first, then the custom paper sizes in the settings. A non-zero
// `custom` narrows both searches to the limits set by the two special media.
int32_t GDriver::matchForm(int32_t orientation, const uint16_t* resolution, int32_t custom, uint16_t formID)
{
    if (resolution == nullptr) return 0;
    DriverFormMatch match {formID};
    uint32_t counter = 0;
    // mapIDs is 1, so media without a mapping are skipped. No match gives -1, and the search goes
    // on in the custom sizes.
    if (enumerateMedia(driverMatchSystemID, &match, orientation, resolution, 1, custom, &counter) == 1) return 1;

    GAttributeComposite* sizes = driverChild<GAttributeComposite>(m_settings, eAttr_CustomPaperSizes);
    if (sizes == nullptr) return 0;
    // Without special media the limits are 0 and 32767 on both axes. Each special medium that is
    // found replaces its own limit, so one of them may be missing.
    GPoint lower(0, 0), upper(kDriverUpperBound, kDriverUpperBound);
    if (custom) {
        if (GMediaPool* pool = currentMediaPool()) {
            if (GMedia* m = pool->findMedia(kDriverSmallestSpecialMedia, orientation, resolution[0], resolution[1]))
                lower = m->paperSize();
            if (GMedia* m = pool->findMedia(kDriverLargestSpecialMedia, orientation, resolution[0], resolution[1]))
                upper = m->paperSize();
        }
    }
    // Limits are stored as signed 16-bit numbers but compared as unsigned: one stored as -25536
    // counts as 40000 dots.
    const auto within = [](uint32_t value, int16_t low, int16_t high) {
        return static_cast<uint16_t>(low) <= value && value <= static_cast<uint16_t>(high);
    };
    int32_t matched = 0;
    driverForEachChild(sizes, [&](MPersistentObject* o) {
        const auto* size = dynamic_cast<const GCustomMediaSize*>(o);
        if (size == nullptr) return true;
        uint16_t systemID = 0;
        // A custom size counts when its ID has a resource mapping and that mapping leads back to
        // the wanted form.
        if (unmapResourceID(static_cast<uint16_t>(size->id()), &systemID) != 1 || systemID != formID) return true;
        const GCustomMediaSize::Size dots = size->sizeInDots(resolution[0], resolution[1]);
        if (within(dots.width, lower.x(), upper.x()) && within(dots.height, lower.y(), upper.y())) matched = 1;
        return matched == 0;
    });
    return matched;
}

// With the answer 0, fontSources drops the stored font list of a storage that is absent or
// disabled.
int32_t GDriver::printerExists() { return 0; }

// The enumeration passes over devices that are not installed and trays without a mapping, so a
// tray the driver knows in a removed device answers 0.
int32_t GDriver::isInputInstalled(uint16_t systemID)
{
    DriverFormMatch match {systemID};
    uint32_t counter = 0;
    return enumerateInputs(driverMatchTray, &match, 1, &counter) == 1 ? 1 : 0;
}

int32_t GDriver::isResolutionSupported(uint16_t x, uint16_t y)
{
    GConfiguration* config = configuration();
    int32_t supported = 0;
    driverForEachChild(config ? config->findByKey(eAttr_ResolutionModes) : nullptr, [&](MPersistentObject* mode) {
        int32_t modeX = -1, modeY = -1;
        driverNumberOf(mode->findByKey(eAttr_XResolution), modeX);
        driverNumberOf(mode->findByKey(eAttr_YResolution), modeY);
        // A mode that lacks an axis leaves -1 there, which would equal 65535 after the cast; the
        // tests for >= 0 keep such a mode from matching.
        if (static_cast<uint16_t>(modeX) == x && static_cast<uint16_t>(modeY) == y && modeX >= 0 && modeY >= 0)
            supported = 1;
        return supported == 0;
    });
    return supported;
}

// The output is written on success alone; with 0 the caller's variable keeps its value.
// unmapResourceID follows the same rule in the other direction.
int32_t GDriver::mapResourceID(uint16_t systemID, uint16_t* deviceID)
{
    const GResourceMapping* mapping = m_resourceMappings ? m_resourceMappings->findBySystemID(systemID) : nullptr;
    if (mapping == nullptr || deviceID == nullptr) return 0;
    *deviceID = static_cast<uint16_t>(mapping->deviceID());
    return 1;
}

int32_t GDriver::unmapResourceID(uint16_t deviceID, uint16_t* systemID)
{
    const GResourceMapping* mapping =
        m_resourceMappings ? m_resourceMappings->findByDeviceID(static_cast<int16_t>(deviceID)) : nullptr;
    if (mapping == nullptr || systemID == nullptr) return 0;
    *systemID = mapping->systemID();
    return 1;
}

// Chooses between two paper codes by the locale's country code: 0 to 2, 50 to 59 and 500 to 599
// give 1, others 23. So 52 and 506 give 1, and 49 gives 23. Without locale information the answer
// is 1.
uint16_t GDriver::defaultPaperCode()
{
    GOSFactory* factory = GOSFactory::instance();
    std::unique_ptr<GLocaleInfo> locale(factory ? factory->createLocaleInfo() : nullptr);
    if (!locale) return 1;
    const int32_t country = locale->countryCode();
    const bool letter =
        (country >= 0 && country <= 2) || (country >= 50 && country <= 59) || (country >= 500 && country <= 599);
    return letter ? 1 : 23;
}

// Gives `size` the lowest free custom ID, removes entries of the same name and inserts it. On 0 (a
// null argument or all 999 IDs in use) nothing has been changed and the size stays with the
// caller.
int32_t GDriver::addCustomSize(GCustomMediaSize* size, GAttributeComposite* list)
{
    if (size == nullptr || list == nullptr) return 0;
    std::vector<bool> taken(kDriverLastCustomID - kDriverFirstCustomID + 1, false);
    driverForEachChild(list, [&](MPersistentObject* o) {
        if (const auto* other = dynamic_cast<const GCustomMediaSize*>(o))
            if (other->id() >= kDriverFirstCustomID && other->id() <= kDriverLastCustomID)
                taken[other->id() - kDriverFirstCustomID] = true;
        return true;
    });
    // With 16385 and 16387 in use, index 1 is the first free one and the new ID is 16386. Entries
    // about to be replaced by name still count as in use, so the replacement gets an ID different
    // from theirs.
    const auto free = std::find(taken.begin(), taken.end(), false);
    if (free == taken.end()) return 0;
    size->setID(static_cast<int16_t>(kDriverFirstCustomID + (free - taken.begin())));
    size->setChanged(1);

    // Collected first and removed afterwards, since removing during the walk would change the list
    // under its iterator.
    std::vector<MPersistentObject*> sameName;
    driverForEachChild(list, [&](MPersistentObject* o) {
        const auto* other = dynamic_cast<const GCustomMediaSize*>(o);
        if (other && other != size && other->name() == size->name()) sameName.push_back(o);
        return true;
    });
    for (MPersistentObject* old : sameName) {
        MPersistentObject* removed = list->remove(old);
        // An entry that something else still references is taken off the list but not destroyed.
        if (removed && removed->references() == 0) delete removed;
    }
    list->insert(size);
    return 1;
}

// On success the size is deleted unless it is still referenced, so the caller must not use its
// pointer afterwards without a reference of its own.
int32_t GDriver::removeCustomSize(GCustomMediaSize* size, GAttributeComposite* list)
{
    if (size == nullptr || list == nullptr) return 0;
    MPersistentObject* removed = list->remove(size);
    if (removed == nullptr) return 0;
    if (removed->references() == 0) delete removed;
    return 1;
}

int32_t GDriver::hookQuery4(int32_t, int32_t, int32_t, int32_t) { return 0; }

int32_t GDriver::hookQuery3(int32_t, int32_t, int32_t) { return 0; }

// Reads orientation and resolution from the settings, with 0 for whatever is missing, and passes
// them on. The version below decides by the media code alone.
int32_t GDriver::isMediaCodeSupportedIn(GAttributeComposite* settings, uint16_t code)
{
    const int32_t orientation = driverNumberOr(settings, eAttr_Orientation, 0);
    MPersistentObject* resolution = settings ? settings->findByKey(eAttr_Resolution) : nullptr;
    const int32_t x = driverNumberOr(resolution, eAttr_XResolution, 0);
    const int32_t y = driverNumberOr(resolution, eAttr_YResolution, 0);
    return isMediaCodeSupported(settings, code, orientation, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}

// 1 means supported and 2 not supported; 0 is not used, so the result must not be tested as a
// boolean. A configuration without a media size list accepts all codes below 16384.
int32_t GDriver::isMediaCodeSupported(GAttributeComposite*, uint16_t code, int32_t, uint16_t, uint16_t)
{
    // Custom size IDs start at 16385 and so end here too, before the list is consulted.
    if (code >= kDriverFirstCustomCode) return 2;
    GConfiguration* config = configuration();
    const auto* sizes = driverChild<MAssociationList>(config, eAttr_MediaSize);
    if (sizes == nullptr) return 1;
    // The list is searched by an equal key attribute, so a temporary one with the code as its
    // value is enough.
    const GValueAttribute probe(static_cast<int16_t>(code), 0);
    return sizes->valueFor(&probe) ? 1 : 2;
}

// The caller owns the returned string, which is not null: a missing setting or a failed conversion
// gives an empty one.
RWWString* GDriver::stringSetting401()
{
    auto* text = new RWWString;
    if (const auto* value = driverChild<GStringAttribute>(configuration(), eAttr_ConfigString401))
        if (NarrowToWide(value->value(), *text) != 1) *text = RWWString();
    return text;
}

// Finds the first named settings entry whose name, once widened, equals `name`, and merges its
// values into `target`. 1 means that the name exists, even if the entry has no values or `target`
// is null.
int32_t GDriver::lookupByName(const RWWString& name, GAttribute* target)
{
    GConfiguration* config = configuration();
    MPersistentObject* found = nullptr;
    driverForEachChild(config ? config->findByKey(eAttr_NamedSettingsList) : nullptr, [&](MPersistentObject* entry) {
        const auto* entryName = dynamic_cast<const GStringAttribute*>(entry->findByKey(eAttr_NamedSettingsName));
        RWWString wide;
        if (entryName && NarrowToWide(entryName->value(), wide) == 1 && wide.str() == name.str()) found = entry;
        return found == nullptr;
    });
    if (found == nullptr) return 0;
    if (auto* values = dynamic_cast<GAttribute*>(found->findByKey(eAttr_NamedSettingsValues)); values && target)
        target->merge(values);
    return 1;
}

// The four setters take ownership and delete the object held before. They do not refresh
// cachedValue339 or the margin-adjusted pool; invalidate does that.
void GDriver::setDeviceModel(MPersistentObject* model) { driverReplaceOwned(m_deviceModel, model); }

void GDriver::setResourceMappings(GResourceMappingList* mappings) { driverReplaceOwned(m_resourceMappings, mappings); }

void GDriver::setTrayMappings(GResourceMappingList* mappings) { driverReplaceOwned(m_trayMappings, mappings); }

void GDriver::setCustomMappings(GResourceMappingList* mappings) { driverReplaceOwned(m_customMappings, mappings); }

void GDriver::setSettings(GAttributeComposite* settings)
{
    // The generation counts changes of the tree object, not edits inside it; setting the same
    // pointer again leaves it alone.
    if (settings != m_settings) ++m_settingsGeneration;
    driverReplaceOwned(m_settings, settings);
}

// Creates the settings at first need, which counts as a new generation as well. The driver keeps
// ownership.
GAttributeComposite* GDriver::ensureSettings()
{
    if (m_settings == nullptr) {
        m_settings = newSettings();
        ++m_settingsGeneration;
    }
    return m_settings;
}

GPrinter* GDriver::printer() const { return driverChild<GPrinter>(m_deviceModel, eAttr_Printer); }

GConfiguration* GDriver::configuration() const
{
    GPrinter* device = printer();
    return device ? device->configuration() : nullptr;
}

GPdlGenerator* GDriver::generator() const
{
    GPrinter* device = printer();
    return device ? dynamic_cast<GPdlGenerator*>(device->findKindOf(ClassID::GPdlGenerator)) : nullptr;
}

// The configuration's plain pool; unlike currentMediaPool it ignores the alternate and margin
// settings.
GMediaPool* GDriver::mediaPool() const { return driverChild<GMediaPool>(configuration(), eAttr_MediaPool); }

MPersistentObject* GDriver::paperHandlingDevices() const
{
    GConfiguration* config = configuration();
    return config ? config->findByKey(eAttr_PaperHandlingDevices) : nullptr;
}

// Folds the object's address into 32 bits by mixing in a copy shifted by 16: 0x12345678 gives
// 0x1234444C. The value holds for this object's lifetime and says nothing across runs.
uint32_t GDriver::handleSeed() const
{
    const auto address = reinterpret_cast<uintptr_t>(this);
    return static_cast<uint32_t>(address ^ (address >> 16));
}

// Walks the current pool's media that fit the orientation and resolution. Answers 1 when `found`
// ended as 1, otherwise -1, also when a callback stopped early without setting it. `counter` may
// be null and is set to 0 before the first check that can fail.
int32_t GDriver::enumerateMedia(MediaCallback callback, void* user, int32_t orientation, const uint16_t* resolution,
    int32_t mapIDs, int32_t bounded, uint32_t* counter)
{
    uint32_t ignored = 0;
    if (counter == nullptr) counter = &ignored;
    *counter = 0;
    GMediaPool* pool = currentMediaPool();
    if (pool == nullptr || resolution == nullptr) return -1;
    GPoint lower(0, 0), upper(kDriverUpperBound, kDriverUpperBound);
    if (bounded) {
        if (GMedia* m = pool->findMedia(kDriverSmallestSpecialMedia, orientation, resolution[0], resolution[1]))
            lower = m->paperSize();
        if (GMedia* m = pool->findMedia(kDriverLargestSpecialMedia, orientation, resolution[0], resolution[1]))
            upper = m->paperSize();
    }
    std::unique_ptr<GMediaPoolIterator> it(
        pool->matchIterator(orientation, resolution[0], resolution[1], lower, upper));
    int32_t found = 0;
    while (it && ++*it) {
        auto* media = dynamic_cast<GMedia*>(it->key());
        if (media == nullptr) continue;
        GResourceMapping* mapping =
            m_resourceMappings ? m_resourceMappings->findByDeviceID(media->mediaCode()) : nullptr;
        // With mapIDs set, media the system has no ID for are left out; without it they are handed
        // over with a null mapping, which is why the match callbacks test for null.
        if (mapIDs && mapping == nullptr) continue;
        if (!driverHandOver(user, callback != nullptr, counter, found,
                [&] { return callback(media, mapping, counter, user, &found); }))
            break;
    }
    return found == 1 ? 1 : -1;
}

// Same protocol as enumerateMedia, over the trays of the installed devices of kind 0, so the
// result depends on what reconcileSettings has marked as installed.
int32_t GDriver::enumerateInputs(InputCallback callback, void* user, int32_t mapIDs, uint32_t* counter)
{
    uint32_t ignored = 0;
    if (counter == nullptr) counter = &ignored;
    *counter = 0;
    int32_t found = 0;
    // Carries a stop out of the inner walk: ending the tray loop alone would let the next device
    // start.
    bool going = true;
    driverForEachChild(paperHandlingDevices(), [&](MPersistentObject* o) {
        const auto* device = dynamic_cast<const GPaperHandlingDevice*>(o);
        if (device == nullptr || !device->isInstalled() || device->kind() != 0) return true;
        driverForEachChild(device, [&](MPersistentObject* t) {
            auto* tray = dynamic_cast<GTray*>(t);
            if (tray == nullptr) return true;
            GResourceMapping* mapping = m_trayMappings ? m_trayMappings->findByDeviceID(tray->trayCode()) : nullptr;
            if (mapIDs && mapping == nullptr) return true;
            going = driverHandOver(user, callback != nullptr, counter, found,
                [&] { return callback(tray, mapping, counter, user, &found); });
            return going;
        });
        return going;
    });
    return found == 1 ? 1 : -1;
}

// Hands over the custom mappings first, without names, then one form per media name. The second
// group lives in a local list, so a callback should copy what it needs and not keep the pointers.
int32_t GDriver::enumerateForms(FormCallback callback, void* user, int32_t mapIDs, uint32_t* counter)
{
    uint32_t ignored = 0;
    if (counter == nullptr) counter = &ignored;
    *counter = 0;
    int32_t found = 0;
    bool going = true;
    const auto handOver = [&](GResourceMapping* mapping, GAttribute* name) {
        // Callers that do not ask for IDs get neither mapping nor name, just one call per form.
        if (!mapIDs) mapping = nullptr, name = nullptr;
        going = driverHandOver(
            user, callback != nullptr, counter, found, [&] { return callback(mapping, counter, user, &found, name); });
        return going;
    };
    driverForEachChild(
        m_customMappings, [&](MPersistentObject* o) { return handOver(dynamic_cast<GResourceMapping*>(o), nullptr); });
    // A callback that stopped among the custom mappings must not be called again for the named
    // forms.
    if (!going) return found == 1 ? 1 : -1;

    GResourceMappingList forms;
    GAttributeComposite* names = addFormMappings(forms);
    // Forms were added in the order of the names, so a running index pairs each mapping with its
    // name.
    uint32_t index = 0;
    driverForEachChild(&forms, [&](MPersistentObject* o) {
        GAttribute* name = names && index < names->entries() ? names->childAt(index) : nullptr;
        ++index;
        return handOver(dynamic_cast<GResourceMapping*>(o), name);
    });
    return found == 1 ? 1 : -1;
}

// Builds one mapping per media name in the settings: the fourth name (n = 3) gets system ID 16693
// and device ID 53. The returned names still belong to the settings tree; null means there are
// none. May create the settings.
GAttributeComposite* GDriver::addFormMappings(GResourceMappingList& target)
{
    auto* names = driverChild<GAttributeComposite>(ensureSettings(), eAttr_MediaNames);
    if (names == nullptr) return nullptr;
    for (uint32_t n = 0; n < names->entries(); ++n) {
        auto* mapping = new GResourceMapping(0, static_cast<uint16_t>(kDriverFirstFormSystemID + n),
            static_cast<int16_t>(kDriverFirstFormDeviceID + n), 0);
        // A mapping the list refuses is still ours to delete.
        if (target.insert(mapping) != 1) delete mapping;
    }
    return names;
}

// The form mappings are built anew for each question, so the answer follows the current media
// names: with four names, 16690 to 16693 are known.
int32_t GDriver::isFormIdKnown(uint16_t systemID)
{
    if (m_customMappings && m_customMappings->findBySystemID(systemID)) return 1;
    GResourceMappingList forms;
    addFormMappings(forms);
    return forms.findBySystemID(systemID) ? 1 : 0;
}

// The alternate setting wins over the margin setting, and if the alternate pool is missing the
// answer is null rather than the ordinary pool. The result is borrowed.
GMediaPool* GDriver::currentMediaPool()
{
    const int32_t alternate = driverNumberOr(m_settings, eAttr_MediaPoolSelect711, 0);
    const int32_t adjusted = driverNumberOr(m_settings, eAttr_MarginAdjustedMedia, 0);
    GConfiguration* config = configuration();
    if (alternate != 0) return driverChild<GMediaPool>(config, eAttr_MediaPoolAlternate);
    GMediaPool* pool = driverChild<GMediaPool>(config, eAttr_MediaPool);
    if (adjusted == 0 || pool == nullptr) return pool;
    GMediaPool* symmetric = marginAdjustedPool(*pool);
    return symmetric ? symmetric : pool;
}

// Edge-to-edge printing: every medium keeps its paper size and takes the
// larger of its two margins on both sides of each axis.
GMediaPool* GDriver::marginAdjustedPool(const GMediaPool& pool)
{
    // Built once and reused whatever `pool` is passed later; after a change of media, invalidate
    // must run before the next use.
    if (m_marginAdjustedPool) return m_marginAdjustedPool;
    auto symmetric = std::make_unique<GMediaPool>(0);
    driverForEachChild(&pool, [&](MPersistentObject* o) {
        const auto* media = dynamic_cast<const GMedia*>(o);
        if (media == nullptr) return true;
        const GPoint paper = media->paperSize();
        const GPoint size = media->printableSize();
        const GPoint origin = media->printableOrigin();
        // With paper 5100, printable 4800 and origin 120 the margin becomes 180, the new printable
        // width 5100 - 2 * 180 = 4740 and the new origin 180, which centres the printable area.
        const int16_t mx = driverSymmetricMargin(paper.x(), size.x(), origin.x());
        const int16_t my = driverSymmetricMargin(paper.y(), size.y(), origin.y());
        symmetric->insert(new GMedia(media->name().data(), paper,
            GPoint(static_cast<int16_t>(paper.x() - 2 * mx), static_cast<int16_t>(paper.y() - 2 * my)), GPoint(mx, my),
            media->rotation(), media->mediaCode(), media->xResolution(), media->yResolution(), media->key(),
            media->tag(), media->secondName().data(), media->thirdName().data()));
        return true;
    });
    m_marginAdjustedPool = symmetric.release();
    return m_marginAdjustedPool;
}

// The caller owns the loaded object; null when there is no factory or nothing could be loaded.
MPersistentObject* GDriver::readStoredObject(const RWWString& name)
{
    GOSFactory* factory = GOSFactory::instance();
    return factory ? factory->loadObject(this, name) : nullptr;
}

int32_t GDriver::writeStoredObject(const RWWString& name, const MPersistentObject* object)
{
    GOSFactory* factory = GOSFactory::instance();
    return factory ? factory->storeObject(this, name, object) : 0;
}

// Brings the stored list of added fonts up to date with the printer's font storages and returns
// it; the caller owns it, and it may be null. A storage is read when it has no list yet or its
// header value is higher than the stored one.
GDeviceFontListComposite* GDriver::fontSources()
{
    std::unique_ptr<MPersistentObject> stored(readStoredObject(kDriverAddedFonts));
    std::unique_ptr<GDeviceFontListComposite> list(dynamic_cast<GDeviceFontListComposite*>(stored.get()));
    // Both pointers own the same object until this release. If the stored object was of another
    // type, `list` is null and `stored` deletes it.
    if (list) (void)stored.release();
    GOSFactory* factory = GOSFactory::instance();
    std::unique_ptr<GSettingsStore> store(factory ? factory->newSettingsStore(this) : nullptr);
    if (!store) return list.release();
    // Must come before the flag is read on the next line. The storages are skipped when there are
    // no such fonts and nothing is stored; a list with entries is still checked, so that outdated
    // ones can go.
    UpdateMassStorageFontsFlag(*store);
    if (!HasMassStorageFonts(*store) && (!list || list->entries() == 0)) return list.release();

    bool changed = false;
    for (int index = 0; index < kFontStorageCount; ++index) {
        const int32_t key = FontStorageKey(index);
        GMassStorageFontList storage(index, store.get());
        int32_t openedKey = 0;
        const bool present = storage.open(openedKey) != nullptr;
        if (present && !IsFontStorageDisabled(*store, index)) {
            if (!list) list = std::make_unique<GDeviceFontListComposite>();
            GDeviceFontList* held = list->find(key);
            int32_t loadedKey = 0;
            // Loading is needed just to compare with a list already held. Equal values keep the
            // held list.
            const bool newer = held && storage.load(loadedKey) && storage.headerValue() > held->storageValue();
            if (held == nullptr || newer) {
                // The old list goes once its replacement exists; if none can be made, the old one
                // stays.
                if (GDeviceFontList* fonts = storage.deviceFontList()) {
                    if (held) (void)list->remove(key);
                    list->insert(fonts);
                    changed = true;
                }
            }
        } else if (list && printerExists() == 0 && list->find(key)) {
            // The removal has to stand left of the ||: with `changed` first, an earlier change
            // would skip it.
            changed = list->remove(key) != 0 || changed;
        }
    }
    // Flag and list are written together. If the last list was removed, the flag becomes 0 and an
    // empty list is stored.
    if (changed) {
        (void)SetHasMassStorageFonts(list && list->entries() ? 1 : 0, *store);
        (void)writeStoredObject(kDriverAddedFonts, list.get());
    }
    return list.release();
}

// Makes the configuration's font lists agree with `sources`: lists under a storage key that
// `sources` lacks are removed, then its lists are merged in. Null or empty sources remove the
// lists of all storages; lists under other keys are not removed.
void GDriver::pruneFontSources(const GDeviceFontListComposite* sources)
{
    auto* lists = driverChild<GDeviceFontListComposite>(configuration(), eAttr_DeviceFontLists);
    if (lists == nullptr) return;
    for (int index = 0; index < kFontStorageCount; ++index) {
        const int32_t key = FontStorageKey(index);
        if (lists->find(key) && (sources == nullptr || sources->entries() == 0 || sources->find(key) == nullptr))
            (void)lists->remove(key);
    }
    if (sources && sources->entries()) lists->mergeFrom(*sources);
}
