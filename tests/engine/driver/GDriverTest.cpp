/*
 * Runs GDriver through a ProbeDriver whose printer, mappings and settings come from the test
 * support headers. The fixture installs a host factory, then gives the driver a device model and
 * three mapping tables. The tests change settings, the configuration or the locale and check what
 * the driver answers next. Several of them also build a second driver with no device model, to fix
 * what the same calls answer when there is nothing to ask. The last test goes through the shared
 * provider list, so it has to take its registration out again.
 */
#include "engine/driver/GDriver.h"

#include "engine/device/GCustomMediaSize.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GDeviceQuery.h"
#include "engine/foundation/GLocaleInfo.h"
#include "engine/foundation/GProvider.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/MIterator.h"
#include "engine/host/HostOSFactory.h"
#include "tests/engine/driver/DriverTestSupport.h"
#include "tests/engine/driver/JobContextTestSupport.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace {

using namespace kv::test;

// The host's services with a chosen country code in the locale snapshot.
class LocaleFactory : public kv::host::HostOSFactory {
public:
    // Builds a new snapshot on each call and reads country at that moment, so a test can change
    // the country between two calls on the same driver.
    GLocaleInfo* createLocaleInfo() override
    {
        auto* locale = new GLocaleInfo;
        locale->setCountryCode(country);
        return locale;
    }
    int32_t country = 1;
};

class GDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_factory = new LocaleFactory;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against some
        // other factory.
        ASSERT_TRUE(GOSFactory::install(m_factory));
        driver.setDeviceModel(testDeviceModel());
        // Each pair is system ID, then device ID. Forms 1 and 9 lead to the media with those
        // codes, and form 256 leads to custom size 16385.
        driver.setResourceMappings(mappingsOf(eAttr_ResourceMappings, {{1, 1}, {9, 9}, {256, 16385}}));
        // System IDs 15 and 16 belong to trays that are installed from the start. 17 leads to tray
        // 5 of the lower device, which is not.
        driver.setTrayMappings(mappingsOf(eAttr_DriverStoredObject, {{15, 1}, {16, 2}, {17, 5}}));
        driver.setCustomMappings(mappingsOf(eAttr_CustomFormMappings, {{300, 300}}));
        // The two media names give rise to the two generated forms, 16690 and 16691, that the form
        // tests expect.
        driver.makeSettings = [] { return testSettings({"Plain", "Glossy"}); };
    }
    // TearDown runs before the fixture's members are destroyed, so the factory is already gone
    // when driver's destructor runs.
    void TearDown() override { delete m_factory; }

    // Gives null when the key is absent or belongs to something other than a pool. It needs a
    // driver that has a configuration.
    GMediaPool* pool(int32_t key) { return dynamic_cast<GMediaPool*>(driver.configuration()->findByKey(key)); }

    // Passes a null pool on as a null medium, so a missing pool shows up as a failed check in the
    // caller.
    static GMedia* mediaOf(GMediaPool* pool, int16_t code)
    {
        return pool ? pool->findMedia(code, 0, 600, 600) : nullptr;
    }

    // Members are built in declaration order and destroyed in reverse, so this exists before
    // driver and outlasts it.
    TempStateRoot m_root;
    LocaleFactory* m_factory = nullptr;
    ProbeDriver driver {u"KV Quillmark Q80"};
    const uint16_t dpi600[2] = {600, 600};
};

// The pool is compared by address: mediaPool() has to hand out the object held in the
// configuration, not a copy of it.
TEST_F(GDriverTest, ReadersFollowTheDeviceModel)
{
    ASSERT_NE(driver.printer(), nullptr);
    EXPECT_EQ(driver.printer()->key(), eAttr_Printer);
    EXPECT_EQ(driver.mediaPool(), pool(eAttr_MediaPool));
    EXPECT_NE(driver.paperHandlingDevices(), nullptr);
    EXPECT_EQ(driver.generator(), nullptr);  // the test printer has none

    ProbeDriver empty(u"Empty");
    EXPECT_EQ(empty.printer(), nullptr);
    EXPECT_EQ(empty.configuration(), nullptr);
    EXPECT_EQ(empty.mediaPool(), nullptr);
    EXPECT_EQ(empty.currentMediaPool(), nullptr);
    // The odd starting value shows that the call sets the counter to 0 itself, even when it fails
    // with -1.
    uint32_t counter = 99;
    EXPECT_EQ(empty.enumerateMedia(nullptr, nullptr, 0, dpi600, 0, 0, &counter), -1);
    EXPECT_EQ(counter, 0u);
}

