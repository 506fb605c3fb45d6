/*
 * Ties one printer to its DEVMODE object, its stored option trees and the spooler's list of forms.
 * loadSettings or loadSettingsFrom builds the DEVMODE object; storing settings and the form checks
 * that need its geometry fail until then. A form is known by its place in the spooler's list:
 * positions count from 1, a user or printer form has media code 0x4000 plus its index from 0, and
 * a built-in form gets its code from the resource mappings. Trees from defaultSettings,
 * currentSettings and readStoredObject belong to the caller, while documentSettings and
 * devModeSettings lend the held one.
 */
#include "driverui/GNTDriver.h"

#include "driverui/DevModeLayout.h"
#include "driverui/DevModeSettings.h"
#include "driverui/GNTDevMode.h"
#include "driverui/SpoolerQueries.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/device/GFormToTrayDatabase.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/device/GPrinter.h"
#include "engine/device/MediaFromCustomSize.h"
#include "engine/foundation/ApplicationFlags.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GResourceMapping.h"
#include "engine/foundation/GResourceMappingList.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "engine/foundation/StringConversion.h"
#include "engine/foundation/osfactry.h"
#include "engine/graphics/GState.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/dc/WinGdi.h"
#include "platform/modules/Modules.h"
#include "platform/registry/Registry.h"
#include "platform/resources/Resources.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Default handed to the number reads, so a stored 0xFFFFFFFF cannot be told from a value that is
// not there.
constexpr int32_t kNTDriverNoValue = -1;
// The same for text reads; a stored empty string still counts as a value.
const char16_t kNTDriverNoText[] = u"<none>";
const char16_t kNTDriverAppFlagsLibrary[] = u"KVAPPFLAGS32.DLL";
const char16_t kNTDriverSettingsKey[] = u"SOFTWARE\\Korvane\\KV QD Drivers";
const char16_t kNTDriverAppFlagSetting[] = u"EnableDevmodeAppflag";
const char16_t kNTDriverUserDevModes[] = u"Printers\\DevModes2";

using GetAppFlagsProc = DWORD (*)();

// A removed child that nothing else holds is the caller's to delete.
void ntDiscard(MPersistentObject* object)
{
    if (object && object->references() == 0) delete object;
}

// This library's module file, as the platform services keep its handle;
// empty when the library was not started by its module.
std::u16string ntLibraryFile()
{
    GOSFactory* factory = GOSFactory::instance();
    const int32_t value = factory ? factory->value() : 0;
    if (value == 0) return {};
    char16_t path[MAX_PATH] = {};
    // The handle is kept in a signed 32-bit number. Going through uint32_t keeps a set top bit
    // from being spread over the upper half of a 64-bit handle.
    const DWORD length = GetModuleFileNameW(
        reinterpret_cast<HMODULE>(static_cast<uintptr_t>(static_cast<uint32_t>(value))), path, MAX_PATH);
    // A length of MAX_PATH means the path was cut, and a cut path would lead to the wrong folder,
    // so it counts as unknown.
    if (length == 0 || length >= MAX_PATH) return {};
    return std::u16string(path, length);
}

// The file named `name` in the folder of `file`.
std::u16string ntBeside(const std::u16string& file, const std::u16string& name)
{
    const char16_t separator = GOSFactory::instance() ? GOSFactory::instance()->pathSeparator() : u'/';
    const size_t cut = file.find_last_of(separator);
    // The separator itself is kept: /lib/a.dll and b.dll give /lib/b.dll. A file without a
    // separator gives the bare name.
    return cut == std::u16string::npos ? name : file.substr(0, cut + 1) + name;
}

// The REG_DWORD value, when the key holds one of exactly four bytes.
bool ntRegistryDWord(HKEY root, const char16_t* path, const char16_t* name, DWORD& value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD size = sizeof value;
    BYTE data[sizeof value] = {};
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type, data, &size);
    RegCloseKey(key);
    // The caller's value is left alone on failure, which lets ntPublicOnlyAllowed go on to the
    // next root.
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return false;
    value = kv::platform::LoadLittleEndian32(data);
    return true;
}

// Whether applications may be given DEVMODEs of the public part only: the
// user's setting, else the machine's, else on.
bool ntPublicOnlyAllowed()
{
    DWORD value = 0;
    // The first root with a valid value settles the matter, so a user's 0 wins over a machine's 1.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        if (ntRegistryDWord(root, kNTDriverSettingsKey, kNTDriverAppFlagSetting, value)) return value != 0;
    return true;
}

// The user's stored DEVMODE of the printer, when it is longer than its
// public part, is cut to the public part.
void ntCutUserDevMode(const RWWString& printerName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kNTDriverUserDevModes, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return;
    // The buffer holds one whole image; a stored value longer than that makes the query fail and
    // stays as it is.
    std::vector<BYTE> image(DevModeLayout::kTotalSize);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(image.size());
    if (RegQueryValueExW(key, printerName.data(), nullptr, &type, image.data(), &size) == ERROR_SUCCESS &&
        type == REG_BINARY && size > DevModeLayout::kPublicSize) {
        // Both sizes in the header are rewritten before the public bytes are stored, so that the
        // header agrees with the shorter value.
        kv::platform::StoreLittleEndian16(image.data() + DevModeLayout::kSize, DevModeLayout::kPublicSize);
        kv::platform::StoreLittleEndian16(image.data() + DevModeLayout::kDriverExtraAt, 0);
        RegSetValueExW(key, printerName.data(), 0, REG_BINARY, image.data(), DevModeLayout::kPublicSize);
    }
    RegCloseKey(key);
}

// `composite` takes `child` in place of any child with the same key.
void ntPutChild(GAttributeComposite& composite, MPersistentObject* child)
{
    ntDiscard(composite.removeByKey(child->key()));
    composite.insert(child);
}

// Key 42 becomes the text 42. Reading and writing stored objects both name them this way, so a
// change here would cut off what is already stored.
RWWString ntDecimal(int32_t key) { return RWWString(kv::platform::utf8ToUtf16(std::to_string(key))); }

