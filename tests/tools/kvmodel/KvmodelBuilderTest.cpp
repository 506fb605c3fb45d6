#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GColorSmartAttribute.h"
#include "engine/attributes/GDisplayStringAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/device/GPeripheral.h"
#include "engine/device/GPeripheralComposite.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MPersistentComposite.h"
#include "tools/kvmodel/ModelBuilder.h"
#include "tools/kvmodel/ModelParser.h"

#include "tests/tools/kvmodel/MinimalModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each case below adds to the minimal description or spoils one line of it.
const std::string& kMinimal = kv::test::kMinimalModel;

// Runs both stages, so a mistake found by the parser and one found by the builder come back in the
// same form. Only kvmodel::Error becomes text; an exception of another type leaves the function
// and fails the calling test.
std::string buildError(const std::string& text)
{
    try {
        (void)kvmodel::buildModel(kvmodel::parseModel(text, "test.kvmodel"));
    } catch (const kvmodel::Error& error) {
        // The std::string return type copies the text, which has to outlive the exception object.
        return error.what();
    }
    // The parentheses keep this marker apart from an error text, which starts with the file name.
    return "(built)";
}

// The baseline for the other cases: if the minimal text itself were refused, an error after adding
// a line would say nothing about that line.
TEST(KvmodelBuilderTest, TheMinimalDescriptionBuilds) { EXPECT_EQ(buildError(kMinimal), "(built)"); }

// Checks the list where plug-ins are given, its absence where they are not, and the refusal of
// names that carry a path.
TEST(KvmodelBuilderTest, PlugInsGoIntoTheDeviceModelsListInOrder)
{
    std::string text = kMinimal;
    // An entry belongs to the nearest section header above it, so inserting just before
    // "[generator]" makes this the last line of [model]. One name is a bare word and the other is
    // quoted; both must be stored without quotes.
    text.insert(text.find("[generator]"), "plugins = KVUIPLG \"KVEXTRA\"\n");
    const auto root = kvmodel::buildModel(kvmodel::parseModel(text, "test.kvmodel"));
    const MPersistentObject* device = root->findByKey(eAttr_DeviceModel);
    ASSERT_NE(device, nullptr);
    const auto* printer = dynamic_cast<const GPeripheral*>(device->findByKey(eAttr_Printer));
    ASSERT_TRUE(printer && printer->configuration());
    // The list hangs in the printer's configuration, not directly under the device model, although
    // the entry is written in [model].
    const auto* list =
        dynamic_cast<const GAttributeComposite*>(printer->configuration()->findByKey(eAttr_UiPluginList));
    ASSERT_NE(list, nullptr);
    // Stops the test on a wrong count, because the checks below index children 0 and 1.
    ASSERT_EQ(list->children().length(), 2u);
    EXPECT_EQ(
        std::string(dynamic_cast<const GStringAttribute*>(list->children().at(0).get())->value().data()), "KVUIPLG");
    EXPECT_EQ(
        std::string(dynamic_cast<const GStringAttribute*>(list->children().at(1).get())->value().data()), "KVEXTRA");
    // Without plug-ins there is no list.
    const auto plain = kvmodel::buildModel(kvmodel::parseModel(kMinimal, "test.kvmodel"));
    // Looks under the printer itself as well as in its configuration below, so a list put in the
    // wrong one of the two is noticed too.
    EXPECT_EQ(plain->findByKey(eAttr_Printer)->findByKey(eAttr_UiPluginList), nullptr);
    const auto* plainPrinter = dynamic_cast<const GPeripheral*>(plain->findByKey(eAttr_Printer));
    ASSERT_TRUE(plainPrinter && plainPrinter->configuration());
    EXPECT_EQ(plainPrinter->configuration()->findByKey(eAttr_UiPluginList), nullptr);
    // A parent directory, a subdirectory and a drive prefix: each makes the name more than a
    // module name. They are quoted so that the refusal concerns the name and not the way the line
    // is split into words.
    for (const char* name : {"\"../KVUIPLG\"", "\"dir/KVUIPLG\"", "\"C:KVUIPLG\""}) {
        std::string bad = kMinimal;
        bad.insert(bad.find("[generator]"), std::string("plugins = ") + name + "\n");
        EXPECT_NE(buildError(bad).find("a plug-in is named by a bare module name"), std::string::npos) << name;
    }
}

