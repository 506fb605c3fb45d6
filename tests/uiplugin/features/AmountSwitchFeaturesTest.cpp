// The installed memory amount, the disk switch that sets it, the switch
// offered with collation and the mass-storage fonts switch, which carries a
// change into the printer's own settings.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GSettingsStore.h"
#include "engine/foundation/osfactry.h"
#include "tests/uiplugin/SheetHarness.h"
#include "uiplugin/features/GAmountSwitchFeature.h"
#include "uiplugin/features/GConditionalSwitchFeature.h"
#include "uiplugin/features/GDecimalAmountFeature.h"
#include "uiplugin/features/GMassStorageFontsFeature.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Returned by documentValue for a missing key. It matches no expected value in the tables, so a
// key that was never written fails the comparison instead of passing as 0.
constexpr int32_t kNoSwitchValue = -12345;

class AmountSwitchFeaturesTest : public kv::test::SheetHarness {
protected:
    void SetUp() override
    {
        SheetHarness::SetUp();
        // A fatal assertion in the base only leaves the base's own SetUp, so without this check
        // the next line would use a model that may not have been built.
        if (HasFatalFailure()) return;
        m_configuration = m_model->configurationAccess().node();
        ASSERT_NE(m_configuration, nullptr);
    }

    // The document value, or none, where the settings tree keeps the key.
    void setOrDrop(int32_t key, std::optional<int16_t> value)
    {
        // Dropping comes first, so that an empty value leaves the key missing and a second insert
        // does not put a duplicate beside the first.
        kv::test::dropAllKeys(m_settings, key);
        if (value) m_model->settingsOf(key).node()->insert(new GValueAttribute(*value, key));
    }

    // Does for the device defaults what setOrDrop does for the document: an empty value leaves the
    // key missing there, which the tests need to tell missing from 0.
    void setDevice(int32_t key, std::optional<int16_t> value)
    {
        MPersistentObject* device = m_model->deviceDefaultsAccess().node();
        kv::test::dropAllKeys(device, key);
        if (value) device->insert(new GValueAttribute(*value, key));
    }

    int32_t documentValue(int32_t key)
    {
        int32_t value = 0;
        // The result of getValue tells a stored 0 from a missing key; the value alone could not.
        return m_model->settingsOf(key).getValue(key, value) ? value : kNoSwitchValue;
    }

    MPersistentObject* m_configuration = nullptr;
};

TEST_F(AmountSwitchFeaturesTest, TheDiskSwitchSetsTheAmountAndCollationFirst)
{
    // The stored amounts count only as a pair: with 800 under key 336 and nothing under 337,
    // switching off still gives 414, and 900 under 337 alone still gives 1157. With both present,
    // 0 takes 800 and 1 takes 900. The collation keys follow the switch only when key 855 is
    // exactly 1, as 0 for off and 1 for any of the tested non-zero values; with 0, 2 or nothing
    // there they stay as they were.
    const struct {
        std::optional<int16_t> off, on;    // keys 336 and 337
        std::optional<int16_t> collation;  // key 855
        int16_t value;
        int16_t amount;
        int16_t collationKeys;  // 310 and 292, 7 when left
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, 0, 414, 7},
        {std::nullopt, std::nullopt, std::nullopt, 1, 1157, 7},
        {std::nullopt, std::nullopt, std::nullopt, 3, 1157, 7},
        {800, std::nullopt, 0, 0, 414, 7},
        {std::nullopt, 900, 2, 1, 1157, 7},
        {800, 900, std::nullopt, 0, 800, 7},
        {800, 900, std::nullopt, 1, 900, 7},
        {800, 900, 1, 0, 800, 0},
        {std::nullopt, std::nullopt, 1, 2, 1157, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.off.value_or(-1) << " " << c.on.value_or(-1) << " "
                                        << c.collation.value_or(-1));
        setOrDrop(eAttr_Key336, c.off);
        setOrDrop(eAttr_Key337, c.on);
        setOrDrop(eAttr_Key855, c.collation);
        // The seeds 5 and 7 are results the switch does not produce here, so an amount that was
        // not written fails and an untouched collation key shows as 7.
        put(eAttr_InstalledMemory, 5);
        put(eAttr_CollationAvailable, 7);
        put(eAttr_Collate, 7);
        // Starts from the opposite state, so that each row is a real change of the disk key and
        // changedInEdit has something to report.
        put(eAttr_DiskInstalled, c.value == 0 ? 1 : 0);
        GAmountSwitchFeature feature(m_model.get());
        // The edit has to be open before setValue, because changedInEdit is asked about changes
        // made since this call.
        m_model->beginChange(nullptr);
        EXPECT_EQ(feature.setValue(c.value), 1);
        EXPECT_EQ(documentValue(eAttr_InstalledMemory), c.amount);
        EXPECT_EQ(documentValue(eAttr_CollationAvailable), c.collationKeys);
        EXPECT_EQ(documentValue(eAttr_Collate), c.collationKeys);
        // The value is stored as given: 3 selects the amount for on but is not reduced to 1.
        EXPECT_EQ(documentValue(eAttr_DiskInstalled), c.value);
        EXPECT_EQ(feature.amount(), c.amount);
        EXPECT_EQ(feature.changedInEdit(), 1);
        m_model->endChange();
    }
}