// A generator that knows one feature string.
class DriverTestBangGenerator : public SilentGenerator {
public:
    bool hasBang(const RWCString& text) const override { return text == RWCString("Booklet"); }
};

TEST_F(GDriverTest, GeneratorQueriesAskThePrintersGenerator)
{
    EXPECT_FALSE(driver.generatorQuery(RWCString("Booklet")));  // no generator yet

    auto* generator = new DriverTestBangGenerator;
    generator->setKey(eAttr_GeneratorChain);
    // The printer takes the generator. The test keeps the raw pointer only to compare it with
    // generator() and never deletes it.
    driver.printer()->insert(generator);
    ASSERT_EQ(driver.generator(), generator);
    EXPECT_TRUE(driver.generatorQuery(RWCString("Booklet")));
    EXPECT_FALSE(driver.generatorQuery(RWCString("Poster")));
}

TEST_F(GDriverTest, HandleSeedIsTheAddressFoldedOntoItself)
{
    // The cast to GDriver comes first because a base subobject need not share the address of the
    // whole object. The shift works on the full pointer width before the cut to 32 bits. For
    // example, 0x12345678 gives 0x12345678 ^ 0x1234 = 0x1234444C.
    const auto address = reinterpret_cast<uintptr_t>(static_cast<GDriver*>(&driver));
    EXPECT_EQ(driver.handleSeed(), static_cast<uint32_t>(address ^ (address >> 16)));
}

// The larger of two opposite margins is used on both sides, and the printable size is what remains
// of the paper. Letter is 5100 dots wide at 600 dpi: margins of 100 and 150 both become 150, which
// leaves 5100 - 2 * 150 = 4800. A4 is 7016 dots high: 100 and 116 both become 116, which leaves
// 7016 - 232 = 6784.
TEST_F(GDriverTest, EdgeToEdgeMediaTakeTheLargerMarginOnBothSides)
{
    driver.setSettings(testSettings({}, {valueAttribute(eAttr_MarginAdjustedMedia, 1)}));
    GMediaPool* adjusted = driver.currentMediaPool();
    ASSERT_NE(adjusted, nullptr);
    EXPECT_NE(adjusted, pool(eAttr_MediaPool));
    // Key 0 sets the adjusted pool apart from the configured one, which is found under
    // eAttr_MediaPool.
    EXPECT_EQ(adjusted->key(), 0);

    const struct {
        int16_t code;
        GPoint origin, size;
    } cases[] = {
        // Letter: x margins 100 and 150, y margins 100 and 100.
        {1, {150, 100}, {4800, 6400}},
        // A4: x margins 120 and 120, y margins 100 and 116.
        {9, {120, 116}, {4720, 6784}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        GMedia* original = mediaOf(pool(eAttr_MediaPool), c.code);
        GMedia* media = mediaOf(adjusted, c.code);
        ASSERT_NE(media, nullptr);
        EXPECT_EQ(media->printableOrigin(), c.origin);
        EXPECT_EQ(media->printableSize(), c.size);
        EXPECT_EQ(media->paperSize(), original->paperSize());
        EXPECT_EQ(media->name(), original->name());
        EXPECT_EQ(media->key(), original->key());
    }
    // The configuration's own media keep their margins.
    EXPECT_EQ(mediaOf(pool(eAttr_MediaPool), 1)->printableOrigin(), GPoint(100, 100));
    EXPECT_EQ(driver.currentMediaPool(), adjusted);  // built once
}

TEST_F(GDriverTest, TheSettingsChooseThePool)
{
    EXPECT_EQ(driver.currentMediaPool(), pool(eAttr_MediaPool));  // no settings held
    // Both options are set here, and the alternate pool comes back as the configuration holds it,
    // so the pool selection wins over the margin adjustment.
    driver.setSettings(
        testSettings({}, {valueAttribute(eAttr_MediaPoolSelect711, 2), valueAttribute(eAttr_MarginAdjustedMedia, 1)}));
    EXPECT_EQ(driver.currentMediaPool(), pool(eAttr_MediaPoolAlternate));
    // The option is present but 0, which counts as off: its presence alone must not trigger the
    // adjustment.
    driver.setSettings(testSettings({}, {valueAttribute(eAttr_MarginAdjustedMedia, 0)}));
    EXPECT_EQ(driver.currentMediaPool(), pool(eAttr_MediaPool));
}

// With no callback, finding a medium is enough for result 1. With a callback, the result depends
// on what the callback marks as found.
TEST_F(GDriverTest, EnumeratingMediaWithoutUserDataOnlyCounts)
{
    const uint16_t dpi300[2] = {300, 300};
    const struct {
        const uint16_t* resolution;
        int32_t mapIDs, bounded;
        int32_t result;
        uint32_t count;
    } cases[] = {
        {dpi600, 0, 0, 1, 4}, {dpi600, 1, 0, 1, 2},  // only Letter and A4 have mappings
        {dpi600, 0, 1, 1, 4},                        // the bounds are the special media themselves, included
        {dpi300, 0, 0, -1, 0},                       // nothing at that resolution
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mapIDs << c.bounded << c.resolution[0]);
        uint32_t counter = 77;
        EXPECT_EQ(driver.enumerateMedia(nullptr, nullptr, 0, c.resolution, c.mapIDs, c.bounded, &counter), c.result);
        EXPECT_EQ(counter, c.count);
    }
}