// Some rows also fix which of two mistakes is reported. A [generator] with an unknown class and no
// [model] in the text is refused for the class, so missing sections are looked for only after
// that. An added "[model]" without a name counts as a second [model], not as one that needs a
// name. Missing sections are reported in the order [model], [generator], [mappings
// ResourceMappings], without a line number, as there is no line to point at.
TEST(KvmodelBuilderTest, NamesTheFileAndLineOfEachMistake)
{
    const struct {
        // Rules the texts rely on: the eAttr_ prefix is optional, so ModelInfo and eAttr_ModelInfo
        // are one key and the second is a duplicate. A quoted "1" is text and does not pass for a
        // number. In a mapping the device id comes second, so "map = 1 1" and "map = 2 1" clash on
        // device id 1.
        std::string text;
        // The expected start of the message, from the file name on; it may stop before the end of
        // a longer message.
        std::string message;
    } cases[] = {
        // Lines the parser refuses.
        {"name = x\n" + kMinimal, "test.kvmodel:1: \"name\" comes before the first section header"},
        {kMinimal + "[pjl]\nname \"x\"\n", "test.kvmodel:11: expected '=' after \"name\""},
        {kMinimal + "[pjl]\nname = \"open\n", "test.kvmodel:11: the quoted text is not closed"},
        {kMinimal + "[pjl\n", "test.kvmodel:10: the section header has no ']'"},
        {kMinimal + "[pjl] x\n", "test.kvmodel:10: text after the section header"},
        {kMinimal + "[pjl]\nname = \"a\\tb\"\n",
            "test.kvmodel:11: a backslash in quoted text stands only before \" or \\"},
        {kMinimal + "[pjl]\nname = \"a\x01\"\n", "test.kvmodel:11: control byte in the line"},
        // Unknown names.
        {kMinimal + "[printer]\n", "test.kvmodel:10: unknown section kind \"printer\""},
        {kMinimal + "[configuration printer]\nNoSuchKey = value 1\n",
            "test.kvmodel:11: unknown attribute key \"NoSuchKey\""},
        {kMinimal + "[configuration printer]\nDuplexUnit = number 1\n",
            "test.kvmodel:11: unknown kind \"number\": value, value32, string, range, bits, display or colorsmart"},
        {kMinimal + "[configuration scanner]\n", "test.kvmodel:10: no place \"scanner\""},
        {kMinimal + "[group printer.ModelInfo.PaperHandlingDevices]\n",
            "test.kvmodel:10: no place \"printer.ModelInfo\""},
        {kMinimal + "[model]\nname = x\n", "test.kvmodel:10: a second [model] section"},
        {kMinimal + "[pjl]\ncolour = x\n", "test.kvmodel:11: unknown entry \"colour\" in [pjl]"},
        // Classes.
        {"[generator]\nclass = GNoSuchGenerator\nname = X\n", "test.kvmodel:2: unknown class \"GNoSuchGenerator\""},
        {"[generator]\nclass = GPrinter\nname = X\n",
            "test.kvmodel:2: \"GPrinter\" is not a page description generator"},
        {kMinimal + "[page-filters]\nfilter = GPrinter\n", "test.kvmodel:11: \"GPrinter\" is not a page filter"},
        {kMinimal + "[page-filters]\nfilter = GNoSuchFilter\n",
            "test.kvmodel:11: \"GNoSuchFilter\" is not a page filter"},
        {kMinimal + "[page-filters]\nfilter = GNupFilter\nfilter = GNupFilter\n",
            "test.kvmodel:12: \"GNupFilter\" is listed twice"},
        {kMinimal + "[page-filters]\nfilters = GNupFilter\n",
            "test.kvmodel:11: unknown entry \"filters\" in [page-filters]"},
        {kMinimal + "[group printer.ModelInfo]\nclass = GValueAttribute\n",
            "test.kvmodel:11: \"GValueAttribute\" is not a registered composite class"},
        {kMinimal + "[group printer.Capabilities]\nCapabilityFlags = bits 1\n",
            "test.kvmodel:11: an attribute group holds only attributes: give it class = MPersistentComposite"},
        // Duplicates.
        {kMinimal + "[configuration printer]\nDuplexUnit = value 1\nDuplexUnit = value 0\n",
            "test.kvmodel:12: a second eAttr_DuplexUnit in one place"},
        {kMinimal + "[group printer.ModelInfo]\n[group printer.eAttr_ModelInfo]\n",
            "test.kvmodel:11: a second eAttr_ModelInfo in one place"},
        {kMinimal + "[map printer.MediaSize printer.eAttr_MediaSize]\n",
            "test.kvmodel:10: a second eAttr_MediaSize in one place"},
        {kMinimal + "[map printer.MediaSize]\n1 = select A\n1 = select B\n", "test.kvmodel:12: a second entry for 1"},
        {kMinimal + "[media-pool printer.MediaPool]\nresolutions = 600\nform = 1 A 100 100\nform = 1 B 200 200\n",
            "test.kvmodel:13: a second form 1"},
        {kMinimal + "[mappings ResourceMappings]\n", "test.kvmodel:10: a second [mappings ResourceMappings]"},
        {"[mappings DriverStoredObject]\nmap = 1 1\nmap = 2 1\n", "test.kvmodel:3: a second mapping for device id 1"},
        {kMinimal + "[model]\n", "test.kvmodel:10: a second [model] section"},
        // Numbers.
        {kMinimal + "[configuration printer]\nDuplexUnit = value 1x\n", "test.kvmodel:11: \"1x\" is not a number"},
        {kMinimal + "[configuration printer]\nDuplexUnit = value 40000\n",
            "test.kvmodel:11: 40000 is out of range -32768 to 32767"},
        {kMinimal + "[configuration printer]\nDuplexUnit = value \"1\"\n", "test.kvmodel:11: \"1\" is not a number"},
        {kMinimal + "[configuration printer]\nCopiesRange = range 1 9 1 10\n",
            "test.kvmodel:11: a range is minimum, maximum, step and a value between the two"},
        {kMinimal + "[media-pool printer.MediaPool]\nresolutions = 600\nform = 16384 A 100 100\n",
            "test.kvmodel:12: form codes are 0 to 16383, or 17384 and 17385 for the custom size limits"},
        {kMinimal + "[media-pool printer.MediaPool]\nresolutions = 600\nmargins = 50 0 50 0\nform = 1 A 100 100\n",
            "test.kvmodel:13: the margins leave nothing of \"A\" to print on"},
        // Devices.
        {kMinimal +
                "[group printer.PaperHandlingDevices]\n[device printer.PaperHandlingDevices]\nname = Bins\n"
                "kind = output\nentry = 1\ntray = 1 \"Tray 1\" 100\n",
            "test.kvmodel:15: an input device holds trays, an output device bins"},
        {kMinimal +
                "[group printer.PaperHandlingDevices]\n[device printer.PaperHandlingDevices]\nname = Trays\n"
                "kind = input\nentry = 1\ntray = 1 \"Tray 1\" 100\nselect = 2\n",
            "test.kvmodel:16: the device has no entry 2"},
        {kMinimal +
                "[group printer.PaperHandlingDevices]\n[device printer.PaperHandlingDevices]\nname = Trays\n"
                "kind = input\ntray = 1 \"Tray 1\" 100\n",
            "test.kvmodel:14: a tray belongs to an entry: give \"entry = ID\" first"},
        {kMinimal +
                "[group printer.PaperHandlingDevices]\n[device printer.PaperHandlingDevices]\nname = Trays\n"
                "kind = input\noptional = maybe\n",
            "test.kvmodel:14: expected yes or no, not \"maybe\""},
        // Missing sections and entries.
        {"[generator]\nclass = GOcelune\nname = X\n", "test.kvmodel: no [model] section"},
        {"[model]\nname = X\n", "test.kvmodel: no [generator] section"},
        {"[model]\nname = X\n[generator]\nclass = GOcelune\nname = X\n",
            "test.kvmodel: no [mappings ResourceMappings] section"},
        {"[model]\n", "test.kvmodel:1: [model] needs a name"},
        {"[generator]\nname = X\n", "test.kvmodel:1: [generator] needs a class"},
        {kMinimal + "[media-pool printer.MediaPool]\nresolutions = 600\n",
            "test.kvmodel:10: [media-pool] holds no form"},
        {kMinimal + "[configuration printer]\nDuplexUnit = value\n",
            "test.kvmodel:11: \"value\" takes 1 values, not 0"},
        {kMinimal + "[configuration printer]\nProductDescriptionText = display\n",
            "test.kvmodel:11: \"display\" takes 1 to 2 values, not 0"},
        {kMinimal + "[configuration printer]\nProductDescriptionText = display 70000\n",
            "test.kvmodel:11: 70000 is out of range 0 to 65535"},
        {kMinimal + "[configuration printer]\nColorSmartSettings = colorsmart 1 2 3 4 5\n",
            "test.kvmodel:11: \"colorsmart\" takes 6 values, not 5"},
        {kMinimal + "[configuration printer]\nColorSmartSettings = colorsmart 1 2 3 4 5 256\n",
            "test.kvmodel:11: 256 is out of range 0 to 255"},
    };
    for (const auto& c : cases) {
        // The rows have no names, so the description itself identifies the row that failed.
        SCOPED_TRACE(c.text);
        const std::string message = buildError(c.text);
        // substr yields at most as many characters as are expected. A shorter result, such as
        // "(built)", stays whole and fails the comparison, and the full message is printed with
        // the failure.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
    }
}

