/*
 * Builds the shipped model descriptions, stores them as bytes and reads them back, then checks
 * that the restored tree holds what the driver and its settings pages look up. The path is
 * descriptionPath, builtBytes, restore, and then childOf or findByKey down the tree. Two tests
 * also read the data files in the build directory, which therefore have to be made before the
 * tests run. Expected values are written out here, so a changed description needs its rows changed
 * as well.
 */
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GColorSmartAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GBin.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/device/GPeripheral.h"
#include "engine/device/GTray.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GResourceMapping.h"
#include "engine/foundation/GResourceMappingList.h"
#include "engine/foundation/GSelectionString.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "engine/foundation/MPersistentComposite.h"
#include "platform/rw/RWbistream.h"
#include "tools/kvmodel/ModelBuilder.h"
#include "tools/kvmodel/ModelParser.h"
#include "tools/kvobj/KvobjCommand.h"

#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The descriptions the build turns into data files.
const char* const kModels[] = {"quillmark-q30-q80", "quillmark-q80-colour"};

// The macro is joined to "/" as adjacent literals, so the build has to define it as a quoted
// string; the same goes for KV_MODEL_BUILD_DIR below.
std::string descriptionPath(const std::string& model)
{
    return std::string(KV_MODEL_SOURCE_DIR "/") + model + ".kvmodel";
}
std::string dataPath(const std::string& model) { return std::string(KV_MODEL_BUILD_DIR "/") + model + ".kvm"; }

// Goes through parser, builder and storing in memory and writes no file, so a model needs a
// description but no data file to be used here. The path is also handed to the parser, which names
// it in its errors.
std::string builtBytes(const std::string& model)
{
    const std::string path = descriptionPath(model);
    const auto root = kvmodel::buildModel(kvmodel::parseModel(kv::test::fileBytes(path), path));
    return kvmodel::storedBytes(*root);
}

// What the driver server does with the file: one object from a binary stream.
std::unique_ptr<MPersistentObject> restore(const std::string& bytes)
{
    std::istringstream in(bytes);
    RWbistream stream(in);
    // Stays null if the stream yields no object. The EXPECT below does not stop the test, so
    // callers check the result before they use it.
    MPersistentObject* object = nullptr;
    stream >> object;
    EXPECT_TRUE(stream.good());
    // Reading creates the object, and the caller becomes its owner.
    return std::unique_ptr<MPersistentObject>(object);
}

// Gives null for a null parent, an absent key or a child of another class, so lookups can be
// chained and checked once at the end. The child still belongs to its parent and must not be
// deleted.
template <class T>
T* childOf(const MPersistentObject* parent, int32_t key)
{
    return parent == nullptr ? nullptr : dynamic_cast<T*>(parent->findByKey(key));
}

// Collects names in list order and passes over items that are not paper-handling devices. The list
// must not be null.
std::vector<std::string> deviceNames(const MPersistentObject* list)
{
    std::vector<std::string> names;
    std::unique_ptr<MIterator> each(list->newIterator());
    // The iterator starts in front of the first item, so it is advanced before key() is read; an
    // empty list ends the loop at once.
    while (++*each) {
        if (const auto* device = dynamic_cast<const GPaperHandlingDevice*>(each->key()))
            names.push_back(std::string(device->name().data()));
    }
    return names;
}