TEST_F(GDriverTest, AMediaCallbackThatAnswersZeroStopsTheWalk)
{
    std::vector<int16_t> seen;
    // The lambda captures nothing. Its vector arrives through the user pointer, so the cast has to
    // name exactly the type passed to enumerateMedia.
    const auto first = [](GMedia* media, GResourceMapping*, uint32_t*, void* user, int32_t*) {
        static_cast<std::vector<int16_t>*>(user)->push_back(media->mediaCode());
        return 0;
    };
    uint32_t counter = 0;
    // The medium that stopped the walk is still counted, so the counter is 1 although the result
    // is -1.
    EXPECT_EQ(driver.enumerateMedia(first, &seen, 0, dpi600, 0, 0, &counter), -1);  // nothing marked found
    EXPECT_EQ(counter, 1u);
    EXPECT_EQ(seen, std::vector<int16_t> {1});
}

TEST_F(GDriverTest, FormsAreTheCustomMappingsThenOnePerMediaName)
{
    using Seen = std::tuple<uint16_t, int16_t, bool>;
    std::vector<Seen> seen;
    // The mapping can be null, so both IDs fall back to 0. Whether a name came along tells forms
    // made from a media name apart from custom mappings.
    const auto collect = [](GResourceMapping* mapping, uint32_t*, void* user, int32_t* found, GAttribute* name) {
        static_cast<std::vector<Seen>*>(user)->emplace_back(
            mapping ? mapping->systemID() : 0, mapping ? mapping->deviceID() : 0, name != nullptr);
        *found = 1;
        // The return value and the found flag do separate jobs: 1 keeps the walk going, while the
        // flag makes enumerateForms answer 1.
        return 1;
    };
    uint32_t counter = 0;
    EXPECT_EQ(driver.enumerateForms(collect, &seen, 1, &counter), 1);
    EXPECT_EQ(counter, 3u);
    // The custom mapping comes first and has no name. The media names follow in order, with system
    // and device ID rising together: 16690 with 50, then 16691 with 51.
    EXPECT_EQ(seen, (std::vector<Seen> {{300, 300, false}, {16690, 50, true}, {16691, 51, true}}));

    seen.clear();
    // With the mapping flag off, the same three forms are walked, but the callback gets neither a
    // mapping nor a name.
    EXPECT_EQ(driver.enumerateForms(collect, &seen, 0, &counter), 1);
    EXPECT_EQ(seen, (std::vector<Seen>(3, Seen {0, 0, false})));

    // The answers agree with the walk above: 16692 would need a third media name.
    EXPECT_EQ(driver.isFormIdKnown(300), 1);
    EXPECT_EQ(driver.isFormIdKnown(16691), 1);
    EXPECT_EQ(driver.isFormIdKnown(16692), 0);
}