// The chain order is the order of the filter entries, with the printer behind them.
TEST(KvmodelBuilderTest, PageFiltersGoAheadOfThePrinterInTheirOrder)
{
    const auto root = kvmodel::buildModel(kvmodel::parseModel(
        kMinimal + "[page-filters]\nfilter = GWatermarkFilter\nfilter = GNupFilter\n", "test.kvmodel"));
    const auto* model = dynamic_cast<const GPeripheralComposite*>(root->findByKey(eAttr_DeviceModel));
    ASSERT_NE(model, nullptr);
    // Two filters and the printer make three links, at indexes 0, 1 and 2; the checks below depend
    // on that count.
    ASSERT_EQ(model->chain().entries(), 3u);
    EXPECT_EQ(model->link(0)->isA(), ClassID::GWatermarkFilter);
    // The description gives the filter no name of its own, so it carries its class name.
    EXPECT_EQ(model->link(0)->name(), RWCString("GWatermarkFilter"));
    EXPECT_EQ(model->link(1)->isA(), ClassID::GNupFilter);
    EXPECT_EQ(model->link(2)->isA(), ClassID::GPrinter);
}

// The "#" inside None#tray does not start a comment, and the two None entries may stand in one
// group, unlike a repeated key such as DuplexUnit. They are read back by position because their
// order is what tells them apart.
TEST(KvmodelBuilderTest, DisplayEntriesNameAResourceStringAndAText)
{
    const auto root = kvmodel::buildModel(kvmodel::parseModel(kMinimal +
            "[group printer.InstalledComponents]\nNone#tray = display 10502 \"Second tray\"\nNone#duplex = display 0 "
            "\"Duplex "
            "unit\"\n",
        "test.kvmodel"));
    const auto* model = dynamic_cast<const GPeripheralComposite*>(root->findByKey(eAttr_DeviceModel));
    ASSERT_NE(model, nullptr);
    // The printer is the last link, so this index holds with or without page filters in front.
    const GPeripheral* printer = model->link(model->chain().entries() - 1);
    ASSERT_NE(printer, nullptr);
    ASSERT_NE(printer->configuration(), nullptr);
    const auto* list =
        dynamic_cast<const GAttributeComposite*>(printer->configuration()->findByKey(eAttr_InstalledComponents));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->entries(), 2u);
    const auto* tray = dynamic_cast<const GDisplayStringAttribute*>(list->childAt(0));
    const auto* duplex = dynamic_cast<const GDisplayStringAttribute*>(list->childAt(1));
    ASSERT_NE(tray, nullptr);
    ASSERT_NE(duplex, nullptr);
    EXPECT_EQ(tray->displayString().id(), 10502);
    EXPECT_EQ(tray->displayString().text(), RWCString("Second tray"));
    // An id of 0 is accepted and the text is kept beside it.
    EXPECT_EQ(duplex->displayString().id(), 0);
    EXPECT_EQ(duplex->displayString().text(), RWCString("Duplex unit"));
}

