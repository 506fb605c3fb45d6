/*
 * Exercises GNTDevMode, which converts between a tree of printer settings and the public fields of
 * a DEVMODE held as raw bytes, and which also checks and repairs those fields. The fixture holds a
 * driver with a configuration tree, a settings tree and a baseline image made from the default
 * settings. Tests change settings or configuration, then go to the public fields through
 * publicFields() or back to the settings through apply(). Both work on a copy of the baseline, so
 * field edits do not pile up, whereas settings and configuration carry over from one table row to
 * the next until something resets them.
 */
#include "driverui/DevModeLayout.h"
#include "driverui/DevModeSettings.h"
#include "driverui/GNTDevMode.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GFormToTrayDatabase.h"
#include "engine/foundation/GConfiguration.h"
#include "tests/driverui/DevModeTestDriver.h"
#include "tests/driverui/DevModeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kv::test::asDevMode;
using kv::test::DevModeTestDriver;
using namespace DevModeLayout;

// Stands for "no such entry" in both directions: setIn() removes the key when given it, and
// setting() returns it when the lookup stores nothing. The value -32768 itself can therefore not
// be used as test data.
constexpr int16_t kAbsent = INT16_MIN;

class DevModeMappingTest : public ::testing::Test {
protected:
    // Besides the framework, FieldChecksThatDependOnTheConfiguration calls this for each of its
    // rows. It renews the DEVMODE object, the settings and the image but not m_driver, so
    // configuration changes survive a second call and must be undone by hand.
    void SetUp() override
    {
        m_devmode = std::make_unique<GNTDevMode>(m_driver, nullptr);
        m_settings.reset(DevModeTestDriver::makeDefaultSettings());
        // The settings go into the object before the copy below, so that m_image shows the
        // defaults as public fields with their bits.
        ASSERT_EQ(m_devmode->writeSettings(m_settings.get()), 1);
        m_image.assign(kTotalSize, 0);
        ASSERT_EQ(m_devmode->copyTo(asDevMode(m_image)), 1);
    }

    // Sets a value of a tree, adding it when absent; kAbsent removes it.
    static void setIn(MPersistentObject* tree, int32_t key, int16_t value)
    {
        // A loop rather than a single removal, so that duplicates under the key go too and the new
        // value is the one a lookup finds. remove() detaches the entry, which is then deleted
        // here.
        while (MPersistentObject* old = DevModeSettings::child(tree, key))
            delete tree->remove(old);
        if (value != kAbsent) tree->insert(new GValueAttribute(value, key));
    }
    void setSetting(int32_t key, int16_t value) { setIn(m_settings.get(), key, value); }
    void setConfig(int32_t key, int16_t value)
    {
        setIn(&m_driver.config(), key, value);
        m_driver.invalidate(nullptr);  // value 339 is read again
    }
    // A null tree means the top level of the settings. Starting from kAbsent lets a caller tell an
    // absent key from a stored 0.
    int16_t setting(int32_t key, const MPersistentObject* tree = nullptr) const
    {
        int16_t value = kAbsent;
        DevModeSettings::value(tree ? tree : m_settings.get(), key, value);
        return value;
    }
    // Reads the print mode stored in the nested resolution composite. The settings also have X and
    // Y values at the top level under the same keys, which setting(key) reads, and a change of
    // print mode has to reach both places.
    int16_t resolutionSetting(int32_t key) const
    {
        return setting(key, DevModeSettings::child(m_settings.get(), eAttr_Resolution));
    }
    // Swaps a whole entry of the configuration, of whatever type, for the one given; null just
    // removes it. The new object belongs to the configuration afterwards, so callers pass a fresh
    // one each time and do not delete it.
    void replaceConfigList(int32_t key, MPersistentObject* list)
    {
        while (MPersistentObject* old = DevModeSettings::child(&m_driver.config(), key))
            delete m_driver.config().remove(old);
        if (list) m_driver.config().insert(list);
    }