TEST_F(GDriverTest, InputsAreTheTraysOfInstalledInputDevices)
{
    std::vector<uint16_t> seen;
    // The mapping is used without a null check, which relies on the walk being asked for mappings
    // by the 1 passed below.
    const auto collect = [](GTray*, GResourceMapping* mapping, uint32_t*, void* user, int32_t*) {
        static_cast<std::vector<uint16_t>*>(user)->push_back(mapping->systemID());
        return 1;
    };
    uint32_t counter = 0;
    EXPECT_EQ(driver.enumerateInputs(collect, &seen, 1, &counter), -1);  // the callback marks nothing
    EXPECT_EQ(seen, (std::vector<uint16_t> {15, 16}));
    EXPECT_EQ(counter, 2u);

    EXPECT_EQ(driver.isInputInstalled(16), 1);
    EXPECT_EQ(driver.isInputInstalled(17), 0);  // the lower tray is not installed
    // The caller owns the iterator. It has to be advanced before the first key() call, which the
    // loop condition does.
    std::unique_ptr<MIterator> devices(driver.paperHandlingDevices()->newIterator());
    while (++*devices)
        (void)static_cast<GPaperHandlingDevice*>(devices->key())->setInstalled(1);
    EXPECT_EQ(driver.isInputInstalled(17), 1);
}

TEST_F(GDriverTest, ResourceIDsMapBothWays)
{
    // 4444 is in neither column of the table, so finding it unchanged later proves that a failed
    // lookup leaves the output alone.
    uint16_t id = 4444;
    EXPECT_EQ(driver.mapResourceID(9, &id), 1);
    EXPECT_EQ(id, 9);
    EXPECT_EQ(driver.unmapResourceID(16385, &id), 1);
    EXPECT_EQ(id, 256);
    id = 4444;
    EXPECT_EQ(driver.mapResourceID(2, &id), 0);
    EXPECT_EQ(driver.unmapResourceID(2, &id), 0);
    EXPECT_EQ(id, 4444);  // nothing stored
}

TEST_F(GDriverTest, FormsMatchThroughMediaMappingsOrCustomSizes)
{
    // Form 9 maps to the configured A4 medium, while form 20 has no mapping at all.
    EXPECT_EQ(driver.matchForm(0, dpi600, 0, 9), 1);
    EXPECT_EQ(driver.matchForm(0, dpi600, 0, 20), 0);
    // Form 256 maps to custom size 16385: 4 by 6 inches is 2400 by 3600 dots.
    auto* sizes = new GAttributeComposite(eAttr_CustomPaperSizes);
    // The ID has to be 16385, the device ID that form 256 maps to; otherwise the form would not
    // lead to this size.
    sizes->insert(new GCustomMediaSize(16385, "Card", GCustomMediaSize::eUnit_HundredthInch, 400, 600, 0));
    driver.setSettings(testSettings({}, {sizes}));
    EXPECT_EQ(driver.matchForm(0, dpi600, 1, 256), 1);
    // At 1 by 1 inch it is below the smallest custom size, which only the
    // custom flag enforces.
    auto* small = dynamic_cast<GCustomMediaSize*>(sizes->findByKey(0));
    small->setSize(100, 100);
    EXPECT_EQ(driver.matchForm(0, dpi600, 1, 256), 0);
    EXPECT_EQ(driver.matchForm(0, dpi600, 0, 256), 1);
}

