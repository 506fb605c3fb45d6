// The settings of the per-printer driver object: the defaults a new printer
// stores, the composites kept in printer data, the store that only changes
// the DEVMODE, the printer-data values mapped into settings, the
// per-application flags with the DEVMODE size they imply, and the resource
// library's place.
#include "driverui/DevModeLayout.h"
#include "driverui/DevModeSettings.h"
#include "driverui/GNTDevMode.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GInputStream.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "engine/graphics/GState.h"
#include "engine/host/ChunkedPrinterData.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/printerdata/PrinterData.h"
#include "platform/printerdata/PrinterDataStore.h"
#include "platform/registry/Registry.h"
#include "tests/driverui/DriverObjectHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kv::platform::utf16ToUtf8;
using kv::platform::utf8ToUtf16;

// Checks how settings move between the tree in memory, the DEVMODE image and the printer data in
// the spooler's store. SetUp acquires the driver object but loads no settings, so a test that
// needs a DEVMODE calls loadSettings first. Trees then go in through storeSettings and come back
// through currentSettings, readStoredObject or the engine host's own reader. The flag tests steer
// the object with an environment variable and registry values, and call refreshApplicationFlags to
// make a change take effect.
const char kFlagsSetting[] = "KV_HOST_APPFLAGS_DRIVERUI_TESTS";
const char16_t kSettingsKey[] = u"SOFTWARE\\Korvane\\KV QD Drivers";

// The driver object of "Quill One", acquired through a handle that may
// write the printer's data, for the life of a test.
class DriverSettingsTest : public kv::test::DriverObjectHarness {
protected:
    void SetUp() override
    {
        DriverObjectHarness::SetUp();
        if (HasFatalFailure()) return;
        m_printer = open(kPrinter, PRINTER_ALL_ACCESS);
        m_driver = acquire(m_printer, m_handle);
        ASSERT_NE(m_driver, nullptr);
    }
    void TearDown() override
    {
        // The variable belongs to the process and would carry over into the next test. The object
        // is released here, while its printer handle is open and before the base TearDown deletes
        // the server.
        unsetenv(kFlagsSetting);
        if (m_driver) (void)m_server->release(m_handle);
        ClosePrinter(m_printer);
        DriverObjectHarness::TearDown();
    }

    // The printer's stored value as the engine host reads it back.
    std::unique_ptr<MPersistentObject> storedByHost(const char16_t* name)
    {
        kv::platform::PrinterDataStore store(utf16ToUtf8(kPrinter));
        const kv::host::ChunkedPrinterData chunks(store);
        uint32_t total = 0;
        // The first call, without a buffer, asks for the length; the second fetches the bytes. A
        // missing value and a length of 0 both give null, so no object is read from an empty
        // buffer. The caller owns the object that comes back.
        if (chunks.get(name, nullptr, 0, total) != 1 || total == 0) return nullptr;
        std::vector<uint8_t> bytes(total);
        if (chunks.get(name, bytes.data(), total, total) != 1) return nullptr;
        GInputStream in(bytes.data(), total, 0);
        MPersistentObject* object = nullptr;
        *in.stream() >> object;
        return std::unique_ptr<MPersistentObject>(object);
    }

    // The raw bytes of the stored value's chunks, joined.
    std::vector<uint8_t> storedBytes(const char16_t* name)
    {
        // A missing value gives an empty vector, and two empty vectors are equal, so a caller
        // comparing two results must first check that one holds something.
        kv::platform::PrinterDataStore store(utf16ToUtf8(kPrinter));
        uint32_t total = 0;
        const kv::host::ChunkedPrinterData chunks(store);
        if (chunks.get(name, nullptr, 0, total) != 1) return {};
        std::vector<uint8_t> bytes(total);
        if (chunks.get(name, bytes.data(), total, total) != 1) return {};
        bytes.resize(total);
        return bytes;
    }