    // The public fields the settings give.
    std::vector<uint8_t> publicFields()
    {
        // Starting from the baseline means a field the conversion leaves alone shows its default
        // value and bit, which several expected values count on.
        std::vector<uint8_t> dm = m_image;
        EXPECT_EQ(m_devmode->fromSettings(m_settings.get(), dm.data()), 1);
        return dm;
    }
    // A DEVMODE with these fields only, applied to the settings.
    void apply(uint32_t fields, std::initializer_list<std::pair<size_t, int16_t>> values)
    {
        std::vector<uint8_t> dm = m_image;
        // The bit word is replaced, not added to, so the defaults' other fields are not applied. A
        // value may be passed without its bit, to show that the field is then ignored or treated
        // as missing.
        putU32(dm.data(), kFields, fields);
        for (const auto& [at, value] : values)
            putI16(dm.data(), at, value);
        // A failed ASSERT in a helper leaves the helper but not the test that called it, so the
        // checks after apply() still run.
        ASSERT_EQ(m_devmode->toSettings(dm.data(), m_settings.get()), 1);
    }
    // Mode 1 collects the bits of the failing fields; another mode stops at the first failure. The
    // answer is returned separately, since a refusal can come with an empty mask.
    uint32_t checkMask(const std::vector<uint8_t>& dm, int mode, int* answer = nullptr)
    {
        // A start value that no check is expected to give, so a mask left unwritten shows up in
        // the comparison.
        uint32_t mask = 0xDEAD;
        const int result = m_devmode->checkFields(mode, asDevMode(dm), mask);
        if (answer) *answer = result;
        return mask;
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The services thus exist before the driver and outlast it, and the DEVMODE object
    // goes before the driver it was given.
    kv::test::DevModeServices m_services;
    DevModeTestDriver m_driver;
    std::unique_ptr<GNTDevMode> m_devmode;
    std::unique_ptr<GAttributeComposite> m_settings;
    std::vector<uint8_t> m_image;
};

TEST_F(DevModeMappingTest, OrientationToPublicFields)
{
    // The public field knows just portrait (1) and landscape (2), so 180 reads as 1 and 270 as 2.
    // The exact angle is lost on this way, which is why the way back takes the current angle into
    // account.
    struct Case {
        int16_t angle;
        bool bit;
        int16_t orientation;
    };
    // Another angle leaves the field as it was (portrait here) with the bit.
    for (const Case& c : {Case {0, true, 1}, Case {90, true, 2}, Case {180, true, 1}, Case {270, true, 2},
             Case {45, true, 1}, Case {kAbsent, false, 1}}) {
        setSetting(eAttr_Orientation, c.angle);
        const auto dm = publicFields();
        EXPECT_EQ(hasField(dm.data(), kOrientationBit), c.bit) << c.angle;
        EXPECT_EQ(getI16(dm.data(), kOrientation), c.orientation) << c.angle;
    }
}

TEST_F(DevModeMappingTest, OrientationFromPublicFieldsStaysNearTheCurrentAngle)
{
    struct Case {
        int16_t current;
        int16_t orientation;
        int16_t rotated;  // configuration value 929
        std::vector<int16_t> allowed;
        int16_t expected;
    };
    // With value 929 at 0 the angle stays in its half of the circle: 0 pairs with 90 and 180 with
    // 270. With 929 at 1 the pairs change, so 0 goes to 270 and 90 to 180. If the preferred angle
    // is not allowed, the other one of that orientation is taken: 180 to landscape without 270
    // gives 90. The current angle stays when no allowed angle fits, as with {0} alone, or when the
    // orientation is unknown, as with 3.
    const Case cases[] = {
        {0, 2, 0, {0, 90, 270}, 90},
        {180, 2, 0, {0, 90, 270}, 270},
        {180, 2, 0, {0, 90}, 90},
        {270, 1, 0, {0, 90, 180}, 180},
        {270, 1, 0, {0, 90}, 0},
        {90, 1, 1, {0, 180}, 180},
        {90, 1, 0, {0, 180}, 0},
        {0, 2, 1, {0, 90, 270}, 270},
        {0, 2, 0, {0}, 0},
        {90, 3, 0, {0, 90, 270}, 90},
    };
    for (const Case& c : cases) {
        auto* list = new GAttributeComposite(eAttr_OrientationList);
        for (int16_t angle : c.allowed)
            list->insert(new GValueAttribute(angle, 0));
        // Each row installs its own list; the one of the row before is deleted here.
        replaceConfigList(eAttr_OrientationList, list);
        setConfig(eAttr_TrayTemperature929, c.rotated);
        setSetting(eAttr_Orientation, c.current);
        apply(kOrientationBit, {{kOrientation, c.orientation}});
        EXPECT_EQ(setting(eAttr_Orientation), c.expected)
            << "current " << c.current << " orientation " << c.orientation << " rotated " << c.rotated;
    }
}

// A printer of a device model reports its own configuration and its links'
// as configurations inside its configuration; their entries count as the
// printer's (they used to be missed, and no orientation could be chosen).
TEST_F(DevModeMappingTest, EntriesOfNestedConfigurationsCountAsThePrintersOwn)
{
    auto* list = new GAttributeComposite(eAttr_OrientationList);
    for (int16_t angle : {0, 90})
        list->insert(new GValueAttribute(angle, 0));
    auto* own = new GConfiguration(eAttr_Configuration);
    own->insert(list);
    // The direct list has to go, or it would answer the lookup and the nested one would prove
    // nothing.
    replaceConfigList(eAttr_OrientationList, nullptr);
    // The empty configuration goes in ahead of the one with the list, so finding nothing in one
    // nested configuration must not end the search.
    m_driver.config().insert(new GConfiguration(eAttr_Configuration));  // a link's, empty
    m_driver.config().insert(own);
    setSetting(eAttr_Orientation, 0);
    apply(kOrientationBit, {{kOrientation, 2}});
    EXPECT_EQ(setting(eAttr_Orientation), 90);
}

TEST_F(DevModeMappingTest, PaperSizeAndCopiesBothWays)
{
    // The device codes 2, 3 and 26 are the DEVMODE sizes 1 (Letter), 5 (Legal) and 9 (A4). Code 99
    // has no counterpart, so its row expects a clear bit and the value is not compared.
    struct Case {
        int16_t device;
        bool bit;
        int16_t system;
    };
    for (const Case& c : {Case {2, true, 1}, Case {3, true, 5}, Case {26, true, 9}, Case {99, false, 0}}) {
        setSetting(eAttr_PaperSize, c.device);
        const auto dm = publicFields();
        EXPECT_EQ(hasField(dm.data(), kPaperSizeBit), c.bit) << c.device;
        if (c.bit) {
            EXPECT_EQ(getI16(dm.data(), kPaperSize), c.system) << c.device;
        }
    }
    // A size without a mapping gives the user's default paper code (1 in the
    // United States).
    for (const Case& c : {Case {3, true, 5}, Case {26, true, 9}, Case {1, true, 70}}) {
        // The same struct serves the way back, where its bit member plays no part. Size 70 has no
        // mapping here and ends as device code 1.
        apply(kPaperSizeBit, {{kPaperSize, c.system}});
        EXPECT_EQ(setting(eAttr_PaperSize), c.device) << c.system;
    }
    setSetting(eAttr_Copies, 12);
    EXPECT_EQ(getI16(publicFields().data(), kCopies), 12);
    setSetting(eAttr_Copies, kAbsent);
    EXPECT_FALSE(hasField(publicFields().data(), kCopiesBit));
    setSetting(eAttr_Copies, 1);
    apply(kCopiesBit, {{kCopies, 7}});
    EXPECT_EQ(setting(eAttr_Copies), 7);
    // The 9 is written into the field while the bit word is 0, so the 7 from the step before must
    // survive.
    apply(0, {{kCopies, 9}});
    EXPECT_EQ(setting(eAttr_Copies), 7) << "a field without its bit is not used";
}

TEST_F(DevModeMappingTest, SourcesAndMediaTypes)
{
    struct ToPublic {
        int16_t source;
        const char* media;
        bool bit;
        int16_t defaultSource;
    };
    // The trays 100, 104 and 107 become 1, 4 and 7 whatever the media. Source 19 is different: the
    // media name picks the public value, so "Glossy" gives 300, and a name the printer does not
    // know leaves nothing to report and clears the bit. An absent source clears it as well.
    const ToPublic toPublic[] = {
        {100, "Plain", true, 1},
        {104, "Plain", true, 4},
        {107, "Glossy", true, 7},
        {19, "Glossy", true, 300},
        {19, "Unknown", false, 0},
        {kAbsent, "Glossy", false, 0},
    };
    for (const ToPublic& c : toPublic) {
        setSetting(eAttr_PaperSource, c.source);
        DevModeSettings::setText(m_settings.get(), eAttr_MediaTypeName, c.media);
        const auto dm = publicFields();
        EXPECT_EQ(hasField(dm.data(), kDefaultSourceBit), c.bit) << c.source << " " << c.media;
        if (c.bit) {
            EXPECT_EQ(getI16(dm.data(), kDefaultSource), c.defaultSource) << c.source << " " << c.media;
        }
    }

    struct ToSettings {
        int16_t defaultSource;
        int16_t source;
        const char* media;
    };
    // A public value can stand for a tray or for a medium. 2 gives tray 101 and leaves the media
    // name alone, 300 sets both source 19 and "Glossy", and the unknown 555 changes neither.
    const ToSettings toSettings[] = {{2, 101, "Plain"}, {300, 19, "Glossy"}, {555, 107, "Plain"}};
    for (const ToSettings& c : toSettings) {
        // Source and media are put back before each row, so that 107 with "Plain" after 555 means
        // untouched and not left over from 300.
        setSetting(eAttr_PaperSource, 107);
        DevModeSettings::setText(m_settings.get(), eAttr_MediaTypeName, "Plain");
        apply(kDefaultSourceBit, {{kDefaultSource, c.defaultSource}});
        EXPECT_EQ(setting(eAttr_PaperSource), c.source) << c.defaultSource;
        RWCString media;
        DevModeSettings::text(m_settings.get(), eAttr_MediaTypeName, media);
        EXPECT_EQ(media, RWCString(c.media)) << c.defaultSource;
    }
}

TEST_F(DevModeMappingTest, TheFormSourceCarriesTheSpoolerFormName)
{
    // Source 115 is the public source 15, for which Windows chooses the tray by form. The form
    // name is then derived from the paper size, here 3 for "Legal"; with an ordinary tray such as
    // 100 the name's bit is cleared.
    setSetting(eAttr_PaperSource, 115);
    setSetting(eAttr_PaperSize, 3);
    auto dm = publicFields();
    EXPECT_EQ(getI16(dm.data(), kDefaultSource), 15);
    EXPECT_TRUE(hasField(dm.data(), kFormNameBit));
    EXPECT_EQ(getName(dm.data(), kFormName), u"Legal");
    setSetting(eAttr_PaperSource, 100);
    EXPECT_FALSE(hasField(publicFields().data(), kFormNameBit));

    struct Case {
        const char16_t* form;
        int16_t paper;
    };
    // The form's place in the spooler's list is its system size; a form
    // the printer does not offer gives the default paper.
    for (const Case& c : {Case {u"Letter", 2}, Case {u"a4", 26}, Case {u"Legal", 3}, Case {u"Executive", 1},
             Case {u"Tabloid Extra", 1}}) {
        // Starting from Legal shows that the results 2, 26 and 1 were really written. The row "a4"
        // also shows that the name is matched without regard to case.
        setSetting(eAttr_PaperSize, 3);
        // Built by hand because apply() takes 16-bit values and cannot pass a name. Both bits are
        // set, since the name is looked at together with the form source.
        dm = m_image;
        putU32(dm.data(), kFields, kDefaultSourceBit | kFormNameBit);
        putI16(dm.data(), kDefaultSource, 15);
        putName(dm.data(), kFormName, c.form);
        ASSERT_EQ(m_devmode->toSettings(dm.data(), m_settings.get()), 1);
        // The message copies the UTF-16 units to char one by one, which works because these names
        // are plain ASCII.
        EXPECT_EQ(setting(eAttr_PaperSize), c.paper)
            << std::string(c.form, c.form + std::char_traits<char16_t>::length(c.form));
    }
}

TEST_F(DevModeMappingTest, PrintQualityPresetsWithoutAPresetList)
{
    // A top-level lookup below 1 says the resolution is a preset's.
    setSetting(eAttr_XResolution, 300);
    setSetting(eAttr_YResolution, 300);
    // With the lookup at 0, 300 x 300 is reported as preset -3 and the Y bit is off, because the
    // quality field then holds a code and not a resolution. With the lookup at 1 below, the field
    // holds 300 itself and the Y bit returns.
    setSetting(eAttr_ResolutionLookup, 0);
    auto dm = publicFields();
    EXPECT_EQ(getI16(dm.data(), kPrintQuality), -3);
    EXPECT_TRUE(hasField(dm.data(), kPrintQualityBit));
    EXPECT_FALSE(hasField(dm.data(), kYResolutionBit));
    setSetting(eAttr_ResolutionLookup, 1);
    dm = publicFields();
    EXPECT_EQ(getI16(dm.data(), kPrintQuality), 300);
    EXPECT_TRUE(hasField(dm.data(), kYResolutionBit));

    struct Case {
        uint32_t fields;
        int16_t quality;
        int16_t y;
        int16_t x;
        int16_t lookup;
    };
    // A negative quality picks a print mode by preset: -4 is 150 dpi, -2 is 600 and -1 is 1200. A
    // positive quality is the X resolution and needs the Y bit; 300 x 300 then finds the mode
    // whose lookup is -3. The last two rows expect 600 and -2, which are the defaults.
    const Case cases[] = {
        {kPrintQualityBit, -2, 0, 600, -2},
        {kPrintQualityBit, -1, 0, 1200, -1},
        {kPrintQualityBit, -4, 0, 150, -4},
        {kPrintQualityBit | kYResolutionBit, 300, 300, 300, -3},
        // No print mode at 333 dpi: the current resolution stays.
        {kPrintQualityBit | kYResolutionBit, 333, 333, 600, -2},
        // Neither a preset nor a Y resolution: nothing happens.
        {kPrintQualityBit, 300, 0, 600, -2},
    };
    for (const Case& c : cases) {
        // Fresh settings for each row, so that a row where nothing happens shows the default mode
        // and not the result of the row before.
        m_settings.reset(DevModeTestDriver::makeDefaultSettings());
        apply(c.fields, {{kPrintQuality, c.quality}, {kYResolution, c.y}});
        // The expected x also serves for Y, as the print modes used here have equal resolutions
        // both ways.
        EXPECT_EQ(resolutionSetting(eAttr_XResolution), c.x) << c.quality;
        EXPECT_EQ(resolutionSetting(eAttr_YResolution), c.x) << c.quality;
        EXPECT_EQ(resolutionSetting(eAttr_ResolutionLookup), c.lookup) << c.quality;
        // The top-level pair moves with the print mode, so that the public
        // fields written back name it (they used to name the old one).
        EXPECT_EQ(setting(eAttr_XResolution), c.x) << c.quality;
        EXPECT_EQ(setting(eAttr_YResolution), c.x) << c.quality;
    }

    // With two print modes the third preset falls back to the last mode.
    auto* two = new GAttributeComposite(eAttr_ResolutionModes);
    for (int16_t dpi : {150, 300}) {
        auto* mode = new GAttributeComposite(0);
        mode->insert(new GValueAttribute(dpi, eAttr_XResolution));
        mode->insert(new GValueAttribute(dpi, eAttr_YResolution));
        mode->insert(new GValueAttribute(8, eAttr_BitsPerPixel));
        mode->insert(new GValueAttribute(dpi == 150 ? -4 : -3, eAttr_ResolutionLookup));
        two->insert(mode);
    }
    replaceConfigList(eAttr_ResolutionModes, two);
    int16_t x = 0, y = 0, bits = 0;
    // Counted from -4, the presets are -4, -3, -2 and -1, so -2 asks for the third mode. The list
    // has two, so the 300 dpi mode with 8 bits answers.
    EXPECT_EQ(m_devmode->resolutionFromPreset(m_settings.get(), -2, x, y, bits), 1);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(bits, 8);
    // -5 lies outside the four presets, so there is no falling back and the call returns 0.
    EXPECT_EQ(m_devmode->resolutionFromPreset(m_settings.get(), -5, x, y, bits), 0);
    // The bits per pixel follow the mode when the current depth has none.
    m_settings.reset(DevModeTestDriver::makeDefaultSettings());
    apply(kPrintQualityBit, {{kPrintQuality, -3}});
    EXPECT_EQ(resolutionSetting(eAttr_BitsPerPixel), 8);
}

TEST_F(DevModeMappingTest, APresetListSetsConditionsAndCopiesSettings)
{
    auto* presets = new GAttributeComposite(eAttr_PrintQualityPresets);
    // Draft only for monochrome; best for everything, turning collation on.
    auto* mono = new GAttributeComposite(0);
    // In a preset the colour mode is a condition to be met, whereas the collation in the second
    // preset is a value copied into the settings.
    mono->insert(new GValueAttribute(1, eAttr_ColorMode));
    mono->insert(new GValueAttribute(-1, eAttr_ResolutionLookup));
    mono->insert(new GValueAttribute(150, eAttr_XResolution));
    mono->insert(new GValueAttribute(150, eAttr_YResolution));
    presets->insert(mono);
    auto* best = new GAttributeComposite(0);
    // Both presets answer to -1. This one has no condition and would fit monochrome too, so it
    // matters that the other stands ahead of it.
    best->insert(new GValueAttribute(-1, eAttr_ResolutionLookup));
    best->insert(new GValueAttribute(1200, eAttr_XResolution));
    best->insert(new GValueAttribute(1200, eAttr_YResolution));
    best->insert(new GValueAttribute(4, eAttr_BitsPerPixel));
    best->insert(new GValueAttribute(1, eAttr_Collate));
    presets->insert(best);
    m_driver.config().insert(presets);

    int16_t x = 0, y = 0, bits = 0;
    // Colour mode 0 fails the first preset's condition, so the second gives 1200 dpi and 4 bits
    // and also writes its collation into the settings. This call thus changes the tree it is
    // given, beyond filling x, y and bits.
    setSetting(eAttr_ColorMode, 0);
    ASSERT_EQ(m_devmode->resolutionFromPreset(m_settings.get(), -1, x, y, bits), 1);
    EXPECT_EQ(x, 1200);
    EXPECT_EQ(bits, 4);
    EXPECT_EQ(setting(eAttr_Collate), 1);
    setSetting(eAttr_ColorMode, 1);
    ASSERT_EQ(m_devmode->resolutionFromPreset(m_settings.get(), -1, x, y, bits), 1);
    EXPECT_EQ(x, 150);
    // With a preset list in the configuration the print modes do not step in: the printer has a
    // mode at 300 dpi, but the list has no entry for -3.
    EXPECT_EQ(m_devmode->resolutionFromPreset(m_settings.get(), -3, x, y, bits), 0);

    int16_t preset = 0;
    setSetting(eAttr_Collate, 1);
    // The way back compares the settings with the preset as well as the resolution. 1200 x 1200 is
    // preset -1 while collation is 1, as the preset would set it.
    EXPECT_EQ(m_devmode->presetFromResolution(m_settings.get(), 1200, 1200, preset), 1);
    EXPECT_EQ(preset, -1);
    // A setting the preset would change unmatches it.
    setSetting(eAttr_Collate, 0);
    EXPECT_EQ(m_devmode->presetFromResolution(m_settings.get(), 1200, 1200, preset), 0);
    EXPECT_EQ(m_devmode->presetFromResolution(m_settings.get(), 600, 600, preset), 0);
}

TEST_F(DevModeMappingTest, ColourBothWays)
{
    struct ToPublic {
        int16_t available;
        int16_t mode;
        int16_t kind;  // configuration value 339
        int16_t color;
        bool bit;
    };
    // In the public field 1 is monochrome and 2 is colour. Mode 1 gives 1 while colour is
    // available, but the field reads 2 when it is not. A clear bit does not always free the value:
    // mode 0 with kind 2 must still show 2. For an absent mode just the bit is checked.
    const ToPublic toPublic[] = {
        {0, 1, 1, 2, true},
        {1, 1, 1, 1, true},
        {1, 3, 0, 1, true},
        {1, 0, 2, 2, false},
        {1, 2, 1, 2, true},
        {1, kAbsent, 1, 2, false},
    };
    for (const ToPublic& c : toPublic) {
        setSetting(eAttr_ColorAvailable, c.available);
        setSetting(eAttr_ColorMode, c.mode);
        setConfig(eAttr_ConfigValue339, c.kind);
        const auto dm = publicFields();
        EXPECT_EQ(hasField(dm.data(), kColorBit), c.bit) << c.available << "/" << c.mode << "/" << c.kind;
        if (c.mode != kAbsent) {
            EXPECT_EQ(getI16(dm.data(), kColor), c.color) << c.mode;
        }
    }
    struct ToSettings {
        int16_t color;
        int16_t kind;
        int16_t mode;
    };
    // Value 339 decides how much of the choice survives. With 1, monochrome becomes mode 1 and
    // colour mode 0; with 0 both become mode 1, and with 2 both become mode 3. The unknown colour
    // 5 leaves the mode alone.
    const ToSettings toSettings[] = {{1, 2, 3}, {1, 1, 1}, {1, 0, 1}, {2, 1, 0}, {2, 0, 1}, {2, 2, 3}, {5, 1, 7}};
    for (const ToSettings& c : toSettings) {
        setSetting(eAttr_ColorAvailable, 1);
        // 7 is a marker that no row maps a colour to, so finding it again means the setting was
        // not written.
        setSetting(eAttr_ColorMode, 7);
        setConfig(eAttr_ConfigValue339, c.kind);
        apply(kColorBit, {{kColor, c.color}});
        EXPECT_EQ(setting(eAttr_ColorMode), c.mode) << c.color << "/" << c.kind;
    }
    // Colour that is not available is not touched.
    setSetting(eAttr_ColorAvailable, 0);
    // The 7 expected next is left from the last row above, whose colour 5 changes nothing. A row
    // added after that one would have to leave 7 as well, or the mode be set again here.
    apply(kColorBit, {{kColor, 1}});
    EXPECT_EQ(setting(eAttr_ColorMode), 7);
}

TEST_F(DevModeMappingTest, DuplexIsTurnedByTheOrientation)
{
    struct ToPublic {
        int16_t duplex;
        int16_t angle;
        int16_t dmDuplex;
    };
    // The public values name the binding by the page's direction, so a quarter turn swaps them:
    // setting 1 is 3 at 0 and 180 degrees but 2 at 90. Setting 0, one-sided, is 1 in the public
    // field.
    for (const ToPublic& c : {ToPublic {1, 0, 3}, ToPublic {1, 90, 2}, ToPublic {2, 0, 2}, ToPublic {2, 270, 3},
             ToPublic {0, 0, 1}, ToPublic {1, 180, 3}}) {
        setSetting(eAttr_Duplex, c.duplex);
        setSetting(eAttr_Orientation, c.angle);
        EXPECT_EQ(getI16(publicFields().data(), kDuplex), c.dmDuplex) << c.duplex << "@" << c.angle;
    }
    // Without an angle the choice between 2 and 3 cannot be made, so the duplex bit is cleared.
    setSetting(eAttr_Orientation, kAbsent);
    EXPECT_FALSE(hasField(publicFields().data(), kDuplexBit));

    struct ToSettings {
        int16_t dmDuplex;
        int16_t orientation;
        int16_t duplex;
    };
    // The orientation that arrives with the duplex field decides, not the current angle: the angle
    // starts at 0, yet 3 with landscape gives 2, as it would for a page already turned. An unknown
    // duplex such as 9 becomes 0.
    for (const ToSettings& c : {ToSettings {3, 1, 1}, ToSettings {3, 2, 2}, ToSettings {2, 1, 2}, ToSettings {2, 2, 1},
             ToSettings {1, 1, 0}, ToSettings {9, 2, 0}}) {
        setSetting(eAttr_Orientation, 0);
        setSetting(eAttr_Duplex, 5);
        apply(kDuplexBit | kOrientationBit, {{kDuplex, c.dmDuplex}, {kOrientation, c.orientation}});
        EXPECT_EQ(setting(eAttr_Duplex), c.duplex) << c.dmDuplex << "/" << c.orientation;
    }
    // Without the orientation bit the duplex field is not used.
    setSetting(eAttr_Duplex, 5);
    apply(kDuplexBit, {{kDuplex, 3}});
    EXPECT_EQ(setting(eAttr_Duplex), 5);
}

TEST_F(DevModeMappingTest, CollateFollowsTheCopyMode)
{
    struct ToPublic {
        int16_t mopy;
        int16_t collate;
        bool bit;
        int16_t dmCollate;
    };
    // Both the copy mode and the setting are needed. With copy mode 0 the bit is cleared and the
    // value is 0 even though the setting asks for collation.
    for (const ToPublic& c : {ToPublic {1, 1, true, 1}, ToPublic {1, 0, true, 0}, ToPublic {0, 1, false, 0},
             ToPublic {1, kAbsent, false, 0}}) {
        setConfig(eAttr_MopyMode, c.mopy);
        setSetting(eAttr_Collate, c.collate);
        const auto dm = publicFields();
        EXPECT_EQ(hasField(dm.data(), kCollateBit), c.bit) << c.mopy << "/" << c.collate;
        EXPECT_EQ(getI16(dm.data(), kCollate), c.dmCollate) << c.mopy << "/" << c.collate;
    }
    struct ToSettings {
        bool bit;
        int16_t dmCollate;
        int16_t mopy;
        int16_t collate;
    };
    // 9 marks an untouched setting, and it survives just for the unknown value 2. A missing bit
    // does not keep the old value here, unlike copies: it writes 0. Copy mode 0 also turns a
    // request for 1 into 0.
    for (const ToSettings& c : {ToSettings {true, 1, 1, 1}, ToSettings {true, 1, 0, 0}, ToSettings {true, 2, 1, 9},
             ToSettings {false, 1, 1, 0}, ToSettings {true, 0, 1, 0}}) {
        setConfig(eAttr_MopyMode, c.mopy);
        setSetting(eAttr_Collate, 9);
        apply(c.bit ? kCollateBit : 0, {{kCollate, c.dmCollate}});
        EXPECT_EQ(setting(eAttr_Collate), c.collate) << c.bit << "/" << c.dmCollate << "/" << c.mopy;
    }
}

// The printer's options and its answers put the copy mode into the model
// information of the configuration: read there, a collation request is
// kept. Read only among the configuration's own entries it was lost.
TEST_F(DevModeMappingTest, TheCopyModeInTheModelInformationKeepsTheCollation)
{
    // Removes the direct entry, so that the copy mode can come from the model information alone.
    setConfig(eAttr_MopyMode, kAbsent);
    for (const int16_t mopy : {int16_t {1}, int16_t {0}}) {
        SCOPED_TRACE(mopy);
        auto* info = new GAttributeComposite(eAttr_ModelInfo);
        info->insert(new GValueAttribute(mopy, eAttr_MopyMode));
        // Deletes the model information of the pass before, or the old copy mode would remain
        // beside the new one.
        setIn(&m_driver.config(), eAttr_ModelInfo, kAbsent);
        m_driver.config().insert(info);
        // The insertion above bypasses setConfig(), so the driver has to be told here that its
        // configuration changed.
        m_driver.invalidate(nullptr);
        setSetting(eAttr_Collate, 9);
        apply(kCollateBit, {{kCollate, 1}});
        // The request is for 1, so the result equals the copy mode: kept with 1, turned into 0
        // with 0. The 9 set before rules out an untouched setting.
        EXPECT_EQ(setting(eAttr_Collate), mopy);
        const auto dm = publicFields();
        EXPECT_EQ(hasField(dm.data(), kCollateBit), mopy == 1);
        EXPECT_EQ(getI16(dm.data(), kCollate), mopy);
    }
}

TEST_F(DevModeMappingTest, ImageColourMatchingBothWays)
{
    struct Case {
        int16_t enabled;
        int16_t method;
        int16_t intent;
        bool methodBit;
        uint32_t dmMethod;
        bool intentBit;
        uint32_t dmIntent;
    };
    // Setting methods 0 and 2 map to 1 and 2, and 3 also gives 2. The intents 1, 2 and 3 become 1,
    // 3 and 4. The unknown pair 7 and 9 sets neither bit. With matching switched off the method is
    // still reported, as 1, which means none in a DEVMODE.
    const Case cases[] = {
        {1, 0, 1, true, 1, true, 1},
        {1, 2, 2, true, 2, true, 3},
        {1, 3, 3, true, 2, true, 4},
        {1, 7, 9, false, 0, false, 0},
        {0, 1, 1, true, 1, false, 0},
    };
    for (const Case& c : cases) {
        setSetting(eAttr_IcmEnabled, c.enabled);
        setSetting(eAttr_IcmMethod, c.method);
        setSetting(eAttr_IcmIntent, c.intent);
        std::vector<uint8_t> dm = m_image;
        // The bits are cleared first, so those found afterwards were set by this call and do not
        // come from the defaults.
        putU32(dm.data(), kFields, 0);
        ASSERT_EQ(m_devmode->fromSettings(m_settings.get(), dm.data()), 1);
        EXPECT_EQ(hasField(dm.data(), kICMMethodBit), c.methodBit) << c.method;
        if (c.methodBit) {
            EXPECT_EQ(getU32(dm.data(), kICMMethod), c.dmMethod) << c.method;
        }
        // For the row with matching off the intent bit is left unchecked; its false in the table
        // just skips the value comparison.
        if (c.enabled == 1) {
            EXPECT_EQ(hasField(dm.data(), kICMIntentBit), c.intentBit) << c.intent;
        }
        if (c.intentBit) {
            EXPECT_EQ(getU32(dm.data(), kICMIntent), c.dmIntent) << c.intent;
        }
    }
    setSetting(eAttr_IcmEnabled, 1);
    struct Back {
        uint32_t method;
        uint32_t intent;
        int16_t settingMethod;
        int16_t settingIntent;
    };
    // Methods 2 and 4 both come back as 1, so a setting of 2 or 3 does not survive a round trip.
    // The settings are not reset between rows: intent 8 follows a row that left 3, so the 0 it
    // gives was written and is not the old value.
    for (const Back& c :
        {Back {2, 1, 1, 1}, Back {4, 2, 1, 0}, Back {1, 3, 0, 2}, Back {9, 4, 0, 3}, Back {0, 8, 0, 0}}) {
        // These two fields are 32 bits wide, whereas apply() writes 16-bit values.
        std::vector<uint8_t> dm = m_image;
        putU32(dm.data(), kFields, kICMMethodBit | kICMIntentBit);
        putU32(dm.data(), kICMMethod, c.method);
        putU32(dm.data(), kICMIntent, c.intent);
        ASSERT_EQ(m_devmode->toSettings(dm.data(), m_settings.get()), 1);
        EXPECT_EQ(setting(eAttr_IcmMethod), c.settingMethod) << c.method;
        EXPECT_EQ(setting(eAttr_IcmIntent), c.settingIntent) << c.intent;
    }
}

TEST_F(DevModeMappingTest, FixUpsForColourAndCollation)
{
    struct Case {
        uint32_t flags;
        int16_t kind;
        int16_t color;
    };
    // The colour is forced to monochrome when flag 0x80 is set and value 339 is 0 or 2. With 339
    // at 1, or without the flag, it stays 2.
    for (const Case& c : {Case {0x80, 0, 1}, Case {0x80, 2, 1}, Case {0x80, 1, 2}, Case {0, 0, 2}}) {
        m_driver.setApplicationFlags(c.flags);
        setConfig(eAttr_ConfigValue339, c.kind);
        // adjustColor() works on the object's own image, which keeps the result of the row before,
        // so the field is set back to colour each time. adjustCollate() below takes a buffer
        // instead.
        putI16(m_devmode->image(), kColor, 2);
        ASSERT_EQ(m_devmode->adjustColor(), 1);
        EXPECT_EQ(getI16(m_devmode->image(), kColor), c.color) << c.flags << "/" << c.kind;
    }

    struct Collate {
        uint16_t spec;
        int16_t mopy;
        bool bit;
        int16_t collate;
        bool bitAfter;
        int16_t collateAfter;
    };
    // At version 0x401 the copy mode decides whatever the fields said: 1 sets the bit and the
    // value 1, even over a 5, and 0 clears both. The rows with 0x400 and 0x320 come out as they
    // went in.
    const Collate collates[] = {
        {0x401, 1, false, 0, true, 1},
        {0x401, 1, true, 5, true, 1},
        {0x400, 1, true, 0, true, 0},
        {0x401, 0, true, 1, false, 0},
        {0x320, 0, true, 1, true, 1},
    };
    for (const Collate& c : collates) {
        setConfig(eAttr_MopyMode, c.mopy);
        std::vector<uint8_t> dm = m_image;
        putU16(dm.data(), kSpecVersionAt, c.spec);
        setField(dm.data(), kCollateBit, c.bit);
        putI16(dm.data(), kCollate, c.collate);
        ASSERT_EQ(m_devmode->adjustCollate(dm.data()), 1);
        EXPECT_EQ(hasField(dm.data(), kCollateBit), c.bitAfter) << c.spec << "/" << c.mopy;
        EXPECT_EQ(getI16(dm.data(), kCollate), c.collateAfter) << c.spec << "/" << c.mopy;
    }
}

TEST_F(DevModeMappingTest, FieldCheckMasks)
{
    int answer = 0;
    EXPECT_EQ(checkMask(m_image, 0, &answer), 0u);
    EXPECT_EQ(answer, 1);

    struct Case {
        const char* what;
        uint32_t setBits;
        uint32_t clearBits;
        std::vector<std::pair<size_t, int16_t>> values;
        uint32_t mask;
    };
    // The mask uses the bits of the fields word, so faults add up: orientation 0x1, copies 0x100
    // and colour 0x800 make 0x901. Some checks report a pair: a bad resolution gives 0x400 and
    // 0x2000, and a paper width or length alone gives 0xC. Most rows change a value and rely on
    // its bit being on in the defaults.
    const Case cases[] = {
        {"orientation 3", 0, 0, {{kOrientation, 3}}, 0x1},
        {"unsupported resolution", 0, 0, {{kPrintQuality, 333}, {kYResolution, 333}}, 0x2400},
        {"preset", 0, kYResolutionBit, {{kPrintQuality, -2}}, 0},
        {"unknown preset", 0, kYResolutionBit, {{kPrintQuality, -7}}, 0x400},
        {"paper width", kPaperWidthBit, 0, {}, 0xC},
        {"paper length", kPaperLengthBit, 0, {}, 0xC},
        {"paper size the printer lacks", 0, 0, {{kPaperSize, 70}}, 0x2},
        {"custom size, strict", 0, 0, {{kPaperSize, 17000}}, 0x2},
        {"form source without assignments", 0, 0, {{kDefaultSource, 15}}, 0x200},
        {"tray", 0, 0, {{kDefaultSource, 2}}, 0},
        {"media pseudo-source", 0, 0, {{kDefaultSource, 300}}, 0},
        {"unknown source", 0, 0, {{kDefaultSource, 77}}, 0x200},
        {"copies 100", 0, 0, {{kCopies, 100}}, 0x100},
        {"copies 0", 0, 0, {{kCopies, 0}}, 0x100},
        {"colour 3", 0, 0, {{kColor, 3}}, 0x800},
        {"duplex 4", 0, 0, {{kDuplex, 4}}, 0x1000},
        {"collate 2", 0, 0, {{kCollate, 2}}, 0x8000},
        {"form name offered", kFormNameBit, 0, {}, 0},
        {"spec 0x300", 0, 0, {{kSpecVersionAt, 0x300}}, 0},
        {"three faults", 0, 0, {{kOrientation, 0}, {kCopies, 100}, {kColor, 0}}, 0x901},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dm = m_image;
        putU32(dm.data(), kFields, (getU32(dm.data(), kFields) | c.setBits) & ~c.clearBits);
        // A name the printer offers, so that the form check passes wherever its bit is set and the
        // mask shows the row's own fault.
        putName(dm.data(), kFormName, u"Letter");
        for (const auto& [at, value] : c.values)
            putI16(dm.data(), at, value);
        EXPECT_EQ(checkMask(dm, 1, &answer), c.mask) << c.what;
        // An old version is refused as a whole: the answer is 0 although the mask names no field.
        // A caller that looked at the mask alone would take this for a pass.
        if (std::string_view(c.what) == "spec 0x300") {
            EXPECT_EQ(answer, 0);
        }
        // Any other mode stops at the first failure: the lowest check's bits.
        const uint32_t first = checkMask(dm, 0);
        if (c.mask != 0) {
            EXPECT_NE(first, 0u) << c.what;
            // The first failure must be part of the full mask; which part it is depends on the
            // order of the checks.
            EXPECT_EQ(first & c.mask, first) << c.what;
        }
    }
    std::vector<uint8_t> three = m_image;
    putI16(three.data(), kOrientation, 0);
    putI16(three.data(), kCopies, 100);
    // Orientation is checked ahead of copies, so 0x1 comes back without 0x100.
    EXPECT_EQ(checkMask(three, 0), 0x1u);
}

TEST_F(DevModeMappingTest, FieldChecksThatDependOnTheConfiguration)
{
    struct Case {
        const char* what;
        std::function<void()> configure;
        std::vector<std::pair<size_t, int16_t>> values;
        uint32_t extraBits;
        const char16_t* form;
        uint32_t mask;
    };
    // Makes a new database on each call, because two rows use it and the configuration's copy is
    // deleted after each row.
    auto assignments = [this] {
        auto* database = new GFormToTrayDatabase(eAttr_FormToTrayDatabase);
        database->assign(101, 9, 3);
        m_driver.config().insert(database);
    };
    // With assignments present the source rules turn round: the form source 15 passes and tray 2
    // is refused, the opposite of the table in FieldCheckMasks. In the duplex row the public value
    // 2 on a portrait page means setting 2, which a range ending at 1 does not contain.
    // "Executive" is known to the spooler but not offered by the printer, while "Tabloid Extra" is
    // unknown to the spooler; both give 0x10000.
    const Case cases[] = {
        {"relaxed forms take a custom size", [this] { setConfig(eAttr_RelaxedFormMatching, 1); }, {{kPaperSize, 17000}},
            0, u"Letter", 0},
        {"assigned trays take the form source only", assignments, {{kDefaultSource, 15}}, 0, u"Letter", 0},
        {"assigned trays refuse a tray", assignments, {{kDefaultSource, 2}}, 0, u"Letter", 0x200},
        {"duplex outside the range",
            [this] { replaceConfigList(eAttr_DuplexRange, new GRangeAttribute(0, 1, 1, 0, eAttr_DuplexRange)); },
            {{kDuplex, 2}}, 0, u"Letter", 0x1000},
        {"collate without copy mode", [this] { setConfig(eAttr_MopyMode, 0); }, {{kCollate, 1}}, 0, u"Letter", 0x8000},
        {"a form the printer does not offer", [] {}, {}, kFormNameBit, u"Executive", 0x10000},
        {"a form the spooler does not have", [] {}, {}, kFormNameBit, u"Tabloid Extra", 0x10000},
    };
    for (const Case& c : cases) {
        // Renews the objects before the row's configuration is put in place, so that the baseline
        // image is built from the ordinary configuration.
        SetUp();
        c.configure();
        std::vector<uint8_t> dm = m_image;
        putU32(dm.data(), kFields, getU32(dm.data(), kFields) | c.extraBits);
        putName(dm.data(), kFormName, c.form);
        for (const auto& [at, value] : c.values)
            putI16(dm.data(), at, value);
        EXPECT_EQ(checkMask(dm, 1), c.mask) << c.what;
        // The driver is shared by the rows, so what configure() may have changed is put back here:
        // no assignments, no relaxed matching, copy mode 1 and the duplex range up to 2. A row
        // that touches another entry needs its own line.
        replaceConfigList(eAttr_FormToTrayDatabase, nullptr);
        setConfig(eAttr_RelaxedFormMatching, kAbsent);
        setConfig(eAttr_MopyMode, 1);
        replaceConfigList(eAttr_DuplexRange, new GRangeAttribute(0, 2, 1, 0, eAttr_DuplexRange));
    }
}

TEST_F(DevModeMappingTest, TheDefaultsPassTheChecksWithTheirFormName)
{
    // A new DEVMODE names the form "Letter"; the spooler offers it, so the
    // driver's own DEVMODE passes.
    GNTDevMode fresh(m_driver, nullptr);
    std::vector<uint8_t> dm(kTotalSize);
    ASSERT_EQ(fresh.copyTo(asDevMode(dm)), 1);
    EXPECT_TRUE(hasField(dm.data(), kFormNameBit));
    // Starts at 1 so that the 0 expected below has to be written by the check.
    uint32_t mask = 1;
    EXPECT_EQ(fresh.checkFields(0, asDevMode(dm), mask), 1);
    EXPECT_EQ(mask, 0u);
    // The bare mapping has no spooler forms to match.
    struct BareDevMode : GDevMode {
        using GDevMode::GDevMode;
        uint16_t specVersion() const override { return kSpecVersion; }
        int isUsable() const override { return 1; }
    } bare(&m_driver);
    // The same bytes passed just before. Here the form name is the one field refused, so the
    // difference lies in the spooler lookup that GNTDevMode adds.
    EXPECT_EQ(bare.checkFields(0, asDevMode(dm), mask), 0);
    EXPECT_EQ(mask, kFormNameBit);
}

}  // namespace