TEST_F(GDriverTest, DefaultPaperCodeFollowsTheCountry)
{
    // The cases sit on both sides of each edge: 49 and 50, 59 and 60, 499 and 500, 599 and 600.
    // Countries 0 to 2 and those tested from 50 to 59 and from 500 to 599 give code 1, the others
    // 23.
    const struct {
        int32_t country;
        uint16_t code;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 23}, {44, 23}, {49, 23}, {50, 1}, {55, 1}, {59, 1}, {60, 23}, {499, 23},
        {500, 1}, {502, 1}, {599, 1}, {600, 23}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country);
        // The driver stays the same throughout, so defaultPaperCode must not hold on to the
        // country of an earlier call.
        m_factory->country = c.country;
        EXPECT_EQ(driver.defaultPaperCode(), c.code);
    }
}

// Adds an empty size list to the driver fixture. The driver gets the list as an argument, so these
// tests work without touching its settings.
class CustomSizeListTest : public GDriverTest {
protected:
    // ID 0 stands for a size that has not been given one yet. The dimensions are the same
    // throughout, so the tests turn on ID and name alone. The caller owns the result until a list
    // takes it.
    static GCustomMediaSize* size(int16_t id, const char* name)
    {
        return new GCustomMediaSize(id, name, GCustomMediaSize::eUnit_Millimetre, 100, 200, 0);
    }
    // Keeps the list order, so the tests check position as well as ID. The cast relies on the list
    // holding nothing but custom sizes.
    std::vector<int16_t> ids() const
    {
        std::vector<int16_t> result;
        for (uint32_t i = 0; i < list->entries(); ++i)
            result.push_back(static_cast<GCustomMediaSize*>(list->childAt(i))->id());
        return result;
    }
    MHandle<GAttributeComposite> list {new GAttributeComposite(eAttr_CustomPaperSizes)};
};

TEST_F(CustomSizeListTest, ANewSizeTakesTheLowestFreeID)
{
    list->insert(size(16385, "A"));
    list->insert(size(16386, "B"));
    GCustomMediaSize* added = size(0, "C");
    // Cleared first, so that the 1 expected below must have been set by addCustomSize.
    added->setChanged(0);
    EXPECT_EQ(driver.addCustomSize(added, list.get()), 1);
    EXPECT_EQ(added->id(), 16387);
    EXPECT_EQ(added->isChanged(), 1);
    EXPECT_EQ(ids(), (std::vector<int16_t> {16385, 16386, 16387}));
}

// The replacement does not inherit the old ID. The new ID is chosen while the old "A" still
// occupies 16385, so the lowest free one is 16387. Then the old entry goes, and the new one stands
// at the end.
TEST_F(CustomSizeListTest, ASizeWithAnExistingNameReplacesIt)
{
    list->insert(size(16385, "A"));
    list->insert(size(16386, "B"));
    EXPECT_EQ(driver.addCustomSize(size(0, "A"), list.get()), 1);
    EXPECT_EQ(ids(), (std::vector<int16_t> {16386, 16387}));
}

TEST_F(CustomSizeListTest, AFullListRefusesTheSizeAndStaysUnchanged)
{
    // IDs 16385 to 17383 make 17383 - 16385 + 1 = 999 sizes, which uses up the range. All share
    // one name, so a replacement by name would have candidates; the refusal has to come before any
    // of them is removed.
    for (int16_t id = 16385; id <= 17383; ++id)
        list->insert(size(id, "Same"));
    // A refused size stays with the caller, hence the unique_ptr. Sizes that are accepted pass to
    // the list and are not deleted by the test.
    std::unique_ptr<GCustomMediaSize> refused(size(0, "Same"));
    EXPECT_EQ(driver.addCustomSize(refused.get(), list.get()), 0);
    EXPECT_EQ(list->entries(), 999u);
    EXPECT_EQ(refused->id(), 0);
}

