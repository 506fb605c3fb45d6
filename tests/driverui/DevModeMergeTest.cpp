/*
 * Checks what a GNTDevMode takes over when a DEVMODE buffer is merged into it, and what it keeps
 * of its own. The fixture edits a default settings tree and turns it into bytes through
 * writeSettings and copyTo. Three tests merge such bytes into a new GNTDevMode and read back its
 * tree or its raw image. The last one calls setPrinter on an image instead. Source and target
 * share one test driver, so a buffer counts as the driver's own until a test alters it.
 */
#include "driverui/DevModeLayout.h"
#include "driverui/DevModeSettings.h"
#include "driverui/GNTDevMode.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "tests/driverui/DevModeTestDriver.h"
#include "tests/driverui/DevModeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using kv::test::asDevMode;
using kv::test::DevModeTestDriver;
using namespace DevModeLayout;

class DevModeMergeTest : public ::testing::Test {
protected:
    // A DEVMODE of this driver whose tree has `copies` copies and whatever
    // `change` does to it.
    std::vector<uint8_t> devmodeWith(int16_t copies, void (*change)(GAttributeComposite&) = nullptr)
    {
        // The tree is owned here because writeSettings is only lent it. The hook runs after copies
        // and orientation are set, so it can override both.
        std::unique_ptr<GAttributeComposite> settings(DevModeTestDriver::makeDefaultSettings());
        DevModeSettings::setValue(settings.get(), eAttr_Copies, copies);
        DevModeSettings::setValue(settings.get(), eAttr_Orientation, 90);
        if (change) change(*settings);
        GNTDevMode devmode(m_driver, nullptr);
        EXPECT_EQ(devmode.writeSettings(settings.get()), 1);
        std::vector<uint8_t> bytes(kTotalSize);
        EXPECT_EQ(devmode.copyTo(asDevMode(bytes)), 1);
        return bytes;
    }
    static int16_t value(const GAttributeComposite* tree, int32_t key)
    {
        // No test expects -1, so a lookup that leaves v untouched cannot pass for a found value.
        int16_t v = -1;
        DevModeSettings::value(tree, key, v);
        return v;
    }

    // Declared before the driver, so the services are constructed first and outlive it.
    kv::test::DevModeServices m_services;
    DevModeTestDriver m_driver;
};

TEST_F(DevModeMergeTest, AForeignOrShortDevModeChangesOnlyWhatItsPublicFieldsSay)
{
    std::vector<uint8_t> foreign =
        devmodeWith(7, [](GAttributeComposite& s) { DevModeSettings::setText(&s, eAttr_MediaTypeName, "Recycled"); });
    // One altered byte at the start of the driver name is enough for the whole tree to be
    // disregarded.
    foreign[kDriverName] = 'X';
    std::vector<uint8_t> shortOne =
        devmodeWith(7, [](GAttributeComposite& s) { DevModeSettings::setText(&s, eAttr_MediaTypeName, "Recycled"); });
    putU16(shortOne.data(), kDriverExtraAt, 951);  // 1171 bytes in all
    // Each buffer is merged into its own GNTDevMode, so the second pass cannot succeed on values
    // left by the first.
    for (const auto* bytes : {&foreign, &shortOne}) {
        GNTDevMode devmode(m_driver, nullptr);
        ASSERT_EQ(devmode.mergeFrom(asDevMode(*bytes)), 1);
        EXPECT_EQ(value(devmode.settings(), eAttr_Copies), 7);
        EXPECT_EQ(value(devmode.settings(), eAttr_Orientation), 90);
        // "Plain" comes from makeDefaultSettings. "Recycled" was only in the source buffer's tree
        // and must not arrive, although copies and orientation do.
        RWCString media;
        DevModeSettings::text(devmode.settings(), eAttr_MediaTypeName, media);
        EXPECT_EQ(media, RWCString("Plain")) << "the tree stays the held one";
    }
}

TEST_F(DevModeMergeTest, ApplicationFlagsAndTimeZoneComeAlongWithTheTree)
{
    std::vector<uint8_t> bytes = devmodeWith(3);
    putU32(bytes.data(), kAppFlags, 0x1234);
    putI16(bytes.data(), kTimeZone, -300);
    GNTDevMode devmode(m_driver, nullptr);
    ASSERT_EQ(devmode.mergeFrom(asDevMode(bytes)), 1);
    EXPECT_EQ(getU32(devmode.image(), kAppFlags), 0x1234u);
    EXPECT_EQ(getI16(devmode.image(), kTimeZone), -300);
    EXPECT_EQ(devmode.mergeFrom(nullptr), 0);
    EXPECT_EQ(devmode.copyTo(nullptr), 0);
}

TEST_F(DevModeMergeTest, LibraryListsNeverComeFromADevMode)
{
    // A DEVMODE whose tree names its own plug-in, at the top and deeper.
    std::vector<uint8_t> bytes = devmodeWith(4, [](GAttributeComposite& s) {
        // The default tree already has a plug-in list, so it is removed first and the buffer
        // carries only the replacement.
        DevModeSettings::removeEverywhere(&s, eAttr_UiPluginList);
        auto* plugins = new GAttributeComposite(eAttr_UiPluginList);
        plugins->insert(new GStringAttribute("/tmp/evil.so", 0));
        s.insert(plugins);
        // This list sits one level down inside an otherwise ordinary composite. The merge has to
        // drop the inner list yet keep the composite around it, which the last check confirms.
        auto* nested = new GAttributeComposite(eAttr_PrintQualityPresets);
        auto* addOns = new GAttributeComposite(eAttr_AddOnList);
        addOns->insert(new GStringAttribute("../../evil", 0));
        nested->insert(addOns);
        s.insert(nested);
    });
    GNTDevMode devmode(m_driver, nullptr);
    ASSERT_EQ(devmode.mergeFrom(asDevMode(bytes)), 1);
    EXPECT_EQ(value(devmode.settings(), eAttr_Copies), 4) << "the rest of the tree is taken";
    const auto* plugins =
        dynamic_cast<GAttributeComposite*>(DevModeSettings::child(devmode.settings(), eAttr_UiPluginList));
    ASSERT_NE(plugins, nullptr);
    ASSERT_EQ(plugins->entries(), 1u);
    EXPECT_EQ(static_cast<GStringAttribute*>(plugins->childAt(0))->value(), RWCString("KVUIPLG"));
    EXPECT_EQ(devmode.settings()->findByKey(eAttr_AddOnList), nullptr);
    EXPECT_NE(DevModeSettings::child(devmode.settings(), eAttr_PrintQualityPresets), nullptr);
}

TEST_F(DevModeMergeTest, TheDriverNameIsRewrittenOnlyWhenItDiffers)
{
    GNTDevMode devmode(m_driver, nullptr);
    // This byte is a marker: it survives the first setPrinter because the names agree, and turns
    // to 0 once a differing name makes the field be rewritten.
    devmode.image()[kDriverName + 20] = 0x77;  // past the name's end: not looked at
    ASSERT_EQ(devmode.setPrinter(&m_driver), 1);
    EXPECT_EQ(devmode.image()[kDriverName + 20], 0x77);
    m_driver.setDriverName(RWWString(u"KV Other"));
    m_driver.setPrinterName(RWWString(u"Printer in room 4"));
    ASSERT_EQ(devmode.setPrinter(&m_driver), 1);
    EXPECT_EQ(devmode.driverName().str(), u"KV Other");
    EXPECT_EQ(devmode.image()[kDriverName + 20], 0);
    EXPECT_EQ(devmode.deviceName().str(), u"Printer in room 4");
}

}  // namespace
