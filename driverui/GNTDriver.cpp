#include "driverui/GNTDriver.h"

#include "driverui/DevModeLayout.h"
#include "driverui/GNTDevMode.h"
#include "driverui/SpoolerQueries.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GPrinter.h"
#include "engine/foundation/ApplicationFlags.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "engine/foundation/StringConversion.h"
#include "engine/foundation/osfactry.h"
#include "engine/graphics/GState.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/modules/Modules.h"
#include "platform/registry/Registry.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <string>

namespace {

constexpr int32_t kNTDriverNoValue = -1;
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
    const DWORD length = GetModuleFileNameW(
        reinterpret_cast<HMODULE>(static_cast<uintptr_t>(static_cast<uint32_t>(value))), path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::u16string(path, length);
}

// The file named `name` in the folder of `file`.
std::u16string ntBeside(const std::u16string& file, const std::u16string& name)
{
    const char16_t separator = GOSFactory::instance() ? GOSFactory::instance()->pathSeparator() : u'/';
    const size_t cut = file.find_last_of(separator);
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
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return false;
    value = kv::platform::LoadLittleEndian32(data);
    return true;
}

// Whether applications may be given DEVMODEs of the public part only: the
// user's setting, else the machine's, else on.
bool ntPublicOnlyAllowed()
{
    DWORD value = 0;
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
    std::vector<BYTE> image(DevModeLayout::kTotalSize);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(image.size());
    if (RegQueryValueExW(key, printerName.data(), nullptr, &type, image.data(), &size) == ERROR_SUCCESS &&
        type == REG_BINARY && size > DevModeLayout::kPublicSize) {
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

RWWString ntDecimal(int32_t key) { return RWWString(kv::platform::utf8ToUtf16(std::to_string(key))); }

}  // namespace

GNTDriver::GNTDriver() = default;

GNTDriver::~GNTDriver() = default;

int GNTDriver::loadSettings(const DEVMODEW* devmode)
{
    m_devMode.reset();
    m_devMode = std::make_unique<GNTDevMode>(*this, printerHandle());
    if (m_devMode->isAdopted() == 0) {
        std::unique_ptr<GAttributeComposite> defaults(defaultSettings());
        if (defaults) (void)storeSettings(defaults.get(), 1);
    } else {
        if (std::unique_ptr<GAttributeComposite> options(readStoredObject(eAttr_PrinterOptions)); options)
            reconcileSettings(options.get());
        m_devMode->adjustCollate(m_devMode->image());
    }
    if (devmode == nullptr) return 1;
    const int merged = m_devMode->mergeFrom(devmode);
    return merged != 0 ? merged : 1;
}

int GNTDriver::loadSettingsFrom(HANDLE printerHandle)
{
    m_devMode.reset();
    m_devMode = std::make_unique<GNTDevMode>(*this, printerHandle);
    if (m_devMode->isAdopted() != 0) return 1;
    std::unique_ptr<GAttributeComposite> defaults(defaultSettings());
    return defaults && storeSettings(defaults.get(), 0) == 1 ? 1 : 0;
}

int GNTDriver::storeSettings(GAttributeComposite* settings, int storeToPrinter)
{
    if (settings == nullptr || m_devMode == nullptr) return 0;
    if (auto* sizes = dynamic_cast<GAttributeComposite*>(settings->findByKey(eAttr_CustomMediaSizes))) sizes->clear();
    reconcileSettings(settings);

    MPersistentObject* sheetState = settings->removeByKey(eAttr_SheetState);
    std::unique_ptr<MPersistentObject> stored[3];
    const int32_t storedKeys[3] = {eAttr_StoredSettings, eAttr_StoredDefinitions, eAttr_PrinterOptions};
    for (int i = 0; i < 3; ++i) {
        stored[i].reset(settings->removeByKey(storedKeys[i]));
        if (dynamic_cast<GAttributeComposite*>(stored[i].get()) == nullptr) {
            ntDiscard(stored[i].release());
            stored[i] = std::make_unique<GState>(storedKeys[i]);
        }
    }
    bool written = true;
    if (storeToPrinter == 1)
        for (const auto& object : stored)
            written = writeStoredObject(static_cast<const GAttributeComposite*>(object.get())) == 1 && written;

    settings->clearSerialNumbers();
    const int taken = m_devMode->writeSettings(settings);

    if (sheetState) settings->insert(sheetState);
    for (auto& object : stored)
        settings->insert(object.release());
    return taken == 1 && written ? 1 : 0;
}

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

void GNTDriver::readPrinterValues(GAttributeComposite* settings)
{
    GOSFactory* factory = GOSFactory::instance();
    MPersistentObject* options = settings ? settings->findByKey(eAttr_PrinterOptions) : nullptr;
    GConfiguration* config = configuration();
    const auto* map =
        config ? dynamic_cast<const MAssociationList*>(config->findByKey(eAttr_PrinterValueMap)) : nullptr;
    if (factory == nullptr || options == nullptr || map == nullptr) return;
    std::unique_ptr<MIterator> it(map->newIterator());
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
            if (stored != kNTDriverNoValue) value->setValue(static_cast<int16_t>(stored));
        } else if (auto* text = dynamic_cast<GStringAttribute*>(setting)) {
            RWWString stored;
            factory->stringData(stored, this, name, RWWString(kNTDriverNoText));
            RWCString narrow;
            if (stored.str() != kNTDriverNoText && WideToNarrow(stored, narrow) == 1) text->setValue(narrow);
        } else if (auto* range = dynamic_cast<GRangeAttribute*>(setting)) {
            const auto stored = static_cast<int32_t>(factory->dWordData(this, name, kNTDriverNoValue));
            if (stored != kNTDriverNoValue && range->contains(static_cast<int16_t>(stored)))
                range->setValue(static_cast<int16_t>(stored));
        }
    }
}