TEST_F(CustomSizeListTest, RemovingASizeAnswersWhetherTheListHeldIt)
{
    GCustomMediaSize* held = size(16385, "A");
    list->insert(held);
    // Never enters the list, so the test goes on owning it. held was handed to the list and is not
    // used after its removal.
    std::unique_ptr<GCustomMediaSize> stranger(size(16386, "B"));
    EXPECT_EQ(driver.removeCustomSize(stranger.get(), list.get()), 0);
    EXPECT_EQ(driver.removeCustomSize(held, list.get()), 1);
    EXPECT_EQ(list->entries(), 0u);
}

// Answer 1 means supported and 2 means not supported. Code 9 is among the configured sizes and 5
// is not.
TEST_F(GDriverTest, MediaCodesAreCheckedAgainstTheConfiguredSizes)
{
    ProbeDriver empty(u"Empty");
    // Without a configuration an ordinary code such as 5 gets the benefit of the doubt and answers
    // 1. A 2 here therefore shows that this code is turned down before the configuration is
    // consulted.
    EXPECT_EQ(empty.isMediaCodeSupported(nullptr, 0x4000, 0, 600, 600), 2);  // never looks further
    EXPECT_EQ(empty.isMediaCodeSupported(nullptr, 5, 0, 600, 600), 1);       // no list to ask
    EXPECT_EQ(driver.isMediaCodeSupported(nullptr, 0xFFFF, 0, 600, 600), 2);
    EXPECT_EQ(driver.isMediaCodeSupported(nullptr, 9, 0, 600, 600), 1);
    EXPECT_EQ(driver.isMediaCodeSupported(nullptr, 5, 0, 600, 600), 2);
    EXPECT_EQ(driver.isMediaCodeSupportedIn(nullptr, 1), 1);
}

// The cache starts out stale. The first read fills it with 7 and clears the flag, and only then
// does the change to the configuration test anything.
TEST_F(GDriverTest, Value339IsReadAgainOnlyAfterInvalidate)
{
    EXPECT_EQ(driver.isStale(), 1);
    EXPECT_EQ(driver.cachedValue339(), 7);
    EXPECT_EQ(driver.isStale(), 0);
    // Writing to the configuration does not reach the cache. The driver goes on answering 7 until
    // invalidate makes the next read fetch 9.
    dynamic_cast<GValueAttribute*>(driver.configuration()->findByKey(eAttr_ConfigValue339))->setValue(9);
    EXPECT_EQ(driver.cachedValue339(), 7);
    driver.invalidate(nullptr);
    EXPECT_EQ(driver.cachedValue339(), 9);
}

// The two numbers are matched as one ordered pair: 1200 by 600 is a mode, the same values swapped
// are not.
TEST_F(GDriverTest, ResolutionsAreTheConfiguredModes)
{
    EXPECT_EQ(driver.isResolutionSupported(600, 600), 1);
    EXPECT_EQ(driver.isResolutionSupported(1200, 600), 1);
    EXPECT_EQ(driver.isResolutionSupported(600, 1200), 0);
}

TEST_F(GDriverTest, ConfigurationStringsAndStoredSets)
{
    // The caller owns the returned string. A driver with no configuration still returns an object,
    // of length 0, so the result can be used without a null check.
    std::unique_ptr<RWWString> text(driver.stringSetting401());
    EXPECT_EQ(text->str(), u"Quillmark");
    ProbeDriver empty(u"Empty");
    std::unique_ptr<RWWString> none(empty.stringSetting401());
    EXPECT_EQ(none->length(), 0u);

    // The caller supplies the group to be filled. Finding key 296 in it afterwards shows that the
    // contents of the "Draft" set were copied or moved there.
    MHandle<GAttributeComposite> target(new GAttributeComposite(eAttr_NamedSettingsValues));
    EXPECT_EQ(driver.lookupByName(RWWString(u"Other"), target.get()), 0);
    EXPECT_EQ(driver.lookupByName(RWWString(u"Draft"), target.get()), 1);
    EXPECT_NE(target->findByKey(296), nullptr);
}