// Uses six different numbers, so two settings that changed places would show. 0 and 255 are the
// ends of the accepted range, and 0x10 shows that hexadecimal is read too.
TEST(KvmodelBuilderTest, AColourSmartEntryHoldsItsSixSettingsInOrder)
{
    const auto root = kvmodel::buildModel(kvmodel::parseModel(
        kMinimal + "[configuration printer]\nColorSmartSettings = colorsmart 0 255 7 8 0x10 42\n", "test.kvmodel"));
    const auto* model = dynamic_cast<const GPeripheralComposite*>(root->findByKey(eAttr_DeviceModel));
    ASSERT_NE(model, nullptr);
    const GPeripheral* printer = model->link(model->chain().entries() - 1);
    ASSERT_NE(printer, nullptr);
    ASSERT_NE(printer->configuration(), nullptr);
    const auto* settings =
        dynamic_cast<const GColorSmartAttribute*>(printer->configuration()->findByKey(eAttr_ColorSmartSettings));
    ASSERT_NE(settings, nullptr);
    // The first constructor argument is not one of the six settings; these begin with the second
    // 0, and 0x10 is expected as 16.
    EXPECT_TRUE(*settings == GColorSmartAttribute(0, 0, 255, 7, 8, 16, 42));
}

// Covers a comment on its own line, an empty line, comments behind a header and an entry, an
// indented entry and a line holding just a tab.
TEST(KvmodelBuilderTest, CommentsAndBlankLinesAreSkipped)
{
    const std::string text = "# a model\n\n" + kMinimal +
        "[configuration printer]   # the printer's own\n  DuplexUnit = value 1   # installed\n\t\n";
    EXPECT_EQ(buildError(text), "(built)");
}

}  // namespace