// Walks one model from the root down: the root's children, the printer and its links, the media,
// the paper devices, the paper names and the mapping lists.
TEST(ModelDataFileTest, TheRestoredFileHoldsEveryPartOfTheModel)
{
    const auto root = restore(builtBytes("quillmark-q30-q80"));
    ASSERT_NE(root, nullptr);

    // The children the driver server hands to the instance, by key.
    std::unique_ptr<MPersistentObject> deviceModel(root->removeByKey(eAttr_DeviceModel));
    std::unique_ptr<MPersistentObject> resources(root->removeByKey(eAttr_ResourceMappings));
    std::unique_ptr<MPersistentObject> trays(root->removeByKey(eAttr_DriverStoredObject));
    std::unique_ptr<MPersistentObject> customForms(root->removeByKey(eAttr_CustomFormMappings));
    ASSERT_NE(deviceModel, nullptr);
    EXPECT_EQ(deviceModel->isA(), ClassID::GPeripheralComposite);
    // After four removals nothing may be left, which shows that the root held no further children.
    EXPECT_EQ(root->entries(), 0u);

    auto* printer = childOf<GPeripheral>(deviceModel.get(), eAttr_Printer);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->isA(), ClassID::GPrinter);
    EXPECT_EQ(std::string(printer->name().data()), "KV Quillmark Q30/Q80");
    auto* pjl = childOf<GPeripheral>(printer, eAttr_PjlChain);
    ASSERT_NE(pjl, nullptr);
    EXPECT_EQ(pjl->isA(), ClassID::GPJL);
    auto* generator = childOf<GPeripheral>(printer, eAttr_GeneratorChain);
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->isA(), ClassID::GOcelune);
    EXPECT_TRUE(generator->isKindOf(ClassID::GPdlGenerator));
    // Searching by the base class must lead to the very object found by key, as the addresses are
    // compared.
    EXPECT_EQ(printer->findKindOf(ClassID::GPdlGenerator), generator);
    EXPECT_EQ(std::string(generator->name().data()), "PCLXL");

    // The printer's configuration joins its own with its links' ones.
    const GConfiguration* configuration = printer->configuration();
    ASSERT_NE(configuration, nullptr);
    const auto* pool = childOf<GMediaPool>(configuration, eAttr_MediaPool);
    ASSERT_NE(pool, nullptr);
    // 12 forms at 2 resolutions in 3 rotations make 72 media. The rotations looked up below are 0,
    // 90 and 270, and the resolutions 300 and 600.
    EXPECT_EQ(pool->entries(), 12u * 2 * 3);  // forms, resolutions, rotations
    // The printable size is the paper size less the margin on both sides: form 1 at 600 has 5100 -
    // 2 * 100 = 4900 by 6600 - 2 * 100 = 6400. Rotations 90 and 270 swap width and height. At 300
    // the values of form 23 are half of those at 600: 2480 by 3508 with margins of 50, leaving
    // 2380 by 3408.
    const struct {
        int16_t code;
        int32_t rotation;
        uint16_t resolution;
        int16_t width, height, left, top, printableWidth, printableHeight;
    } media[] = {
        {1, 0, 600, 5100, 6600, 100, 100, 4900, 6400},
        {1, 90, 600, 6600, 5100, 100, 100, 6400, 4900},
        {1, 270, 600, 6600, 5100, 100, 100, 6400, 4900},
        {23, 0, 600, 4960, 7016, 100, 100, 4760, 6816},
        {23, 0, 300, 2480, 3508, 50, 50, 2380, 3408},
        {17385, 0, 600, 1800, 3000, 100, 100, 1600, 2800},
    };
    for (const auto& m : media) {
        SCOPED_TRACE(m.code);
        const GMedia* found = pool->findMedia(m.code, m.rotation, m.resolution);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->paperSize(), GPoint(m.width, m.height));
        EXPECT_EQ(found->printableOrigin(), GPoint(m.left, m.top));
        EXPECT_EQ(found->printableSize(), GPoint(m.printableWidth, m.printableHeight));
        EXPECT_EQ(found->key(), eAttr_Media);
    }
    // A resolution the model does not list gives null, not the nearest medium.
    EXPECT_EQ(pool->findMedia(1, 0, 1200), nullptr);

    const auto* modes = configuration->findByKey(eAttr_ResolutionModes);
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->entries(), 2u);
    const auto* model = configuration->findByKey(eAttr_ModelInfo);
    ASSERT_NE(childOf<GValueAttribute>(model, eAttr_DuplexUnit), nullptr);
    EXPECT_NE(configuration->findByKey(eAttr_ConfigString401), nullptr);
    EXPECT_NE(configuration->findByKey(eAttr_Capabilities), nullptr);

    // One list of paper-handling devices, the model information's, shared by
    // the PJL writer.
    const auto* devices = childOf<MPersistentObject>(model, eAttr_PaperHandlingDevices);
    ASSERT_NE(devices, nullptr);
    // Compares addresses, here and for the PJL writer below: an equal copy of the list would fail.
    // With one shared object, a change made through one path is seen through the others.
    EXPECT_EQ(configuration->findByKey(eAttr_PaperHandlingDevices), devices);
    EXPECT_EQ(pjl->configuration()->findByKey(eAttr_PaperHandlingDevices), devices);
    EXPECT_EQ(deviceNames(devices),
        (std::vector<std::string> {"Standard Trays", "Tray 3", "Top Output Bin", "Rear Output Bin"}));
    std::vector<int> trayCodes, binNumbers;
    std::unique_ptr<MIterator> each(devices->newIterator());
    while (++*each) {
        auto* device = dynamic_cast<GPaperHandlingDevice*>(each->key());
        ASSERT_NE(device, nullptr);
        // A device counts as installed exactly when it is not optional. Both sides are reduced to
        // true or false first, so differing nonzero values do not matter.
        EXPECT_EQ(device->isInstalled() != 0, device->isOptional() == 0) << device->name().data();
        std::unique_ptr<MIterator> entries(device->newIterator());
        // The trays and bins are the entries of each device, one level below the list, and need an
        // iterator of their own.
        while (++*entries) {
            if (const auto* tray = dynamic_cast<const GTray*>(entries->key())) trayCodes.push_back(tray->trayCode());
            if (const auto* bin = dynamic_cast<const GBin*>(entries->key())) binNumbers.push_back(bin->binNumber());
        }
    }
    // Codes in device order and then entry order, not sorted; reordering the description changes
    // this list.
    EXPECT_EQ(trayCodes, (std::vector<int> {7, 1, 4, 2, 3}));
    EXPECT_EQ(binNumbers, (std::vector<int> {1, 2}));

    // Paper names for the job header and the generator.
    const auto* names = childOf<MAssociationList>(pjl->configuration(), eAttr_MediaSize);
    ASSERT_NE(names, nullptr);
    // A local object serves as the search key, so the list has to match it by value and not by
    // address.
    const GValueAttribute a4(23, 0);
    const auto* name = dynamic_cast<const GSelectionString*>(names->valueFor(&a4));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name->string().data()), "A4");
    EXPECT_NE(childOf<MAssociationList>(generator->configuration(), eAttr_MediaSize), nullptr);
    EXPECT_NE(childOf<MAssociationList>(generator->configuration(), eAttr_TraySourceCode), nullptr);

    // The mapping lists.
    auto* resourceList = dynamic_cast<GResourceMappingList*>(resources.get());
    ASSERT_NE(resourceList, nullptr);
    ASSERT_NE(resourceList->findBySystemID(9), nullptr);
    // System id 9 leads to device id 23, the code under which the media and the name "A4" were
    // found above. For system id 1 both ids are 1.
    EXPECT_EQ(resourceList->findBySystemID(9)->deviceID(), 23);
    EXPECT_EQ(resourceList->findBySystemID(1)->deviceID(), 1);
    EXPECT_EQ(resourceList->findBySystemID(9)->resourceID(), 10009u);  // its name in the resource library
    auto* trayList = dynamic_cast<GResourceMappingList*>(trays.get());
    ASSERT_NE(trayList, nullptr);
    // The same codes as the trays found above, in another order: each tray code needs a mapping,
    // so a new tray belongs in both places.
    for (const int16_t code : {1, 2, 3, 4, 7})
        EXPECT_NE(trayList->findByDeviceID(code), nullptr) << code;
    auto* customList = dynamic_cast<GResourceMappingList*>(customForms.get());
    ASSERT_NE(customList, nullptr);
    // The list has to be there even though it is empty; having no custom forms is not the same as
    // having no list.
    EXPECT_EQ(customList->entries(), 0u);
}