TEST_F(GDriverTest, InstalledOptionsReachTheModelInformation)
{
    // A model information group with the lower tray as an optional device.
    auto* model = compositeOf(eAttr_ModelInfo,
        {valueAttribute(eAttr_DuplexUnit, 0),
            compositeOf(eAttr_PaperHandlingDevices, {inputDevice("Lower", 1, 0, {5})})});
    driver.configuration()->insert(model);
    // Devices are matched by name: "Lower" here has to equal the name of the device in the model
    // group for its installed flag to change.
    auto* options = compositeOf(eAttr_PrinterOptions,
        {valueAttribute(eAttr_DuplexUnitInstalled, 1), new GStringAttribute("Lower", eAttr_InputDeviceName)});
    MHandle<GAttributeComposite> settings(compositeOf(0, {options}));
    EXPECT_EQ(driver.reconcileSettings(settings.get()), 1);
    EXPECT_EQ(dynamic_cast<GValueAttribute*>(model->findByKey(eAttr_DuplexUnit))->value(), 1);
    auto* devices = model->findByKey(eAttr_PaperHandlingDevices);
    EXPECT_EQ(
        static_cast<GPaperHandlingDevice*>(static_cast<GAttributeComposite*>(devices)->childAt(0))->isInstalled(), 1);

    // An output device named without an entry option keeps its selection.
    auto* bins = new GPaperHandlingDevice("Stacker", GPaperHandlingDevice::eKind_Output, 1, 0, 0, 0, 0);
    (void)bins->addEntry(3, new GAttributeComposite);
    (void)bins->addEntry(4, new GAttributeComposite);
    static_cast<GAttributeComposite*>(devices)->insert(bins);
    // options already sits inside settings, so adding to it changes what the next
    // reconcileSettings sees.
    options->insert(new GStringAttribute("Stacker", eAttr_OutputDeviceName));
    EXPECT_EQ(driver.reconcileSettings(settings.get()), 1);
    EXPECT_EQ(bins->isInstalled(), 1);
    EXPECT_EQ(bins->selectedEntry(), 3);
    options->insert(valueAttribute(eAttr_OutputDeviceEntry, 4));
    EXPECT_EQ(driver.reconcileSettings(settings.get()), 1);
    EXPECT_EQ(bins->selectedEntry(), 4);

    ProbeDriver empty(u"Empty");
    EXPECT_EQ(empty.reconcileSettings(nullptr), 0);
}

// The caller owns the result until something takes it over. Key 0 is used for lists that stand
// outside the configuration.
GDeviceFontListComposite* fontListsOf(int32_t key, std::initializer_list<int32_t> storageKeys)
{
    auto* lists = new GDeviceFontListComposite;
    lists->setKey(key);
    for (int32_t storage : storageKeys)
        lists->insert(new GDeviceFontList(storage));
    return lists;
}

// Walks the fixed table of storage keys, so the result follows the order of that table, not the
// order of insertion. A list under a key outside the table would not show up.
std::vector<int32_t> keysOf(const GDeviceFontListComposite& lists)
{
    std::vector<int32_t> keys;
    for (int32_t storage : kFontStorageKeys)
        if (lists.find(storage)) keys.push_back(storage);
    return keys;
}

TEST_F(GDriverTest, FontListsOfTheConfigurationFollowTheInstalledSources)
{
    // One storage for each case: rom1 is only configured and goes, rom2 is in both and stays,
    // disk1 is only among the sources and is added.
    const int32_t rom1 = FontStorageKey(0), rom2 = FontStorageKey(1), disk1 = FontStorageKey(2);
    auto* configured = fontListsOf(eAttr_DeviceFontLists, {rom1, rom2});
    driver.configuration()->insert(configured);
    std::unique_ptr<GDeviceFontListComposite> sources(fontListsOf(0, {rom2, disk1}));
    driver.pruneFontSources(sources.get());
    EXPECT_EQ(keysOf(*configured), (std::vector<int32_t> {rom2, disk1}));
    // Null sources count as no sources at all, so the configured group is emptied but stays in
    // place.
    driver.pruneFontSources(nullptr);
    EXPECT_EQ(configured->entries(), 0u);
}