TEST_F(AmountSwitchFeaturesTest, TheHeldJobIsWrittenOnlyWithTheDevicesSupport)
{
    // Only support 1 lets the write through. The answer is not a plain success flag: support 2
    // answers 2 and still writes nothing, while a missing key answers like 0.
    const struct {
        std::optional<int16_t> support;  // the device's 441
        int answer;
        int16_t heldJob;  // 520 afterwards, read back through the feature
    } cases[] = {{1, 1, 3}, {0, 0, 0}, {2, 2, 0}, {std::nullopt, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.support.value_or(-1));
        setDevice(eAttr_HeldJobEnable, c.support);
        put(eAttr_HeldJob, 9);
        GAmountSwitchFeature feature(m_model.get());
        EXPECT_EQ(feature.setHeldJob(3), c.answer);
        // Without support the document keeps the seeded 9, yet heldJob below answers 0, so the
        // getter depends on the device's support as well as on the stored value.
        EXPECT_EQ(documentValue(eAttr_HeldJob), c.support == 1 ? 3 : 9);
        EXPECT_EQ(feature.heldJob(), c.heldJob);
    }
}

TEST_F(AmountSwitchFeaturesTest, TheDiskSwitchReportsItsOwnKeysAndReadsItsOthers)
{
    GAmountSwitchFeature feature(m_model.get());
    for (int32_t key : {eAttr_DiskInstalled, eAttr_HeldJobEnable, eAttr_Key925, eAttr_InstalledMemory}) {
        SCOPED_TRACE(key);
        // Seeded before the edit opens, so that only the step from 0 to 1 counts as a change
        // within it.
        put(key, 0);
        m_model->beginChange(nullptr);
        m_model->documentSettings().setValue(key, 1);
        // The amount is written by this feature, but a change of it does not count as a change of
        // the switch.
        EXPECT_EQ(feature.changedInEdit(), key == eAttr_InstalledMemory ? 0 : 1);
        m_model->endChange();
    }
    // A missing key 928 counts as enabled, and so does any tested value other than 0, including
    // -1.
    const struct {
        std::optional<int16_t> stored;
        int enabled;
    } flags[] = {{std::nullopt, 1}, {0, 0}, {3, 1}, {-1, 1}};
    for (const auto& c : flags) {
        setOrDrop(eAttr_Key928, c.stored);
        EXPECT_EQ(feature.enabled928(), c.enabled) << c.stored.value_or(-1);
    }
    // Here missing means 0, the opposite of key 928 above.
    setOrDrop(eAttr_Key925, std::nullopt);
    EXPECT_EQ(feature.value925(), 0);
    // The two keys live in different places: 319 is read from the document and 519 from the device
    // defaults.
    put(eAttr_Key319, 4);
    setDevice(eAttr_Key519, 6);
    EXPECT_EQ(feature.value319(), 4);
    EXPECT_EQ(feature.deviceValue519(), 6);
}

TEST_F(AmountSwitchFeaturesTest, WholeJobCopiesAreOfferedOnlyWithCollationAtOne)
{
    // Availability must equal 1; being non-zero is not enough, as the row with 2 shows.
    const struct {
        std::optional<int16_t> collation;
        int offered;
    } cases[] = {{1, 1}, {0, 0}, {2, 0}, {std::nullopt, 0}};
    // One feature serves all rows, so isOffered has to read the model on each call and may not
    // keep an answer from construction.
    GConditionalSwitchFeature feature(m_model.get());
    EXPECT_EQ(feature.key(), eAttr_WholeJobCopies);
    for (const auto& c : cases) {
        setOrDrop(eAttr_CollationAvailable, c.collation);
        EXPECT_EQ(feature.isOffered(), c.offered) << c.collation.value_or(-1);
    }
}