    HANDLE m_printer = nullptr;
    uint32_t m_handle = 0;
    GNTPrinterInterface* m_driver = nullptr;
};

// The size counts bytes, for a string with its terminator. A failing ASSERT returns from this
// helper alone and the calling test goes on.
void setRegistryValue(HKEY root, const char16_t* path, const char16_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

void setFlagSetting(HKEY root, std::optional<DWORD> value)
{
    // No value is a state of its own, distinct from 0: nothing is written, as if nobody had made a
    // choice.
    if (!value) return;
    setRegistryValue(root, kSettingsKey, u"EnableDevmodeAppflag", REG_DWORD, &*value, sizeof *value);
}

TEST_F(DriverSettingsTest, ANewPrinterStoresItsDefaultsAsChunkedPrinterData)
{
    ASSERT_EQ(m_driver->loadSettings(nullptr), 1);
    ASSERT_NE(m_driver->devMode(), nullptr);
    EXPECT_EQ(m_driver->devMode()->isAdopted(), 0);

    // Every chunk holds at most 248 bytes.
    kv::platform::PrinterDataStore store(utf16ToUtf8(kPrinter));
    std::vector<kv::platform::RegistryValue> values;
    ASSERT_EQ(store.enumerate(values), ERROR_SUCCESS);
    size_t chunks = 0;
    // Values with a colon in their name are the chunks. Three groups take at least one each, hence
    // the lower bound after the loop. A group of 600 bytes would need at least three, since two
    // hold no more than 496.
    for (const auto& value : values) {
        if (value.name.find(u':') == std::u16string::npos) continue;
        ++chunks;
        EXPECT_LE(value.data.size(), 248u) << utf16ToUtf8(value.name);
    }
    EXPECT_GE(chunks, 3u);

    for (const auto& [name, key] : {std::pair {u"365", eAttr_PrinterOptions},
             std::pair {u"366", eAttr_StoredDefinitions}, std::pair {u"368", eAttr_StoredSettings}}) {
        SCOPED_TRACE(utf16ToUtf8(name));
        // Each group is read twice, by the host's reader and by the driver object, and both must
        // give equivalent composites. Otherwise the two sides would work with different options.
        const std::unique_ptr<MPersistentObject> stored = storedByHost(name);
        ASSERT_NE(dynamic_cast<GAttributeComposite*>(stored.get()), nullptr);
        EXPECT_EQ(stored->key(), key);
        // They never travel in the DEVMODE.
        EXPECT_EQ(m_driver->devMode()->settings()->findByKey(key), nullptr);
        std::unique_ptr<GAttributeComposite> read(m_driver->readStoredObject(key));
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->isEquivalent(stored.get()));
    }

    // The current settings are the DEVMODE's tree with the stored groups.
    std::unique_ptr<GAttributeComposite> current(m_driver->currentSettings());
    ASSERT_NE(current, nullptr);
    for (const int32_t key : {eAttr_PrinterOptions, eAttr_StoredDefinitions, eAttr_StoredSettings})
        EXPECT_NE(current->findByKey(key), nullptr) << key;
}