TEST_F(GDriverTest, StoredFontSourcesLoseStoragesThePrinterNoLongerHas)
{
    std::unique_ptr<GDeviceFontListComposite> stored(fontListsOf(0, {FontStorageKey(0)}));
    // The object name has to be the one fontSources reads, or the pruning would have nothing to
    // work on.
    ASSERT_EQ(driver.writeStoredObject(RWWString(u"AddedFonts"), stored.get()), 1);
    std::unique_ptr<GDeviceFontListComposite> sources(driver.fontSources());
    ASSERT_NE(sources, nullptr);
    EXPECT_EQ(sources->entries(), 0u);
    // The pruned list was stored again with the printer.
    std::unique_ptr<MPersistentObject> again(driver.readStoredObject(RWWString(u"AddedFonts")));
    auto* reread = dynamic_cast<GDeviceFontListComposite*>(again.get());
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->entries(), 0u);

    ProbeDriver unnamed(u"Unnamed");
    unnamed.setPrinterName(RWWString());
    EXPECT_EQ(unnamed.writeStoredObject(RWWString(u"AddedFonts"), stored.get()), 0);  // no printer to store with
}

// A query that records what it was asked for and answers status 5.
class ConfigurationQuery final : public GDeviceQuery {
public:
    ConfigurationQuery(GProvider* provider, void* device, GHostContext* context)
        : GDeviceQuery(provider, device, RWWString()), asker(context)
    { }
    int isAvailable() const override { return 1; }
    uint16_t query(MPersistentObject* target, uint32_t flags) override
    {
        filled = target;
        askedFlags = flags;
        return 5;
    }
    GHostContext* asker;
    // Static because the test never gets hold of the query object. They keep the recorded values
    // for the checks after the driver's call.
    inline static MPersistentObject* filled = nullptr;
    inline static uint32_t askedFlags = 0;
    inline static const void* port = nullptr;
};

class ConfigurationProvider final : public GProvider {
public:
    ConfigurationProvider* newSpecies() const override { return new ConfigurationProvider; }
    ConfigurationProvider* copy() const override { return new ConfigurationProvider; }
    uint32_t capabilities() const override { return 0x10000; }
    // Records the argument as a bare address. The test compares it with the address of the
    // driver's port name and does not read through it.
    GDeviceQuery* createContext(GHostContext* context, const RWCString&, uint32_t, void* argument) override
    {
        ConfigurationQuery::port = argument;
        return new ConfigurationQuery(this, argument, context);
    }
};

TEST_F(GDriverTest, TheConfigurationIsQueriedThroughTheProviderList)
{
    // Asked before the provider is registered, so 603 here comes from the provider list. Status 5
    // later is the query's own answer passed through unchanged.
    EXPECT_EQ(driver.queryDeviceConfiguration(), 603);  // no provider makes a context
    MHandle<ConfigurationProvider> provider(new ConfigurationProvider);
    ASSERT_EQ(GProviderList::instance().registerProvider(provider.get(), "Driver Query"), 0);
    driver.setPortName(RWWString(u"LPT1:"));
    EXPECT_EQ(driver.queryDeviceConfiguration(), 5);
    // The query is given the driver's own configuration object to fill, not a temporary one.
    EXPECT_EQ(ConfigurationQuery::filled, driver.configuration());
    EXPECT_EQ(ConfigurationQuery::askedFlags, 1u);
    EXPECT_EQ(ConfigurationQuery::port, &driver.portName());
    ProbeDriver empty(u"Empty");
    // The provider is still registered at this point, so 603 can only come from the missing
    // configuration.
    EXPECT_EQ(empty.queryDeviceConfiguration(), 603);  // no configuration to fill
    (void)GProviderList::instance().unregisterProvider("Driver Query");
}

}  // namespace
