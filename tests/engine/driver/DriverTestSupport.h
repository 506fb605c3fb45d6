#pragma once
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/device/GPrinter.h"
#include "engine/device/GTray.h"
#include "engine/driver/GUIDriver.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GResourceMapping.h"
#include "engine/foundation/GResourceMappingList.h"
#include "engine/foundation/GServerKey.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "engine/foundation/MPersistentComposite.h"

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace kv::test {

// What a probe instance saw, kept outside it so that tests can look after it
// is deleted.
struct DriverProbeLog {
    int deleted = 0;
    int invalidated = 0;
    int dropped = 0;
    std::u16string lastInvalidateKeyDriver;
    // Each deletion then also says so on the standard error stream.
    bool announce = false;
};

// A server key naming a driver, counting its own deletion.
class TestServerKey : public GServerKey {
public:
    explicit TestServerKey(std::u16string name, int* deleted = nullptr)
        : driverName(std::move(name)), m_deleted(deleted)
    { }
    ~TestServerKey() override
    {
        if (m_deleted) ++*m_deleted;
    }
    int sameDriver(const GServerKey& other) const override
    {
        const auto* that = dynamic_cast<const TestServerKey*>(&other);
        return that && that->driverName == driverName ? 1 : 0;
    }

    std::u16string driverName;

private:
    int* m_deleted;
};

// A printer-interface driver instance for tests: answers the host key of its
// names, makes settings with `makeSettings` and records its life in a log.
class ProbeDriver : public GUIDriver {
public:
    explicit ProbeDriver(const std::u16string& driverName, DriverProbeLog* log = nullptr) : m_log(log)
    {
        setPrinterName(RWWString(u"KV Test Printer"));
        setDriverName(RWWString(driverName));
    }
    ~ProbeDriver() override
    {
        if (m_log == nullptr) return;
        ++m_log->deleted;
        if (m_log->announce) std::fprintf(stderr, "probe deleted\n");
    }

    void refreshApplicationFlags() override { setApplicationFlags(0); }
    void updateMediaSettings() override { }
    GAttributeComposite* newSettings() override { return makeSettings ? makeSettings() : nullptr; }
    GServerKey* key() override { return new TestServerKey(driverName().str()); }
    GAttributeComposite* documentSettings() override { return nullptr; }
    void invalidate(const GServerKey* key) override
    {
        if (m_log) {
            ++m_log->invalidated;
            if (const auto* test = dynamic_cast<const TestServerKey*>(key))
                m_log->lastInvalidateKeyDriver = test->driverName;
        }
        GUIDriver::invalidate(key);
    }
    void dropJobResources() override
    {
        if (m_log) ++m_log->dropped;
    }
    int32_t freeMemory() override { return freesMemory; }

    std::function<GAttributeComposite*()> makeSettings;
    int32_t freesMemory = 0;

private:
    DriverProbeLog* m_log;
};

// A job-context instance for tests. The job context it answers is only an
// identity that the server hands back and compares; it is never used.
class ProbeContext : public ProbeDriver {
public:
    using ProbeDriver::ProbeDriver;
    GJobContext* jobContext() override { return reinterpret_cast<GJobContext*>(&m_identity); }
    GUIDriver* uiDriver() override { return nullptr; }

private:
    int m_identity = 0;
};

inline GValueAttribute* valueAttribute(int32_t key, int16_t value) { return new GValueAttribute(value, key); }

inline GAttributeComposite* compositeOf(int32_t key, std::initializer_list<MPersistentObject*> children)
{
    auto* composite = new GAttributeComposite(key);
    for (MPersistentObject* child : children)
        composite->insert(child);
    return composite;
}

// A 600 dpi portrait medium with the given paper size and printable area.
inline GMedia* testMedia(const char* name, int16_t code, GPoint paper, GPoint origin, GPoint printable)
{
    return new GMedia(name, paper, printable, origin, 0, code, 600, 600, eAttr_Media, 0, "", "");
}

inline GResourceMappingList* mappingsOf(int32_t key, std::initializer_list<std::pair<uint16_t, int16_t>> pairs)
{
    auto* list = new GResourceMappingList(key);
    for (const auto& [systemID, deviceID] : pairs)
        list->insert(new GResourceMapping(0, systemID, deviceID, 0));
    return list;
}

// A tray device of kind 0 whose one entry holds trays with the given codes.
inline GPaperHandlingDevice* inputDevice(
    const char* name, int32_t optional, int32_t installed, std::initializer_list<int16_t> trayCodes)
{
    auto* device = new GPaperHandlingDevice(name, GPaperHandlingDevice::eKind_Input, optional, installed, 0, 0, 0);
    auto* entry = new GAttributeComposite;
    for (int16_t code : trayCodes)
        entry->insert(new GTray("Tray", code, 0));
    (void)device->addEntry(1, entry);
    return device;
}

// The printer's configuration: media pools 189 (Letter with unequal
// margins, A4 and the two special custom-size media) and 195, the paper
// handling devices, two resolution modes, the listed paper sizes, value 339,
// string 401 and one stored quick set named "Draft".
inline GConfiguration* testConfiguration()
{
    auto* config = new GConfiguration;
    auto* pool = new GMediaPool(eAttr_MediaPool);
    pool->insert(testMedia("Letter", 1, {5100, 6600}, {100, 100}, {4850, 6400}));
    pool->insert(testMedia("A4", 9, {4960, 7016}, {120, 100}, {4720, 6800}));
    pool->insert(testMedia("Largest custom", GMedia::kLargestCustomSize, {10200, 16800}, {0, 0}, {10200, 16800}));
    pool->insert(testMedia("Smallest custom", GMedia::kSmallestCustomSize, {1800, 3000}, {0, 0}, {1800, 3000}));
    config->insert(pool);
    auto* alternate = new GMediaPool(eAttr_MediaPoolAlternate);
    alternate->insert(testMedia("Envelope", 20, {2475, 5700}, {60, 60}, {2355, 5580}));
    config->insert(alternate);
    config->insert(
        compositeOf(eAttr_PaperHandlingDevices, {inputDevice("Trays", 0, 1, {1, 2}), inputDevice("Lower", 1, 0, {5})}));
    config->insert(compositeOf(eAttr_ResolutionModes,
        {compositeOf(0, {valueAttribute(eAttr_XResolution, 600), valueAttribute(eAttr_YResolution, 600)}),
            compositeOf(0, {valueAttribute(eAttr_XResolution, 1200), valueAttribute(eAttr_YResolution, 600)})}));
    auto* sizes = new MAssociationList(eAttr_MediaSize);
    sizes->addAssociation(new MPersistentAssociation(new GValueAttribute(1, 0), new GValueAttribute(1, 0), 0));
    sizes->addAssociation(new MPersistentAssociation(new GValueAttribute(9, 0), new GValueAttribute(9, 0), 0));
    config->insert(sizes);
    config->insert(valueAttribute(eAttr_ConfigValue339, 7));
    config->insert(new GStringAttribute("Quillmark", eAttr_ConfigString401));
    config->insert(compositeOf(eAttr_NamedSettingsList,
        {compositeOf(0,
            {new GStringAttribute("Draft", eAttr_NamedSettingsName),
                compositeOf(eAttr_NamedSettingsValues, {valueAttribute(296, 3)})})}));
    return config;
}

// The device model (353) with its printer (76).
inline GAttributeComposite* testDeviceModel()
{
    auto* printer = new GPrinter("Quillmark", nullptr, nullptr, eAttr_Printer);
    printer->setConfiguration(testConfiguration());
    return compositeOf(eAttr_DeviceModel, {printer});
}

// Settings with the given media names (701) and extra entries.
inline GAttributeComposite* testSettings(
    std::initializer_list<const char*> mediaNames, std::initializer_list<MPersistentObject*> extra = {})
{
    auto* names = new GAttributeComposite(eAttr_MediaNames);
    int16_t n = 0;
    for (const char* name : mediaNames) {
        (void)name;
        names->insert(new GRangeAttribute(0, 100, 1, n++, eAttr_MediaNameEntry));
    }
    auto* settings = compositeOf(0, {names});
    for (MPersistentObject* child : extra)
        settings->insert(child);
    return settings;
}

// The stored objects of a driver: the device model, resource mappings
// (system 1 and 9 to paper codes 1 and 9), tray mappings (system 15, 16, 17
// to tray codes 1, 2, 5) and, unless left out, custom form mappings.
inline MPersistentComposite* testDriverData(bool withCustomForms = true)
{
    auto* root = new MPersistentComposite;
    root->insert(testDeviceModel());
    root->insert(mappingsOf(eAttr_ResourceMappings, {{1, 1}, {9, 9}}));
    root->insert(mappingsOf(eAttr_DriverStoredObject, {{15, 1}, {16, 2}, {17, 5}}));
    if (withCustomForms) root->insert(mappingsOf(eAttr_CustomFormMappings, {{300, 300}}));
    return root;
}

}  // namespace kv::test