// A printer whose groups were never stored (or lost) gets the default group
// in their place; the document settings the DEVMODE holds and the groups
// that are stored stay.
TEST_F(DriverSettingsTest, AGroupNeverStoredIsTheDefaultOneBesideTheDocumentSettings)
{
    ASSERT_EQ(m_driver->loadSettings(nullptr), 1);
    const std::unique_ptr<GAttributeComposite> defaults(m_driver->defaultSettings());
    ASSERT_NE(defaults, nullptr);
    const struct {
        const char* name;
        std::vector<int32_t> missing;
    } cases[] = {
        {"options", {eAttr_PrinterOptions}},
        {"definitions", {eAttr_StoredDefinitions}},
        {"stored settings", {eAttr_StoredSettings}},
        {"all three", {eAttr_PrinterOptions, eAttr_StoredDefinitions, eAttr_StoredSettings}},
    };
    // Each pass stores all three groups again before deleting its own, so a deletion doesn't reach
    // the next pass. In the first one the options must equal the default group, while the
    // definitions and stored settings must equal those in the tree.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides bound at the long edge, seven copies, a duplex unit.
        std::unique_ptr<GAttributeComposite> tree(
            static_cast<GAttributeComposite*>(m_driver->devMode()->settings()->deepCopy()));
        for (const auto& [key, value] : {std::pair {eAttr_Copies, 7}, std::pair {eAttr_Duplex, 2}})
            if (!DevModeSettings::setValue(tree.get(), key, static_cast<int16_t>(value)))
                tree->insert(new GValueAttribute(static_cast<int16_t>(value), key));
        auto* options = new GState(eAttr_PrinterOptions);
        options->insert(new GValueAttribute(1, eAttr_DuplexUnitInstalled));
        tree->insert(options);
        ASSERT_EQ(m_driver->storeSettings(tree.get(), 1), 1);

        HANDLE writer = open(kPrinter, PRINTER_ALL_ACCESS);
        // A group's value is named by its key in decimal, "365" for the printer options. Removing
        // the value of that name is enough for the group to count as missing.
        for (const int32_t key : c.missing)
            ASSERT_EQ(DeletePrinterDataW(writer, utf8ToUtf16(std::to_string(key)).c_str()),
                static_cast<DWORD>(ERROR_SUCCESS));
        ClosePrinter(writer);

        const std::unique_ptr<GAttributeComposite> current(m_driver->currentSettings());
        ASSERT_NE(current, nullptr);
        int16_t copies = 0, duplex = 0;
        EXPECT_TRUE(DevModeSettings::value(current.get(), eAttr_Copies, copies));
        EXPECT_EQ(copies, 7);
        EXPECT_TRUE(DevModeSettings::value(current.get(), eAttr_Duplex, duplex));
        EXPECT_EQ(duplex, 2);
        for (const int32_t key : {eAttr_PrinterOptions, eAttr_StoredDefinitions, eAttr_StoredSettings}) {
            SCOPED_TRACE(key);
            const bool missing = std::find(c.missing.begin(), c.missing.end(), key) != c.missing.end();
            const MPersistentObject* group = current->findByKey(key);
            ASSERT_NE(group, nullptr);
            EXPECT_TRUE(group->isEquivalent(missing ? defaults->findByKey(key) : tree->findByKey(key)));
        }
    }
}