// Checks the printer and generator names in the restored tree; another model is covered by adding
// a row.
TEST(ModelDataFileTest, EachModelNamesItsLanguage)
{
    const struct {
        const char* model;
        const char* printer;
        const char* language;
    } cases[] = {
        {"quillmark-q30-q80", "KV Quillmark Q30/Q80", "PCLXL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const auto root = restore(builtBytes(c.model));
        ASSERT_NE(root, nullptr);
        // Asks the root directly: the search reaches the printer below the device model, so
        // nothing has to be removed first.
        auto* printer = childOf<GPeripheral>(root.get(), eAttr_Printer);
        ASSERT_NE(printer, nullptr);
        EXPECT_EQ(std::string(printer->name().data()), c.printer);
        auto* generator = childOf<GPeripheral>(printer, eAttr_GeneratorChain);
        ASSERT_NE(generator, nullptr);
        EXPECT_EQ(std::string(generator->name().data()), c.language);
    }
}

// What each model's printer tells the settings pages: its help file and
// installed components, whether the colour page shows, the colour-smart
// defaults and choices, and the PostScript setup choices.
TEST(ModelDataFileTest, EachModelCarriesWhatTheSettingsPagesRead)
{
    const struct {
        const char* model;
        int16_t colourPage;                 // configuration value 339
        bool colourSmart;                   // defaults 208 and choices 534 to 536
        std::vector<int16_t> setupChoices;  // list 606, empty when none
    } cases[] = {
        {"quillmark-q30-q80", 0, false, {}},
        {"quillmark-q80-pcl5c", 0, false, {}},
        {"quillmark-q80-ps", 1, false, {0, 1, 2}},
        {"quillmark-q80-colour", 1, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const auto root = restore(builtBytes(c.model));
        ASSERT_NE(root, nullptr);
        auto* printer = childOf<GPeripheral>(root.get(), eAttr_Printer);
        ASSERT_NE(printer, nullptr);
        const GConfiguration* configuration = printer->configuration();
        ASSERT_NE(configuration, nullptr);
        auto* help = childOf<GStringAttribute>(configuration, eAttr_HelpFileName);
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(std::string(help->value().data()), "KVQMHELP.HLP");
        auto* components = childOf<MPersistentObject>(configuration, eAttr_InstalledComponents);
        ASSERT_NE(components, nullptr);
        EXPECT_GT(components->entries(), 0u);
        auto* colourPage = childOf<GValueAttribute>(configuration, eAttr_ConfigValue339);
        // Needed for every model, also where the value is 0: a missing attribute does not stand
        // for "no colour page".
        ASSERT_NE(colourPage, nullptr);
        EXPECT_EQ(colourPage->value(), c.colourPage);

        EXPECT_EQ(childOf<GColorSmartAttribute>(configuration, eAttr_ColorSmartSettings) != nullptr, c.colourSmart);
        for (int32_t key :
            {eAttr_ColorSmartTextChoices, eAttr_ColorSmartGraphicsChoices, eAttr_ColorSmartPhotoChoices}) {
            auto* choices = childOf<MAssociationList>(configuration, key);
            // An absent list and an empty one both count as no choices. The key is printed because
            // three lists share this check.
            EXPECT_EQ(choices != nullptr && choices->entries() > 0, c.colourSmart) << key;
        }
        // The printer's defaults hold the colour-smart settings the page edits,
        // equal to the printer's automatic ones.
        auto* defaults = childOf<MPersistentObject>(configuration, eAttr_DefaultSettings);
        // If the default settings are missing, childOf passes the null on, and document and the
        // two setup lookups below come out null as well.
        auto* jobSettings = childOf<MPersistentObject>(defaults, eAttr_JobSettings);
        auto* document = childOf<GColorSmartAttribute>(jobSettings, eAttr_ColorSmart);
        EXPECT_EQ(document != nullptr, c.colourSmart);
        if (document) {
            // Both places hold the same six settings, so changing one of them in a description
            // means changing the other.
            EXPECT_TRUE(*document == *childOf<GColorSmartAttribute>(configuration, eAttr_ColorSmartSettings));
        }

        std::vector<int16_t> setupChoices;
        // With no such list the vector stays empty, which is what the rows without setup choices
        // expect.
        if (auto* list = childOf<MAssociationList>(configuration, eAttr_PostScriptSetup1Choices)) {
            std::unique_ptr<MIterator> each(list->newIterator());
            while (++*each) {
                const auto* choice = dynamic_cast<const MPersistentAssociation*>(each->key());
                // The value of a choice is the key of its association. Items of another kind are
                // passed over, and the values are compared in list order.
                const auto* value = choice ? dynamic_cast<const GValueAttribute*>(choice->keyObject()) : nullptr;
                if (value) setupChoices.push_back(value->value());
            }
        }
        EXPECT_EQ(setupChoices, c.setupChoices);
        // Derived from the expected choices, so a row cannot contradict itself: the two default
        // setup values must be present exactly when choices are listed, as in the row with 0, 1
        // and 2.
        const bool postScript = !c.setupChoices.empty();
        EXPECT_EQ(childOf<GValueAttribute>(jobSettings, eAttr_PostScriptSetup1) != nullptr, postScript);
        EXPECT_EQ(childOf<GValueAttribute>(jobSettings, eAttr_PostScriptSetup2) != nullptr, postScript);
    }
}

// Stored bytes may depend on the description alone; an address or a time in them would make the
// two builds differ.
TEST(ModelDataFileTest, BuildingTwiceGivesTheSameBytes)
{
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const std::string first = builtBytes(model);
        // Without this check two empty results would count as equal.
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(builtBytes(model), first);
        // The file the build made with the tool.
        EXPECT_EQ(kv::test::fileBytes(dataPath(model)), first);
    }
}

// Reads the data files through the kvobj command. Every text below must occur in the dump of each
// model, in no set order, so the class numbers, key numbers and names are fixed here together.
TEST(ModelDataFileTest, KvobjDumpShowsTheBuiltFiles)
{
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        std::ostringstream out, err;
        ASSERT_EQ(runKvobj({"dump", dataPath(model)}, out, err), 0) << err.str();
        const std::string dump = out.str();
        for (const char* part : {"key 353 (eAttr_DeviceModel)", "GPrinter (761)", "key 76 (eAttr_Printer)",
                 "GPJL (769)", "key 106 (eAttr_PjlChain)", "GOcelune (767)", "key 101 (eAttr_GeneratorChain)",
                 "GMediaPool (1006)", "key 189 (eAttr_MediaPool)", "GPaperHandlingDevice (1010)", "\"Tray 3\"",
                 "GTray (1001)", "GBin (1009)", "\"Rear Bin (Face Up)\"", "key 191", "key 84", "key 194"})
            EXPECT_NE(dump.find(part), std::string::npos) << part;
    }
}

}  // namespace