TEST_F(AmountSwitchFeaturesTest, TypedAmountsAreComparedWithTheRangeBeforeTheyAreNarrowed)
{
    // Replaces whatever range the configuration came with, so that the limits 100 and 5000 used in
    // the rows are known.
    kv::test::dropAllKeys(m_configuration, eAttr_AvailableMemory);
    m_configuration->insert(new GRangeAttribute(100, 5000, 25, 400, eAttr_AvailableMemory));
    setOrDrop(eAttr_Key336, std::nullopt);
    GDecimalAmountFeature feature(m_model.get());
    EXPECT_EQ(feature.defaultAmount(), 414);
    // The typed number is multiplied by 100, rounded, and then compared with 100 to 5000; a result
    // outside gives the default. "1,50" becomes 150, and "0,996" becomes 99.6, which rounds to 100
    // and is just accepted. Blanks, a plus sign and trailing text such as " MB" do not disturb the
    // number. Narrowing first would let bad input through: "700" is 70000, which wraps to 4464 in
    // 16 bits, and "657,36" is 65736, which wraps to 200.
    const struct {
        const char16_t* text;
        char16_t separator;
        int16_t amount;
    } cases[] = {
        {u"1,50", u',', 150},
        {u"1.5", u'.', 150},
        {u"  +2,25 MB", u',', 225},
        {u"50", u',', 5000},
        {u"1", u'.', 100},
        {u"0,994", u',', 414},  // 99.9 rounds to 99, below the minimum
        {u"0,996", u',', 100},
        {u"50,01", u',', 414},  // one past the maximum
        {u"abc", u'.', 414},    // no number counts as 0
        {u"-2", u'.', 414},
        // Hundredths that a 16-bit amount would wrap into the range.
        {u"700", u'.', 414},
        {u"657,36", u',', 414},
        {u"99999999999999999999", u'.', 414},
        {u"1e300", u'.', 414},
        {u"\u00e9", u'.', 414},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kv::platform::utf16ToUtf8(c.text));
        EXPECT_EQ(feature.amountFromText(RWWString(c.text), c.separator), c.amount);
    }
    // The document's own default replaces 414.
    setOrDrop(eAttr_Key336, 1200);
    EXPECT_EQ(feature.amountFromText(RWWString(u"700"), u'.'), 1200);
    put(eAttr_DiskInstalled, 0);
    m_model->beginChange(nullptr);
    // An open edit alone is no change; only the disk key moving from 0 to 1 makes otherChanged
    // answer 1.
    EXPECT_EQ(feature.otherChanged(), 0);
    m_model->documentSettings().setValue(eAttr_DiskInstalled, 1);
    EXPECT_EQ(feature.otherChanged(), 1);
    m_model->endChange();
}

class MassStorageFontsTest : public AmountSwitchFeaturesTest {
protected:
    void SetUp() override
    {
        AmountSwitchFeaturesTest::SetUp();
        if (HasFatalFailure()) return;
        // The test opens its own store on the same printer, so it can preset values and see what
        // the feature wrote without asking the feature. The fixture owns the store.
        m_store.reset(GOSFactory::instance()->newSettingsStore(m_driver));
        ASSERT_NE(m_store, nullptr);
    }

    std::unique_ptr<GSettingsStore> m_store;
};

TEST_F(MassStorageFontsTest, OnlyAChangeReachesThePrintersSettings)
{
    // Off keeps the bits already set: 0x025 with 0x3C0 added is 0x3E5, and the flag stays as it
    // was, even at 0. The value 2 acts as off. On raises the flag but does not clear a disabled
    // storage, so 0x041 survives. Where value equals current, neither printer setting moves.
    const struct {
        int16_t current, value;
        int flagBefore;
        uint32_t maskBefore;
        int flagAfter;
        uint32_t maskAfter;
    } cases[] = {
        // Off sets the four DIMM bits and nothing else.
        {1, 0, 1, 0x025, 1, 0x3E5},
        {1, 2, 0, 0x000, 0, 0x3C0},
        // On sets the flag and leaves the storages.
        {0, 1, 0, 0x041, 1, 0x041},
        // The current value changes no printer value.
        {1, 1, 0, 0x000, 0, 0x000},
        {0, 0, 1, 0x000, 1, 0x000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " to " << c.value);
        // Both presets must succeed, or the values read back after the change would prove nothing
        // about it.
        ASSERT_EQ(SetHasMassStorageFonts(c.flagBefore, *m_store), 1);
        ASSERT_EQ(SetDisabledFontStorages(*m_store, c.maskBefore), 1);
        put(eAttr_MassStorageFonts, c.current);
        GMassStorageFontsFeature feature(m_model.get());
        EXPECT_EQ(feature.setValue(c.value), 1);
        EXPECT_EQ(documentValue(eAttr_MassStorageFonts), c.value);
        EXPECT_EQ(HasMassStorageFonts(*m_store), c.flagAfter);
        EXPECT_EQ(DisabledFontStorages(*m_store), c.maskAfter);
        EXPECT_EQ(feature.massStorageFontsFlag(), c.flagAfter);
    }
}

TEST_F(MassStorageFontsTest, TheStorageOptionIsReadFromTheConfiguration)
{
    GMassStorageFontsFeature feature(m_model.get());
    // Only option 1 counts as present; 2 and a missing key both answer 0.
    const struct {
        std::optional<int16_t> option;
        int offered;
    } cases[] = {{1, 1}, {2, 0}, {std::nullopt, 0}};
    for (const auto& c : cases) {
        kv::test::dropAllKeys(m_configuration, eAttr_Key237);
        if (c.option) m_configuration->insert(new GValueAttribute(*c.option, eAttr_Key237));
        EXPECT_EQ(feature.hasStorageOption(), c.offered) << c.option.value_or(-1);
    }
    // A missing key 568 reads as 0, and the feature made earlier sees the 12 inserted afterwards,
    // so the value is not cached.
    kv::test::dropAllKeys(m_configuration, eAttr_Key568);
    EXPECT_EQ(feature.value568(), 0);
    m_configuration->insert(new GValueAttribute(12, eAttr_Key568));
    EXPECT_EQ(feature.value568(), 12);
}

}  // namespace