// With flag 0, storeSettings updates the DEVMODE and leaves printer data alone. The sheet state
// and the printer options stay out of the DEVMODE. The custom sizes in the caller's own tree are
// emptied, so a caller who still needs them must keep a copy.
TEST_F(DriverSettingsTest, AStoreWithoutTheStoreFlagChangesTheDevModeOnly)
{
    ASSERT_EQ(m_driver->loadSettings(nullptr), 1);
    const std::vector<uint8_t> before = storedBytes(u"365");
    ASSERT_FALSE(before.empty());

    std::unique_ptr<GAttributeComposite> tree(
        static_cast<GAttributeComposite*>(m_driver->devMode()->settings()->deepCopy()));
    auto* options = new GState(eAttr_PrinterOptions);
    options->insert(new GValueAttribute(1, eAttr_DuplexUnitInstalled));
    tree->insert(options);
    tree->insert(new GAttributeComposite(eAttr_SheetState));
    auto* sizes = new GAttributeComposite(eAttr_CustomMediaSizes);
    sizes->insert(new GValueAttribute(3, eAttr_PrintQualityPresets));
    tree->insert(sizes);
    if (!DevModeSettings::setValue(tree.get(), eAttr_Copies, 7)) tree->insert(new GValueAttribute(7, eAttr_Copies));

    // The call also adds to the tree. It began as a copy of the DEVMODE's tree, which has no
    // stored definitions or stored settings, yet both are found in it afterwards.
    ASSERT_EQ(m_driver->storeSettings(tree.get(), 0), 1);
    EXPECT_EQ(storedBytes(u"365"), before) << "the stored group keeps its value";
    // The image holds the number in two bytes, low byte first, so seven copies are 07 00.
    EXPECT_EQ(kv::platform::LoadLittleEndian16(m_driver->devMode()->image() + DevModeLayout::kCopies), 7);
    EXPECT_EQ(m_driver->devMode()->settings()->findByKey(eAttr_SheetState), nullptr);
    EXPECT_EQ(m_driver->devMode()->settings()->findByKey(eAttr_PrinterOptions), nullptr);

    // The tree keeps what it held, the custom sizes aside.
    for (const int32_t key : {eAttr_SheetState, eAttr_PrinterOptions, eAttr_StoredDefinitions, eAttr_StoredSettings})
        EXPECT_NE(tree->findByKey(key), nullptr) << key;
    const auto* keptOptions = dynamic_cast<GAttributeComposite*>(tree->findByKey(eAttr_PrinterOptions));
    ASSERT_NE(keptOptions, nullptr);
    EXPECT_NE(keptOptions->findByKey(eAttr_DuplexUnitInstalled), nullptr);
    const auto* keptSizes = dynamic_cast<GAttributeComposite*>(tree->findByKey(eAttr_CustomMediaSizes));
    ASSERT_NE(keptSizes, nullptr);
    EXPECT_EQ(keptSizes->entries(), 0u);

    // With the flag the groups are written as well.
    ASSERT_EQ(m_driver->storeSettings(tree.get(), 1), 1);
    std::unique_ptr<GAttributeComposite> stored(m_driver->readStoredObject(eAttr_PrinterOptions));
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored->findByKey(eAttr_DuplexUnitInstalled), nullptr);
}

TEST_F(DriverSettingsTest, AStoredObjectIsAnAttributeCompositeOrNothing)
{
    // This test doesn't call loadSettings, so nothing is stored yet. The unique_ptr frees the
    // object should one come back after all.
    EXPECT_EQ(std::unique_ptr<GAttributeComposite>(m_driver->readStoredObject(eAttr_PrinterOptions)), nullptr)
        << "missing";
    const GValueAttribute value(3, eAttr_PrinterOptions);
    // Written under the name that readStoredObject looks for, so the object is found. It is turned
    // down for its class, and the caller gets null just as for a missing one.
    ASSERT_EQ(m_factory->storeObject(m_driver, RWWString(u"365"), &value), 1);
    EXPECT_EQ(std::unique_ptr<GAttributeComposite>(m_driver->readStoredObject(eAttr_PrinterOptions)), nullptr)
        << "another class";
    const GState state(eAttr_PrinterOptions);
    // The name comes from the object's own key, so this replaces the value attribute stored above.
    // The class is kept as well: a GState comes back as a GState.
    ASSERT_EQ(m_driver->writeStoredObject(&state), 1);
    std::unique_ptr<GAttributeComposite> read(m_driver->readStoredObject(eAttr_PrinterOptions));
    ASSERT_NE(read, nullptr);
    EXPECT_NE(dynamic_cast<GState*>(read.get()), nullptr) << "a kind of attribute composite";
}