// Media codes of user and printer forms start here.
constexpr uint16_t kNTFirstFormCode = 0x4000;
// The special media of a pool: the largest and the smallest size it takes.
constexpr int16_t kNTLargestMedia = 17384;
constexpr int16_t kNTSmallestMedia = 17385;
// How far a form's side may lie from a medium's, in thousandths of a mm.
constexpr LONG kNTFormTolerance = 100;
constexpr LONG kNTMicrometresPerInch = 25400;
// The longest medium name taken from the resource library.
constexpr int kNTMediaNameChars = 256;
// dmOrientation of a portrait page.
constexpr int16_t kNTPortrait = 1;

// FORM_USER is 0 and cannot be tested as a bit, so every form not flagged as built in counts here,
// printer forms included.
bool ntUserForm(const FORM_INFO_1W& form) { return (form.Flags & FORM_BUILTIN) == 0; }

// The spooler's answer of a two-step form call: the size first (a failure
// with ERROR_INSUFFICIENT_BUFFER is expected), then the records into a
// buffer of that size. None when either step fails or the records do not
// fit what was read.
template <class Call>
GNTDriver::Forms ntReadForms(Call call)
{
    GNTDriver::Forms forms;
    DWORD needed = 0, count = 0;
    if (!call(nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    if (needed == 0) return {};
    // The buffer is made of 64-bit words so that the records, which hold pointers, are aligned.
    // The size is rounded up: 20 bytes need (20 + 7) / 8 = 3 words. The records' names lie in the
    // same buffer and are usable only while it is kept.
    forms.buffer.resize((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    // A list that grew between the two calls fails here and gives no forms, rather than part of
    // them.
    if (!call(reinterpret_cast<LPBYTE>(forms.buffer.data()), needed, &needed, &count)) return {};
    if (size_t {count} * sizeof(FORM_INFO_1W) > forms.buffer.size() * sizeof(uint64_t)) return {};
    forms.count = count;
    return forms;
}

std::u16string ntFormName(const FORM_INFO_1W& form) { return form.pName ? std::u16string(form.pName) : u""; }

RWCString ntNarrowName(const std::u16string& name) { return RWCString(kv::platform::utf16ToUtf8(name).c_str()); }

// The custom size a user or printer form stands for.
GCustomMediaSize* ntSizeOfForm(const FORM_INFO_1W& form, uint32_t index)
{
    // The index must be the form's place in the full spooler list, because the media code is later
    // turned back into it. The shorter side goes in as the width, so a form of 297000 by 210000
    // becomes 210000 by 297000.
    return new GCustomMediaSize(static_cast<int16_t>(kNTFirstFormCode + index), ntNarrowName(ntFormName(form)),
        GCustomMediaSize::eUnit_Micrometre, static_cast<uint32_t>(std::min(form.Size.cx, form.Size.cy)),
        static_cast<uint32_t>(std::max(form.Size.cx, form.Size.cy)), 0);
}

// The settings' resolution (the resolution group, else the top-level
// values) and orientation.
void ntSettingsGeometry(const GAttributeComposite* settings, int16_t& x, int16_t& y, int16_t& rotation)
{
    // Whatever the settings lack stays 0, and fitsSizeLimits turns down a resolution of 0 when its
    // check is on.
    x = y = rotation = 0;
    const MPersistentObject* resolution = DevModeSettings::child(settings, eAttr_Resolution);
    if (!DevModeSettings::value(resolution, eAttr_XResolution, x))
        DevModeSettings::value(settings, eAttr_XResolution, x);
    if (!DevModeSettings::value(resolution, eAttr_YResolution, y))
        DevModeSettings::value(settings, eAttr_YResolution, y);
    DevModeSettings::value(settings, eAttr_Orientation, rotation);
}

}  // namespace

GNTDriver::GNTDriver() = default;

// Defined where GNTDevMode is a complete type, which deleting the held DEVMODE object needs.
GNTDriver::~GNTDriver() = default;

// Rebuilds the DEVMODE object from the printer's own handle and then merges the caller's DEVMODE
// over it, if one is given. The result is the merge's when that is nonzero and 1 otherwise, so a
// store that fails on the way does not show in it.
int GNTDriver::loadSettings(const DEVMODEW* devmode)
{
    // The GNTDevMode constructor calls back into this driver for the printer's DEVMODE and the
    // default settings. Dropping the old object first keeps those calls from seeing its outdated
    // tree.
    m_devMode.reset();
    m_devMode = std::make_unique<GNTDevMode>(*this, printerHandle());
    if (m_devMode->isAdopted() == 0) {
        // Without an adopted image the DEVMODE object was made holding a
        // fresh tree of the default settings: that tree is stored, rather
        // than a second one built from the same configuration and forms.
        std::unique_ptr<GAttributeComposite> defaults(m_devMode->releaseSettings());
        if (!defaults) defaults.reset(defaultSettings());
        if (defaults) (void)storeSettings(defaults.get(), 1);
    } else {
        if (std::unique_ptr<GAttributeComposite> options(readStoredObject(eAttr_PrinterOptions)); options)
            reconcileSettings(options.get());
        // Follows the reading of the stored options, since they say whether the printer can
        // collate.
        m_devMode->adjustCollate(m_devMode->image());
    }
    if (devmode == nullptr) return 1;
    const int merged = m_devMode->mergeFrom(devmode);
    return merged != 0 ? merged : 1;
}

// Works like loadSettings for a handle given by the caller, with two differences: a default tree
// is stored in the DEVMODE object without being written to the printer, and a failure to store it
// is reported as 0.
int GNTDriver::loadSettingsFrom(HANDLE printerHandle)
{
    m_devMode.reset();
    m_devMode = std::make_unique<GNTDevMode>(*this, printerHandle);
    if (m_devMode->isAdopted() != 0) {
        // As in loadSettings: the printer's stored options say what it can
        // do (make and collate copies, print both sides) before a DEVMODE is
        // merged into the adopted one.
        if (std::unique_ptr<GAttributeComposite> options(readStoredObject(eAttr_PrinterOptions)); options)
            reconcileSettings(options.get());
        return 1;
    }
    // As in loadSettings: the DEVMODE object's own default tree is stored.
    std::unique_ptr<GAttributeComposite> defaults(m_devMode->releaseSettings());
    if (!defaults) defaults.reset(defaultSettings());
    return defaults && storeSettings(defaults.get(), 0) == 1 ? 1 : 0;
}

// Splits a full settings tree between its two homes: the three stored groups go to the printer
// when storeToPrinter is 1, and the rest goes into the DEVMODE object. The tree is taken apart for
// this and put together again before returning, so the caller keeps it. It comes back without
// custom sizes and with all three groups present.
int GNTDriver::storeSettings(GAttributeComposite* settings, int storeToPrinter)
{
    if (settings == nullptr || m_devMode == nullptr) return 0;
    // Custom sizes can be dropped because addCustomSizes rebuilds them from the spooler's forms.
    if (auto* sizes = dynamic_cast<GAttributeComposite*>(settings->findByKey(eAttr_CustomMediaSizes))) sizes->clear();
    reconcileSettings(settings);

    // The sheet state is kept out of the DEVMODE and goes back into the tree afterwards.
    MPersistentObject* sheetState = settings->removeByKey(eAttr_SheetState);
    std::unique_ptr<MPersistentObject> stored[3];
    const int32_t storedKeys[3] = {eAttr_StoredSettings, eAttr_StoredDefinitions, eAttr_PrinterOptions};
    for (int i = 0; i < 3; ++i) {
        stored[i].reset(settings->removeByKey(storedKeys[i]));
        // A group that is absent or of another type is replaced by an empty one with the same key,
        // so the writes below have a composite for each key.
        if (dynamic_cast<GAttributeComposite*>(stored[i].get()) == nullptr) {
            ntDiscard(stored[i].release());
            stored[i] = std::make_unique<GState>(storedKeys[i]);
        }
    }
    bool written = true;
    // The write is evaluated before the earlier result, so one group that fails does not keep the
    // later ones from being written.
    if (storeToPrinter == 1)
        for (const auto& object : stored)
            written = writeStoredObject(static_cast<const GAttributeComposite*>(object.get())) == 1 && written;

    settings->clearSerialNumbers();
    const int taken = m_devMode->writeSettings(settings);

    // The parts go back whether or not the writes succeeded; leaving early above this point would
    // hand the caller a tree without them.
    if (sheetState) settings->insert(sheetState);
    for (auto& object : stored)
        settings->insert(object.release());
    return taken == 1 && written ? 1 : 0;
}

// Gives the caller a new tree to own. A stored object that is not a composite is freed here and
// answered with null, so callers have one failure case to handle.
GAttributeComposite* GNTDriver::readStoredObject(int32_t key)
{
    GOSFactory* factory = GOSFactory::instance();
    if (factory == nullptr) return nullptr;
    std::unique_ptr<MPersistentObject> object(factory->loadObject(this, ntDecimal(key)));
    auto* composite = dynamic_cast<GAttributeComposite*>(object.get());
    if (composite) (void)object.release();
    return composite;
}

int GNTDriver::writeStoredObject(const GAttributeComposite* object)
{
    GOSFactory* factory = GOSFactory::instance();
    if (factory == nullptr || object == nullptr) return 0;
    return factory->storeObject(this, ntDecimal(object->key()), object);
}

// Lays the printer's single stored values over the PrinterOptions child of the tree. The
// configuration's map pairs a setting's key with the name its value is stored under. A setting
// that the options lack, or for which nothing is stored, keeps its present value.
void GNTDriver::readPrinterValues(GAttributeComposite* settings)
{
    GOSFactory* factory = GOSFactory::instance();
    MPersistentObject* options = settings ? settings->findByKey(eAttr_PrinterOptions) : nullptr;
    GConfiguration* config = configuration();
    const auto* map =
        config ? dynamic_cast<const MAssociationList*>(config->findByKey(eAttr_PrinterValueMap)) : nullptr;
    if (factory == nullptr || options == nullptr || map == nullptr) return;
    std::unique_ptr<MIterator> it(map->newIterator());
    // The iterator stands before the first entry, so it has to be advanced before a key is read.
    while (it && ++*it) {
        const auto* association = dynamic_cast<const MPersistentAssociation*>(it->key());
        const auto* settingKey = association ? dynamic_cast<const GValueAttribute*>(association->keyObject()) : nullptr;
        const auto* valueName = association ? dynamic_cast<const GStringAttribute*>(association->value()) : nullptr;
        if (settingKey == nullptr || valueName == nullptr) continue;
        MPersistentObject* setting = options->findByKey(settingKey->value());
        RWWString name;
        if (setting == nullptr || NarrowToWide(valueName->value(), name) != 1) continue;
        if (auto* value = dynamic_cast<GValueAttribute*>(setting)) {
            const auto stored = static_cast<int32_t>(factory->dWordData(this, name, kNTDriverNoValue));
            // The low 16 bits are kept: a stored 0x00010002 sets 2.
            if (stored != kNTDriverNoValue) value->setValue(static_cast<int16_t>(stored));
        } else if (auto* text = dynamic_cast<GStringAttribute*>(setting)) {
            RWWString stored;
            factory->stringData(stored, this, name, RWWString(kNTDriverNoText));
            RWCString narrow;
            if (stored.str() != kNTDriverNoText && WideToNarrow(stored, narrow) == 1) text->setValue(narrow);
        } else if (auto* range = dynamic_cast<GRangeAttribute*>(setting)) {
            const auto stored = static_cast<int32_t>(factory->dWordData(this, name, kNTDriverNoValue));
            // A stored number outside the range is ignored and the default stays. The test is made
            // on the same 16-bit value that is then set.
            if (stored != kNTDriverNoValue && range->contains(static_cast<int16_t>(stored)))
                range->setValue(static_cast<int16_t>(stored));
        }
    }
}

// Builds the tree in layers: the configured defaults, the device's document and page states, the
// lookup under the stored Base name, the printer's single values and last the spooler's custom
// sizes. The order matters, because a later layer may overwrite or need what an earlier one put
// in. The caller owns the result.
GAttributeComposite* GNTDriver::defaultSettings()
{
    GPrinter* device = printer();
    GConfiguration* config = configuration();
    const auto* configured =
        config ? dynamic_cast<const GAttributeComposite*>(config->findByKey(eAttr_DefaultSettings)) : nullptr;
    // The configured tree is copied because the steps below change it; without one the layers
    // start from an empty composite.
    std::unique_ptr<GAttributeComposite> result(
        configured ? static_cast<GAttributeComposite*>(configured->deepCopy()) : new GAttributeComposite);
    result->setKey(eAttr_NamedSettingsValues);

    GState* state = device ? device->defaultState() : nullptr;
    if (const MPersistentObject* document = state ? state->findByKey(eAttr_DocumentState) : nullptr) {
        std::unique_ptr<MPersistentObject> copy(document->deepCopy());
        // The copy names its paper by media code instead of carrying the medium itself, so
        // PageMedia gives way to PaperSize before the copy is renamed and inserted.
        ntDiscard(copy->removeByKey(eAttr_PageMedia));
        copy->insert(new GValueAttribute(static_cast<int16_t>(defaultPaperCode()), eAttr_PaperSize));
        copy->setKey(eAttr_DocumentSettings);
        result->insert(copy.release());
    }
    if (const MPersistentObject* page = state ? state->findByKey(eAttr_PageState) : nullptr) {
        MPersistentObject* copy = page->deepCopy();
        copy->setKey(eAttr_PageSettings);
        result->insert(copy);
    }

    if (GOSFactory* factory = GOSFactory::instance()) {
        RWWString base;
        factory->stringData(base, this, RWWString(u"Base"), RWWString(kNTDriverNoText));
        if (base.str() != kNTDriverNoText) lookupByName(base, result.get());
    }
    // Must follow the steps that can bring in PrinterOptions, since it returns without doing
    // anything when the tree has no such child.
    readPrinterValues(result.get());
    (void)addCustomSizes(result.get());
    return result.release();
}

// Puts a full tree together from a copy of the held settings and the three groups stored with the
// printer. The groups have to be read back because storeSettings takes them out before it writes
// the tree into the DEVMODE object. The caller owns the result.
GAttributeComposite* GNTDriver::currentSettings()
{
    std::unique_ptr<GAttributeComposite> options(readStoredObject(eAttr_PrinterOptions));
    if (options) reconcileSettings(options.get());
    const GAttributeComposite* held = m_devMode ? m_devMode->settings() : nullptr;
    // Without a DEVMODE object or a tree in it, the defaults stand in for the whole answer.
    if (held == nullptr) return defaultSettings();
    std::unique_ptr<GAttributeComposite> current(static_cast<GAttributeComposite*>(held->deepCopy()));
    std::unique_ptr<GAttributeComposite> groups[3] = {std::move(options),
        std::unique_ptr<GAttributeComposite>(readStoredObject(eAttr_StoredDefinitions)),
        std::unique_ptr<GAttributeComposite>(readStoredObject(eAttr_StoredSettings))};
    const int32_t groupKeys[3] = {eAttr_PrinterOptions, eAttr_StoredDefinitions, eAttr_StoredSettings};
    // A group the printer has never stored is taken from its default
    // settings; the held document settings stay.
    std::unique_ptr<GAttributeComposite> defaults;
    for (int i = 0; i < 3; ++i) {
        if (!groups[i]) {
            // The defaults are built at most once, however many groups need them. A group is
            // removed from that tree before use, so it has a single owner when it is inserted
            // below.
            if (!defaults) defaults.reset(defaultSettings());
            std::unique_ptr<MPersistentObject> fallback(defaults ? defaults->removeByKey(groupKeys[i]) : nullptr);
            if (dynamic_cast<GAttributeComposite*>(fallback.get()))
                groups[i].reset(static_cast<GAttributeComposite*>(fallback.release()));
            else
                ntDiscard(fallback.release());
        }
        if (groups[i]) ntPutChild(*current, groups[i].release());
    }
    (void)addCustomSizes(current.get());
    return current.release();
}

// Must agree with GNTDevMode::copyTo, which tests the same flag: a caller that reserves 220 bytes
// and is then given the whole image would have its buffer overrun. With fixStored at 1 the user's
// stored copy is cut to the same size.
int GNTDriver::devModeSize(int fixStored)
{
    if ((applicationFlags() & ApplicationFlag::kPublicPartOnly) == 0)
        return static_cast<int>(DevModeLayout::kTotalSize);
    if (fixStored == 1) ntCutUserDevMode(printerName());
    return static_cast<int>(DevModeLayout::kPublicSize);
}

RWWString GNTDriver::resourceLibraryPath()
{
    const std::unique_ptr<RWWString> name(stringSetting401());
    const std::u16string library = ntLibraryFile();
    if (!name) return RWWString();
    // The library is expected beside this module; if the module's file is unknown, the name is
    // returned without a folder.
    return library.empty() ? *name : RWWString(ntBeside(library, name->str()));
}

int GNTDriver::isServerConnection()
{
    const auto info = SpoolerQueries::printerInfo(printerHandle());
    // The name points into info, so it is looked at while info is still alive. Null and empty both
    // mean a local printer.
    return info && info->pServerName && info->pServerName[0] != u'\0' ? 1 : 0;
}

// Until the next load, documentSettings and devModeSettings return null and devModeGeometry fails.
void GNTDriver::dropDevMode() { m_devMode.reset(); }

void GNTDriver::refreshApplicationFlags()
{
    // Cleared first, so that the early returns below leave no flags from an earlier call.
    setApplicationFlags(0);
    const std::u16string library = ntLibraryFile();
    if (library.empty()) return;
    const std::u16string path = ntBeside(library, kNTDriverAppFlagsLibrary);
    HMODULE flagsLibrary = LoadLibraryW(path.c_str());
    if (flagsLibrary == nullptr) return;
    if (auto getAppFlags = reinterpret_cast<GetAppFlagsProc>(GetProcAddress(flagsLibrary, "GetAppFlags"))) {
        uint32_t flags = getAppFlags();
        // The registry setting can take away this one flag; the others pass through as the library
        // gave them.
        if ((flags & ApplicationFlag::kPublicPartOnly) != 0 && !ntPublicOnlyAllowed())
            flags &= ~ApplicationFlag::kPublicPartOnly;
        setApplicationFlags(flags);
    }
    // The library may be let go only after GetAppFlags has run, as the function's code lies in it.
    FreeLibrary(flagsLibrary);
}

void GNTDriver::updateMediaSettings() { }

GAttributeComposite* GNTDriver::newSettings() { return defaultSettings(); }

GAttributeComposite* GNTDriver::documentSettings() { return m_devMode ? m_devMode->settings() : nullptr; }

GDriver& GNTDriver::driver() { return *this; }

std::vector<uint8_t> GNTDriver::printerDevMode(HANDLE printerHandle)
{
    auto info = SpoolerQueries::printerInfo(printerHandle);
    if (!info || info->pDevMode == nullptr) return {};
    // The DEVMODE lies in the answer: dmSize + dmDriverExtra bytes, as many
    // of them as the answer holds.
    const auto* bytes = reinterpret_cast<const uint8_t*>(info->pDevMode);
    const uint8_t* end = info.bytes() + info.size();
    // The header up to kFields must lie inside the answer, or the two size fields read next would
    // come from beyond it.
    if (bytes < info.bytes() || bytes + DevModeLayout::kFields > end) return {};
    const size_t claimed = size_t {kv::platform::LoadLittleEndian16(bytes + DevModeLayout::kSize)} +
        kv::platform::LoadLittleEndian16(bytes + DevModeLayout::kDriverExtraAt);
    // The header's claim is held to what is there: with 1172 bytes claimed and 1000 left, 1000 are
    // returned, and adoptPrinterDevMode then refuses them as too short. The bytes are copied
    // because info is freed on return.
    return std::vector<uint8_t>(bytes, bytes + std::min<size_t>(claimed, static_cast<size_t>(end - bytes)));
}

// Reads the list afresh and keeps it for formName and the isFormOffered that takes an index alone.
// A loop over the forms should call this once at its start: calling it again inside the loop could
// shift the indices.
uint32_t GNTDriver::formCount()
{
    m_heldForms = formsList();
    m_formsHeld = true;
    return m_heldForms.count;
}

RWWString GNTDriver::formName(uint32_t index)
{
    const Forms& forms = heldForms();
    return index < forms.count ? RWWString(ntFormName(forms[index])) : RWWString();
}

int GNTDriver::isFormOffered(uint32_t index, int16_t x, int16_t y, int16_t angle, int strict)
{
    return isFormOffered(heldForms(), index, x, y, angle, strict);
}

const GNTDriver::Forms& GNTDriver::heldForms()
{
    // A separate flag is needed because an empty list is a valid answer and would otherwise be
    // read again at each call.
    if (!m_formsHeld) (void)formCount();
    return m_heldForms;
}

// Asks the spooler anew and leaves the held list alone, so indices from one list should not be
// used with the other.
GNTDriver::Forms GNTDriver::formsList()
{
    const HANDLE printer = printerHandle();
    return ntReadForms([&](LPBYTE bytes, DWORD size, LPDWORD needed, LPDWORD count) {
        return EnumFormsW(printer, 1, bytes, size, needed, count);
    });
}

GNTDriver::Forms GNTDriver::formByName(const RWWString& name)
{
    const HANDLE printer = printerHandle();
    // GetFormW takes a pointer to writable text, hence the copy.
    std::u16string text = name.str();
    // GetFormW reports no count, so it is set to 1 here; ntReadForms drops it if the call fails.
    return ntReadForms([&](LPBYTE bytes, DWORD size, LPDWORD needed, LPDWORD count) {
        *count = 1;
        return GetFormW(printer, text.data(), 1, bytes, size, needed);
    });
}

// Tests a form against the smallest and largest medium the pool gives for this resolution and
// rotation, both limits included. A check of 0 lets any form pass, before the pool or the
// resolution is looked at.
int GNTDriver::fitsSizeLimits(const FORM_INFO_1W& form, int16_t x, int16_t y, int16_t rotation, int check)
{
    if (check == 0) return 1;
    GMediaPool* pool = currentMediaPool();
    if (pool == nullptr || x <= 0 || y <= 0) return 0;
    const auto ux = static_cast<uint16_t>(x), uy = static_cast<uint16_t>(y);
    const GMedia* smallest = pool->findMedia(kNTSmallestMedia, rotation, ux, uy);
    const GMedia* largest = pool->findMedia(kNTLargestMedia, rotation, ux, uy);
    if (smallest == nullptr || largest == nullptr) return 0;
    // Device units become micrometres: 3000 units at 600 per inch are 3000 * 25400 / 600 = 127000.
    // MulDiv keeps the product in 64 bits, which a LONG could not hold for larger sheets.
    const LONG minW = MulDiv(smallest->paperSize().x(), kNTMicrometresPerInch, x);
    const LONG minH = MulDiv(smallest->paperSize().y(), kNTMicrometresPerInch, y);
    const LONG maxW = MulDiv(largest->paperSize().x(), kNTMicrometresPerInch, x);
    const LONG maxH = MulDiv(largest->paperSize().y(), kNTMicrometresPerInch, y);
    const LONG cx = form.Size.cx, cy = form.Size.cy;
    // At a quarter turn the media sizes have their sides swapped while the form stays upright, so
    // its width is held against the heights. With limits of 148000 by 90000 and 432000 by 297000,
    // a form of 210000 by 297000 passes: 210000 lies in 90000 to 297000, and 297000 in 148000 to
    // 432000.
    if (rotation == 90 || rotation == 270) return minH <= cx && cx <= maxH && minW <= cy && cy <= maxW ? 1 : 0;
    return minW <= cx && cx <= maxW && minH <= cy && cy <= maxH ? 1 : 0;
}

int GNTDriver::isFormOffered(const Forms& forms, uint32_t index, int16_t x, int16_t y, int16_t rotation, int check)
{
    // The tray assignments handed on point into this tree, so it has to live until the call below
    // returns.
    const std::unique_ptr<GAttributeComposite> options(readStoredObject(eAttr_PrinterOptions));
    return isFormOffered(forms, index, x, y, rotation, check,
        dynamic_cast<const GFormToTrayDatabase*>(DevModeSettings::child(options.get(), eAttr_FormToTrayDatabase)));
}

// A form is offered when it passes the size check, has a media code and, if the printer has custom
// tray assignments, is assigned to a tray. Without custom assignments the first two are enough.
int GNTDriver::isFormOffered(const Forms& forms, uint32_t index, int16_t x, int16_t y, int16_t rotation, int check,
    const GFormToTrayDatabase* assignments)
{
    if (index >= forms.count || fitsSizeLimits(forms[index], x, y, rotation, check) != 1) return 0;
    const bool custom = assignments != nullptr && assignments->hasCustomAssignments() == 1;
    uint16_t code = static_cast<uint16_t>(kNTFirstFormCode + index);
    if (!ntUserForm(forms[index])) {
        const GResourceMappingList* mappings = resourceMappings();
        // A built-in form's system ID is its position from 1, so index 0 looks up ID 1. Without a
        // mapping the device has no code for it and it is not offered.
        const GResourceMapping* mapping =
            mappings != nullptr ? mappings->findBySystemID(static_cast<uint16_t>(index + 1)) : nullptr;
        if (mapping == nullptr) return 0;
        code = static_cast<uint16_t>(mapping->deviceID());
    }
    return !custom || assignments->isFormAssigned(static_cast<int16_t>(code)) == 1 ? 1 : 0;
}

// Replaces the contents of the tree's custom size list with the spooler's user and printer forms,
// and returns how many were added. A tree without such a list is left as it is, with 0 returned.
uint32_t GNTDriver::addCustomSizes(GAttributeComposite* settings)
{
    auto* list = dynamic_cast<GAttributeComposite*>(DevModeSettings::child(settings, eAttr_CustomMediaSizes));
    if (list == nullptr) return 0;
    list->clear();
    const Forms forms = formsList();
    uint32_t added = 0;
    for (uint32_t i = 0; i < forms.count; ++i) {
        if (!ntUserForm(forms[i])) continue;
        // The index is the one in the full list, not a count of user forms: user forms at 0 and 3
        // get the codes 0x4000 and 0x4003.
        list->insert(ntSizeOfForm(forms[i], i));
        ++added;
    }
    return added;
}

// Applies the same tests as isFormOffered, but takes the tray assignments, resolution and
// orientation from the given settings instead of the stored options and the caller's numbers. The
// result is the number of visitor calls, including the one that ended the loop.
uint32_t GNTDriver::enumerateOfferedForms(FormVisitor visitor, void* user, int check, GAttributeComposite* settings)
{
    if (visitor == nullptr) return 0;
    int16_t x = 0, y = 0, rotation = 0;
    ntSettingsGeometry(settings, x, y, rotation);
    const GFormToTrayDatabase* assignments = formToTrayDatabase(settings);
    const bool custom = assignments != nullptr && assignments->hasCustomAssignments() == 1;
    const GResourceMappingList* mappings = resourceMappings();
    // One reading serves the whole loop, so the codes made from the index fit the names beside
    // them.
    const Forms forms = formsList();
    uint32_t calls = 0;
    for (uint32_t i = 0; i < forms.count; ++i) {
        if (fitsSizeLimits(forms[i], x, y, rotation, check) != 1) continue;
        uint16_t code = static_cast<uint16_t>(kNTFirstFormCode + i);
        if (!ntUserForm(forms[i])) {
            const GResourceMapping* mapping =
                mappings != nullptr ? mappings->findBySystemID(static_cast<uint16_t>(i + 1)) : nullptr;
            if (mapping == nullptr || mapping->systemID() == 0) continue;
            code = static_cast<uint16_t>(mapping->deviceID());
        }
        if (custom && assignments->isFormAssigned(static_cast<int16_t>(code)) != 1) continue;
        // The first argument counts the visited forms from 1 and is not the spooler position,
        // since skipped forms do not count. The name lies in the local list, so a visitor must
        // copy it to keep it. An answer other than 1 ends the loop.
        if (visitor(++calls, code, forms[i].pName ? forms[i].pName : u"", user) != 1) break;
    }
    return calls;
}

// Visits the forms with a media code, whatever their size or tray assignment; numbering, name
// lifetime and stopping are as in enumerateOfferedForms.
uint32_t GNTDriver::enumerateForms(FormVisitor visitor, void* user)
{
    if (visitor == nullptr) return 0;
    const GResourceMappingList* mappings = resourceMappings();
    const Forms forms = formsList();
    uint32_t calls = 0;
    for (uint32_t i = 0; i < forms.count; ++i) {
        uint16_t code = static_cast<uint16_t>(kNTFirstFormCode + i);
        if (!ntUserForm(forms[i])) {
            const GResourceMapping* mapping =
                mappings != nullptr ? mappings->findBySystemID(static_cast<uint16_t>(i + 1)) : nullptr;
            if (mapping == nullptr || mapping->systemID() == 0) continue;
            code = static_cast<uint16_t>(mapping->deviceID());
        }
        if (visitor(++calls, code, forms[i].pName ? forms[i].pName : u"", user) != 1) break;
    }
    return calls;
}

GAttributeComposite* GNTDriver::devModeSettings() { return m_devMode ? m_devMode->settings() : nullptr; }

const GMedia* GNTDriver::poolMediumFor(const FORM_INFO_1W& form, int16_t x, int16_t y, int32_t rotation)
{
    // The callback captures nothing, so the form going in and the medium coming out travel through
    // its user pointer.
    struct Search {
        const FORM_INFO_1W* form;
        const GMedia* found;
    } search {&form, nullptr};
    const uint16_t resolution[2] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
    uint32_t counter = 0;
    (void)enumerateMedia(
        [](GMedia* media, GResourceMapping*, uint32_t*, void* user, int32_t* found) {
            auto* search = static_cast<Search*>(user);
            if (media == nullptr || !formMatchesMedia(*search->form, *media)) return 1;
            search->found = media;
            *found = 1;
            return 0;
        },
        &search, rotation, resolution, 0, 0, &counter);
    // Null when no medium matched. The medium is not a copy, which is why mediaForForm makes one
    // before handing it out.
    return search.found;
}

// Prefers a medium of the pool and otherwise builds one from the form's size. Either way the
// caller gets an object of its own; null is possible, for one when a resolution is 0 or negative
// and the pool had no match.
GMedia* GNTDriver::mediaForForm(const FORM_INFO_1W& form, int16_t x, int16_t y, int32_t rotation)
{
    if (const GMedia* medium = poolMediumFor(form, x, y, rotation)) return new GMedia(*medium);
    if (x <= 0 || y <= 0) return nullptr;
    const std::unique_ptr<GCustomMediaSize> size(ntSizeOfForm(form, 0));
    return MakeMediaFromCustomSize(
        size.get(), configuration(), static_cast<uint16_t>(x), static_cast<uint16_t>(y), rotation);
}

bool GNTDriver::formMatchesMedia(const FORM_INFO_1W& form, const GMedia& media)
{
    // Both resolutions are divisors below, so a medium without them cannot be measured and matches
    // nothing.
    if (media.xResolution() == 0 || media.yResolution() == 0) return false;
    const LONG width = MulDiv(media.paperSize().x(), kNTMicrometresPerInch, media.xResolution());
    const LONG height = MulDiv(media.paperSize().y(), kNTMicrometresPerInch, media.yResolution());
    // A medium turned by 90 or 270 degrees has its sides swapped, and they are swapped back to
    // compare with the upright form.
    const bool crossed = media.rotation() == 90 || media.rotation() == 270;
    const LONG mediaWidth = crossed ? height : width;
    const LONG mediaHeight = crossed ? width : height;
    // The tolerance takes up the rounding to device units: 4960 by 7016 units at 600 per inch come
    // to 209973 by 297011, which is 27 and 11 away from a form of 210000 by 297000.
    return std::abs(form.Size.cx - mediaWidth) <= kNTFormTolerance &&
        std::abs(form.Size.cy - mediaHeight) <= kNTFormTolerance;
}

// Width is compared with width and height with height, so a form of 210000 by 297000 does not
// match a request for 297000 by 210000.
bool GNTDriver::hasUserFormOfSize(const Forms& forms, LONG cx, LONG cy)
{
    for (uint32_t i = 0; i < forms.count; ++i)
        if (ntUserForm(forms[i]) && std::abs(forms[i].Size.cx - cx) <= kNTFormTolerance &&
            std::abs(forms[i].Size.cy - cy) <= kNTFormTolerance)
            return true;
    return false;
}

// Looks at the top level first and then under PrinterOptions, so a full settings tree and an
// options tree can both be passed. The result belongs to the tree and lasts no longer than it.
const GFormToTrayDatabase* GNTDriver::formToTrayDatabase(const GAttributeComposite* settings)
{
    if (const auto* top =
            dynamic_cast<const GFormToTrayDatabase*>(DevModeSettings::child(settings, eAttr_FormToTrayDatabase)))
        return top;
    return dynamic_cast<const GFormToTrayDatabase*>(
        DevModeSettings::child(DevModeSettings::child(settings, eAttr_PrinterOptions), eAttr_FormToTrayDatabase));
}

bool GNTDriver::devModeGeometry(int16_t& x, int16_t& y, int16_t& rotation) const
{
    if (m_devMode == nullptr) return false;
    x = m_devMode->xResolution();
    y = m_devMode->yResolution();
    const uint8_t* image = m_devMode->image();
    // An orientation of 1 gives 0 degrees and any other value 90.
    rotation = kv::platform::LoadLittleEndian16(image + DevModeLayout::kOrientation) == kNTPortrait ? 0 : 90;
    return true;
}

// Answers 1 when the pool has a medium of the form's size, 2 when the form merely passes the size
// check, and 0 when it does neither or no DEVMODE object exists. With a check of 0 a form without
// a pool medium still gives 2.
int GNTDriver::fitsForm(const FORM_INFO_1W& form, int check)
{
    int16_t x = 0, y = 0, rotation = 0;
    if (!devModeGeometry(x, y, rotation)) return 0;
    if (poolMediumFor(form, x, y, rotation) != nullptr) return 1;
    return fitsSizeLimits(form, x, y, rotation, check) == 1 ? 2 : 0;
}

int GNTDriver::formMatchByName(const RWWString& name, int check)
{
    const Forms form = formByName(name);
    return form.count == 1 ? fitsForm(form[0], check) : 0;
}

// Unlike formMatchByName this does not search the pool, so the answer is 1 or 0 and never 2.
int GNTDriver::fitsByName(const RWWString& name, int check)
{
    int16_t x = 0, y = 0, rotation = 0;
    const Forms form = formByName(name);
    if (form.count != 1 || !devModeGeometry(x, y, rotation)) return 0;
    return fitsSizeLimits(form[0], x, y, rotation, check);
}

GMedia* GNTDriver::mediaForCode(int16_t code, int16_t x, int16_t y, int32_t rotation)
{
    // Codes from 0x8000 up are negative as int16_t, so the comparison is made unsigned. Code
    // 0x4003 leads to index 3 of the list.
    if (static_cast<uint16_t>(code) >= kNTFirstFormCode) {
        const Forms forms = formsList();
        const uint32_t index = static_cast<uint16_t>(code) - kNTFirstFormCode;
        return index < forms.count ? mediaForForm(forms[index], x, y, rotation) : nullptr;
    }
    GMediaPool* pool = currentMediaPool();
    const GMedia* media = pool != nullptr && x > 0 && y > 0
        ? pool->findMedia(code, rotation, static_cast<uint16_t>(x), static_cast<uint16_t>(y))
        : nullptr;
    // Copied because the medium found is the pool's, while the caller owns what this method
    // returns.
    return media != nullptr ? new GMedia(*media) : nullptr;
}

int32_t GNTDriver::matchForm(int32_t orientation, const uint16_t* resolution, int32_t check, uint16_t position)
{
    const Forms forms = formsList();
    // The position counts from 1, so 0 is refused before 1 is taken off it.
    if (resolution == nullptr || position < 1 || position > forms.count) return 0;
    return fitsSizeLimits(forms[position - 1u], static_cast<int16_t>(resolution[0]),
        static_cast<int16_t>(resolution[1]), static_cast<int16_t>(orientation), check);
}

int32_t GNTDriver::mapResourceID(uint16_t position, uint16_t* mediaCode)
{
    const Forms forms = formsList();
    if (mediaCode == nullptr || position < 1 || position > forms.count) return 0;
    // The list is needed to tell the kinds of form apart. Built-in forms go to the base class's
    // mapping, while a user form at position 3 gets 0x4000 + 3 - 1 = 0x4002.
    if (!ntUserForm(forms[position - 1u])) return GDriver::mapResourceID(position, mediaCode);
    *mediaCode = static_cast<uint16_t>(kNTFirstFormCode + position - 1);
    return 1;
}

// Finds the form position for a media code in three steps: by arithmetic for codes from 0x4000,
// through the base class's mapping, and last by comparing the medium's size with the user forms.
int32_t GNTDriver::unmapResourceID(uint16_t mediaCode, uint16_t* position)
{
    if (position == nullptr) return 0;
    // The position is not checked against the list here, so callers must compare it with the
    // number of forms, as isMediaCodeSupported and GNTDevMode::fromSettings do.
    if (mediaCode >= kNTFirstFormCode) {
        *position = static_cast<uint16_t>(mediaCode - kNTFirstFormCode + 1);
        return 1;
    }
    uint16_t mapped = 0;
    if (GDriver::unmapResourceID(mediaCode, &mapped) == 1 && mapped != 0) {
        *position = mapped;
        return 1;
    }
    // The medium has to be measured at some resolution and rotation, and these come from the
    // DEVMODE object; without one this last step fails.
    int16_t x = 0, y = 0, rotation = 0;
    GMediaPool* pool = currentMediaPool();
    if (pool == nullptr || !devModeGeometry(x, y, rotation) || x <= 0 || y <= 0) return 0;
    const GMedia* media =
        pool->findMedia(static_cast<int16_t>(mediaCode), rotation, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
    if (media == nullptr) return 0;
    const Forms forms = formsList();
    for (uint32_t i = 0; i < forms.count; ++i) {
        // The first user form within the tolerance is taken, so of two forms of one size the
        // earlier stands for the medium.
        if (!ntUserForm(forms[i]) || !formMatchesMedia(forms[i], *media)) continue;
        *position = static_cast<uint16_t>(i + 1);
        return 1;
    }
    return 0;
}

// Adds a form, or changes the one that already has the name. An existing form is changed only with
// update at 1 and when it is not built in; otherwise the answer is 0 and the spooler is left
// alone.
int GNTDriver::putForm(const RWWString& name, LONG cx, LONG cy, DWORD flags, int update)
{
    std::u16string text = name.str();
    const Forms existing = formByName(name);
    FORM_INFO_1W form {};
    form.Flags = flags;
    form.pName = text.data();
    form.Size = SIZEL {cx, cy};
    // The whole sheet counts as imageable; the printer's margins are not part of the form.
    form.ImageableArea = RECTL {0, 0, cx, cy};
    if (existing.count == 1) {
        if (update != 1 || !ntUserForm(existing[0])) return 0;
        return SetFormW(printerHandle(), text.data(), 1, reinterpret_cast<LPBYTE>(&form)) ? 1 : 0;
    }
    return AddFormW(printerHandle(), 1, reinterpret_cast<LPBYTE>(&form)) ? 1 : 0;
}

// Stores the size as a spooler form, gives it the media code of the place the form got, and puts
// it in the list. On success the list holds the size; on failure the list is unchanged and the
// size stays with the caller.
int32_t GNTDriver::addCustomSize(GCustomMediaSize* size, GAttributeComposite* list)
{
    if (size == nullptr || list == nullptr) return 0;
    RWWString name;
    if (NarrowToWide(size->name(), name) != 1 || name.length() == 0) return 0;
    const GCustomMediaSize::Size micrometres = size->sizeIn(GCustomMediaSize::eUnit_Micrometre);
    if (putForm(name, static_cast<LONG>(micrometres.width), static_cast<LONG>(micrometres.height), FORM_USER, 1) != 1)
        return 0;
    // The list is read after the form is stored, since the form's place, and with it the code, is
    // known only then.
    const Forms forms = formsList();
    uint32_t found = forms.count;
    // Searches from the end, so the last form with exactly this name is taken. Found equal to the
    // count means not found.
    for (uint32_t i = forms.count; i-- > 0 && found == forms.count;)
        if (ntFormName(forms[i]) == name.str()) found = i;
    if (found == forms.count) return 0;
    size->setID(static_cast<int16_t>(kNTFirstFormCode + found));
    // Entries to drop are collected first and removed after the walk, so the list does not change
    // while it is being walked.
    std::vector<MPersistentObject*> sameName;
    bool held = false;
    DevModeSettings::forEachChild(list, [&](MPersistentObject* child) {
        const auto* other = dynamic_cast<const GCustomMediaSize*>(child);
        held = held || other == size;
        if (other != nullptr && other != size && other->name() == size->name()) sameName.push_back(child);
        return true;
    });
    for (MPersistentObject* old : sameName)
        ntDiscard(list->remove(old));
    // A size already in the list is not inserted a second time.
    if (!held) list->insert(size);
    return 1;
}

int32_t GNTDriver::removeCustomSize(GCustomMediaSize* size, GAttributeComposite* list)
{
    if (size == nullptr || list == nullptr) return 0;
    RWWString name;
    if (NarrowToWide(size->name(), name) != 1) return 0;
    // The name is copied before the list is cleared, because the size may belong to that list and
    // go with it.
    std::u16string text = name.str();
    if (!DeleteFormW(printerHandle(), text.data())) return 0;
    // The whole list is rebuilt because deleting a form moves the later ones up and changes their
    // codes: when index 5 goes, the form at 6 changes from 0x4006 to 0x4005.
    list->clear();
    const Forms forms = formsList();
    for (uint32_t i = 0; i < forms.count; ++i)
        if (ntUserForm(forms[i])) list->insert(ntSizeOfForm(forms[i], i));
    return 1;
}

// Turns the code into a form, the form into a medium at the given resolution, and asks the base
// class about that medium's code. A code without a form goes to the base class as it is.
int32_t GNTDriver::isMediaCodeSupported(
    GAttributeComposite* settings, uint16_t code, int32_t orientation, uint16_t xResolution, uint16_t yResolution)
{
    uint16_t position = 0;
    if (unmapResourceID(code, &position) != 1) {
        return GDriver::isMediaCodeSupported(settings, code, orientation, xResolution, yResolution);
    }
    const Forms forms = formsList();
    // Needed because unmapResourceID answers codes from 0x4000 without looking at the list, so a
    // code kept from a deleted form can point past its end.
    if (position < 1 || position > forms.count) return 0;
    const std::unique_ptr<GMedia> media(mediaForForm(
        forms[position - 1u], static_cast<int16_t>(xResolution), static_cast<int16_t>(yResolution), orientation));
    if (!media) return 0;
    return GDriver::isMediaCodeSupported(
        settings, static_cast<uint16_t>(media->mediaCode()), orientation, xResolution, yResolution);
}