GAttributeComposite* GNTDriver::defaultSettings()
{
    GPrinter* device = printer();
    GConfiguration* config = configuration();
    const auto* configured =
        config ? dynamic_cast<const GAttributeComposite*>(config->findByKey(eAttr_DefaultSettings)) : nullptr;
    std::unique_ptr<GAttributeComposite> result(
        configured ? static_cast<GAttributeComposite*>(configured->deepCopy()) : new GAttributeComposite);
    result->setKey(eAttr_NamedSettingsValues);

    GState* state = device ? device->defaultState() : nullptr;
    if (const MPersistentObject* document = state ? state->findByKey(eAttr_DocumentState) : nullptr) {
        std::unique_ptr<MPersistentObject> copy(document->deepCopy());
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
    readPrinterValues(result.get());
    return result.release();
}

GAttributeComposite* GNTDriver::currentSettings()
{
    std::unique_ptr<GAttributeComposite> options(readStoredObject(eAttr_PrinterOptions));
    if (options) reconcileSettings(options.get());
    const GAttributeComposite* held = m_devMode ? m_devMode->settings() : nullptr;
    if (held == nullptr) return defaultSettings();
    std::unique_ptr<GAttributeComposite> current(static_cast<GAttributeComposite*>(held->deepCopy()));
    std::unique_ptr<GAttributeComposite> group366(readStoredObject(eAttr_StoredDefinitions));
    std::unique_ptr<GAttributeComposite> group368(readStoredObject(eAttr_StoredSettings));
    if (!options || !group366 || !group368) return defaultSettings();
    ntPutChild(*current, options.release());
    ntPutChild(*current, group366.release());
    ntPutChild(*current, group368.release());
    return current.release();
}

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
    return library.empty() ? *name : RWWString(ntBeside(library, name->str()));
}

int GNTDriver::isServerConnection()
{
    const auto info = SpoolerQueries::printerInfo(printerHandle());
    return info && info->pServerName && info->pServerName[0] != u'\0' ? 1 : 0;
}

void GNTDriver::dropDevMode() { m_devMode.reset(); }

void GNTDriver::refreshApplicationFlags()
{
    setApplicationFlags(0);
    const std::u16string library = ntLibraryFile();
    if (library.empty()) return;
    const std::u16string path = ntBeside(library, kNTDriverAppFlagsLibrary);
    HMODULE flagsLibrary = LoadLibraryW(path.c_str());
    if (flagsLibrary == nullptr) return;
    if (auto getAppFlags = reinterpret_cast<GetAppFlagsProc>(GetProcAddress(flagsLibrary, "GetAppFlags"))) {
        uint32_t flags = getAppFlags();
        if ((flags & ApplicationFlag::kPublicPartOnly) != 0 && !ntPublicOnlyAllowed())
            flags &= ~ApplicationFlag::kPublicPartOnly;
        setApplicationFlags(flags);
    }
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
    if (bytes < info.bytes() || bytes + DevModeLayout::kFields > end) return {};
    const size_t claimed = size_t {kv::platform::LoadLittleEndian16(bytes + DevModeLayout::kSize)} +
        kv::platform::LoadLittleEndian16(bytes + DevModeLayout::kDriverExtraAt);
    return std::vector<uint8_t>(bytes, bytes + std::min<size_t>(claimed, static_cast<size_t>(end - bytes)));
}

uint32_t GNTDriver::formCount() { return 0; }

RWWString GNTDriver::formName(uint32_t) { return RWWString(); }

int GNTDriver::isFormOffered(uint32_t, int16_t, int16_t, int16_t, int) { return 0; }