TEST_F(DriverSettingsTest, MappedPrinterDataValuesSetTheInstalledOptions)
{
    // The configuration maps three options to printer-data values.
    auto* map = new MAssociationList(eAttr_PrinterValueMap);
    // An association pairs an option's key, carried as the number in a GValueAttribute, with the
    // name of a printer-data value. The fourth name gets no data below, so its option must keep
    // the 5 it starts with.
    const struct {
        int32_t key;
        const char* value;
    } associations[] = {{eAttr_InstalledMemory, "MemoryValue"}, {eAttr_InputDeviceName, "InputValue"},
        {eAttr_DuplexUnitInstalled, "DuplexValue"}, {eAttr_CollationAvailable, "UnsetValue"}};
    for (const auto& a : associations)
        map->addAssociation(new MPersistentAssociation(
            new GValueAttribute(static_cast<int16_t>(a.key), 0), new GStringAttribute(a.value, 0), 0));
    ASSERT_NE(m_driver->configuration(), nullptr);
    m_driver->configuration()->insert(map);

    ASSERT_EQ(m_factory->setDWordData(m_driver, RWWString(u"MemoryValue"), 1600), 1);
    ASSERT_EQ(m_factory->setStringData(m_driver, RWWString(u"InputValue"), RWWString(u"Tray 3")), 1);
    // Outside the range: kept out.
    ASSERT_EQ(m_factory->setDWordData(m_driver, RWWString(u"DuplexValue"), 9), 1);

    GAttributeComposite settings;
    auto* options = new GState(eAttr_PrinterOptions);
    // The first two numbers are the range and the fourth is the current value. 1600 lies within
    // 100 to 3200 and replaces 800. The 9 stored for the duplex unit lies outside 0 to 1, so that
    // option stays at 0.
    options->insert(new GRangeAttribute(100, 3200, 100, 800, eAttr_InstalledMemory));
    options->insert(new GStringAttribute("Standard Trays", eAttr_InputDeviceName));
    options->insert(new GRangeAttribute(0, 1, 1, 0, eAttr_DuplexUnitInstalled));
    options->insert(new GValueAttribute(5, eAttr_CollationAvailable));
    settings.insert(options);
    m_driver->readPrinterValues(&settings);

    EXPECT_EQ(dynamic_cast<GRangeAttribute*>(options->findByKey(eAttr_InstalledMemory))->value(), 1600);
    EXPECT_EQ(std::string(dynamic_cast<GStringAttribute*>(options->findByKey(eAttr_InputDeviceName))->value().data()),
        "Tray 3");
    EXPECT_EQ(dynamic_cast<GRangeAttribute*>(options->findByKey(eAttr_DuplexUnitInstalled))->value(), 0);
    EXPECT_EQ(dynamic_cast<GValueAttribute*>(options->findByKey(eAttr_CollationAvailable))->value(), 5);
}

// The user's value decides if there is one, otherwise the machine's. A 0 takes out the bits 0x100
// and 0x40000; a 1, or no value at all, leaves them. So 0x40180 with a user's 0 loses 0x40100 and
// becomes 0x80.
TEST_F(DriverSettingsTest, TheUsersThenTheMachinesSettingDecidesWhetherFlagsMayCutDevModes)
{
    const struct {
        const char* what;
        const char* flags;
        std::optional<DWORD> user;
        std::optional<DWORD> machine;
        uint32_t expected;
    } cases[] = {
        {"no flags", nullptr, std::nullopt, std::nullopt, 0},
        {"set nowhere: the bits stay", "0x100", std::nullopt, std::nullopt, 0x100},
        {"off for the user, on for the machine", "0x100", 0, 1, 0},
        {"on for the user, off for the machine", "0x40000", 1, 0, 0x40000},
        {"off for the machine only", "0x100", std::nullopt, 0, 0},
        {"other bits stay", "0x40180", 0, std::nullopt, 0x80},
        {"not a number", "lots", std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A row without a value writes nothing, so what the row before wrote must go first. The
        // result is ignored because the key may not exist yet.
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            RegDeleteKeyW(root, kSettingsKey);
        setFlagSetting(HKEY_CURRENT_USER, c.user);
        setFlagSetting(HKEY_LOCAL_MACHINE, c.machine);
        if (c.flags)
            setenv(kFlagsSetting, c.flags, 1);
        else
            unsetenv(kFlagsSetting);
        m_driver->refreshApplicationFlags();
        EXPECT_EQ(m_driver->applicationFlags(), c.expected);
    }

    // A value of another type counts as not read.
    RegDeleteKeyW(HKEY_CURRENT_USER, kSettingsKey);
    // The 4 bytes are the digit and its terminator. Taken as a number, the text would mean off and
    // cut the flags to 0; the 0x100 expected below shows that it isn't.
    setRegistryValue(HKEY_CURRENT_USER, kSettingsKey, u"EnableDevmodeAppflag", REG_SZ, u"0", 4);
    setFlagSetting(HKEY_LOCAL_MACHINE, 1);
    setenv(kFlagsSetting, "0x100", 1);
    m_driver->refreshApplicationFlags();
    EXPECT_EQ(m_driver->applicationFlags(), 0x100u);

    // Without the library's folder there is no flags library: no flags.
    m_factory->setValue(0);
    m_driver->refreshApplicationFlags();
    EXPECT_EQ(m_driver->applicationFlags(), 0u);
}

TEST_F(DriverSettingsTest, FlaggedApplicationsGetAndKeepPublicDevModes)
{
    // Filled with 0x5A so that a changed byte shows. The two lengths stored next must add up to
    // the whole image: 220 public bytes and 952 of the driver's make 1172.
    std::vector<uint8_t> image(DevModeLayout::kTotalSize, 0x5A);
    kv::platform::StoreLittleEndian16(image.data() + DevModeLayout::kSize, 220);
    kv::platform::StoreLittleEndian16(image.data() + DevModeLayout::kDriverExtraAt, 952);
    setRegistryValue(HKEY_CURRENT_USER, u"Printers\\DevModes2", kPrinter, REG_BINARY, image.data(),
        static_cast<DWORD>(image.size()));
    const auto userDevMode = [] {
        HKEY key = nullptr;
        std::vector<uint8_t> bytes(2000);
        // size goes in as the room available and comes out as the bytes stored. The resize below
        // makes the length part of each comparison, so a cut DEVMODE can't pass for a whole one.
        DWORD type = 0, size = static_cast<DWORD>(bytes.size());
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Printers\\DevModes2", 0, KEY_READ, &key), ERROR_SUCCESS);
        EXPECT_EQ(RegQueryValueExW(key, kPrinter, nullptr, &type, bytes.data(), &size), ERROR_SUCCESS);
        RegCloseKey(key);
        bytes.resize(size);
        return bytes;
    };

    // Applications that are not flagged keep it whole.
    EXPECT_EQ(m_driver->devModeSize(1), 1172);
    EXPECT_EQ(userDevMode(), image);

    setenv(kFlagsSetting, "0x100", 1);
    m_driver->refreshApplicationFlags();
    // The argument decides whether the user's stored DEVMODE is touched. With 0 the object reports
    // the size and leaves it as it is; with 1 it also cuts a flagged application's to the first
    // 220 bytes.
    EXPECT_EQ(m_driver->devModeSize(0), 220);
    EXPECT_EQ(userDevMode(), image) << "only asked for the size";
    EXPECT_EQ(m_driver->devModeSize(1), 220);
    std::vector<uint8_t> expected(image.begin(), image.begin() + 220);
    // The cut DEVMODE must say that no driver bytes follow, or a reader would look for 952 bytes
    // that are gone.
    kv::platform::StoreLittleEndian16(expected.data() + DevModeLayout::kDriverExtraAt, 0);
    EXPECT_EQ(userDevMode(), expected);
}

TEST_F(DriverSettingsTest, TheResourceLibraryLiesInTheLibrarysFolder)
{
    // canonical resolves symbolic links in the expected folder, so that it can equal the path
    // derived from the loaded module.
    EXPECT_EQ(
        fs::path(utf16ToUtf8(m_driver->resourceLibraryPath().str())), fs::canonical(m_driverDirectory) / "KVQMRES.DLL");
    // With no module set there is no folder to derive, and the bare file name comes back.
    m_factory->setValue(0);
    EXPECT_EQ(m_driver->resourceLibraryPath().str(), u"KVQMRES.DLL");
}

}  // namespace
