/*
 * Checks how the printer driver ties the spooler's forms to its own 16-bit media codes, in both
 * directions and through the calls built on that mapping. Forms enter the spooler directly or
 * through the driver's custom sizes; the driver is then asked about them. Results are compared as
 * plain lists: userForms takes a snapshot of the spooler's side, sizesOf of a driver list. A user
 * form's code follows from its position, so the order in which a test adds forms decides the codes
 * it expects.
 */
#include "driverui/DevModeLayout.h"
#include "driverui/DevModeSettings.h"
#include "driverui/GNTDevMode.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/foundation/GResourceMapping.h"
#include "engine/foundation/GResourceMappingList.h"
#include "engine/foundation/MIterator.h"
#include "platform/text/TextConversion.h"
#include "tests/driverui/DriverObjectHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The spooler's built-in forms come first; the first user form is at
// position 42. Positions of the built-in forms the Quillmark maps.
constexpr uint16_t kLetter = 1;
constexpr uint16_t kTabloid = 3;
constexpr uint16_t kA4 = 9;
constexpr uint16_t kFirstUser = 42;
// A user form's code is this base plus its position less one: position 42 gives 0x4000 + 41 =
// 0x4029. When a form changes position, its code changes too.
constexpr uint16_t kFirstFormCode = 0x4000;

class FormsTest : public kv::test::AcquiredDriverHarness {
protected:
    // Adds a form straight to the spooler, as a user or another program would.
    void addForm(std::u16string name, LONG cx, LONG cy, DWORD flags = FORM_USER)
    {
        // Sizes are in thousandths of a millimetre, and the imageable area covers the whole form.
        // The name is taken by value because pName needs a pointer to writable text.
        FORM_INFO_1W form {flags, name.data(), {cx, cy}, {0, 0, cx, cy}};
        ASSERT_TRUE(AddFormW(m_printer, 1, reinterpret_cast<LPBYTE>(&form))) << GetLastError();
    }

    // The spooler's user and printer forms: name, flags and size.
    struct Form {
        std::string name;
        DWORD flags;
        LONG cx, cy;
        friend bool operator==(const Form&, const Form&) = default;
    };
    // Filters on the absence of FORM_BUILTIN because FORM_USER is zero and cannot be tested as a
    // bit. Forms marked FORM_PRINTER therefore stay in the list, in spooler order.
    std::vector<Form> userForms()
    {
        std::vector<Form> list;
        const GNTDriver::Forms forms = m_driver->formsList();
        for (uint32_t i = 0; i < forms.count; ++i)
            if ((forms[i].Flags & FORM_BUILTIN) == 0)
                list.push_back(
                    {kv::platform::utf16ToUtf8(forms[i].pName), forms[i].Flags, forms[i].Size.cx, forms[i].Size.cy});
        return list;
    }

    // The custom sizes of a list: name, ID, width and height (micrometres).
    struct Size {
        std::string name;
        int16_t id;
        uint32_t width, height;
        friend bool operator==(const Size&, const Size&) = default;
    };
    static std::vector<Size> sizesOf(const GAttributeComposite& list)
    {
        std::vector<Size> sizes;
        std::unique_ptr<MIterator> it(list.newIterator());
        // The iterator starts before the first entry, so it has to be advanced once before key()
        // is read. A null iterator gives an empty list, and entries of another type are skipped.
        while (it && ++*it)
            if (const auto* size = dynamic_cast<const GCustomMediaSize*>(it->key())) {
                const auto s = size->sizeIn(GCustomMediaSize::eUnit_Micrometre);
                sizes.push_back({size->name().data(), size->id(), s.width, s.height});
            }
        return sizes;
    }

    // Returns a bare pointer because addCustomSize takes the size over when it accepts it. Where a
    // call is expected to refuse the size, the test holds it in a unique_ptr instead.
    static GCustomMediaSize* customSize(const char* name, uint32_t width, uint32_t height)
    {
        return new GCustomMediaSize(0, name, GCustomMediaSize::eUnit_Micrometre, width, height, 0);
    }
};

TEST_F(FormsTest, PositionsAndMediaCodesMapBothWays)
{
    addForm(u"Quill Label", 100000, 150000);
    addForm(u"Quill Tag", 80000, 120000, FORM_PRINTER);
    const struct {
        uint16_t position;
        // The expected return value: 1 when the position has a media code, 0 when it has none.
        // Positions count from 1, so 0 is refused just like one past the end.
        int32_t mapped;
        uint16_t code;
    } cases[] = {
        {kLetter, 1, 1}, {kA4, 1, 23}, {kTabloid, 0, 0},  // built-in, but no medium of the printer
        {kFirstUser, 1, kFirstFormCode + kFirstUser - 1}, {kFirstUser + 1, 1, kFirstFormCode + kFirstUser}, {0, 0, 0},
        {kFirstUser + 2, 0, 0},  // past the last form
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        uint16_t code = 0;
        ASSERT_EQ(m_driver->mapResourceID(c.position, &code), c.mapped);
        if (c.mapped != 1) continue;
        EXPECT_EQ(code, c.code);
        uint16_t back = 0;
        // The way back must give the same position: 43 maps to 0x402A, and 0x402A has to return
        // 43.
        ASSERT_EQ(m_driver->unmapResourceID(code, &back), 1);
        EXPECT_EQ(back, c.position);
    }
}

TEST_F(FormsTest, AUserFormsCodeIsJudgedByTheMediumItsSizeMatches)
{
    ASSERT_EQ(m_driver->loadSettings(nullptr), 1);
    // This form takes position 42 and is 30 and 50 micrometres off A5's 148 by 210 mm, close
    // enough to count as that medium. The next one takes 43 and matches no medium.
    addForm(u"Like A5", 148030, 209950);
    addForm(u"Odd Size", 123000, 181000);
    // A medium without a form: the first user form of its size stands in.
    uint16_t position = 0;
    ASSERT_EQ(m_driver->unmapResourceID(24, &position), 1);
    EXPECT_EQ(position, 11);  // A5 is built in and maps itself
    EXPECT_EQ(m_driver->isMediaCodeSupported(nullptr, kFirstFormCode + kFirstUser - 1, 0, 600, 600), 1);
    // The answer 2 stands for a size the printer takes although no medium matches it; 1, as for
    // A4's code 23 below, means a medium was found.
    EXPECT_EQ(m_driver->isMediaCodeSupported(nullptr, kFirstFormCode + kFirstUser, 0, 600, 600), 2);
    EXPECT_EQ(m_driver->isMediaCodeSupported(nullptr, 23, 0, 600, 600), 1);
}

TEST_F(FormsTest, EnumerationsHandOverTheCodesAndStopWhenTheVisitorSays)
{
    addForm(u"Quill Label", 100000, 150000);
    addForm(u"Quill Poster", 500000, 700000);  // larger than the printer takes
    struct Seen {
        std::vector<uint16_t> codes;
        std::vector<std::string> names;
        uint32_t stopAt = 0;
    };
    // The lambda captures nothing; its state arrives through the user pointer. The count starts at
    // 1 and includes the current form, so a stopAt of 0 never stops the run.
    const auto visit = [](uint32_t count, uint16_t code, const char16_t* name, void* user) {
        auto& seen = *static_cast<Seen*>(user);
        seen.codes.push_back(code);
        seen.names.push_back(kv::platform::utf16ToUtf8(name));
        EXPECT_EQ(count, seen.codes.size());
        return count == seen.stopAt ? 0 : 1;
    };
    const std::unique_ptr<GAttributeComposite> settings(m_driver->defaultSettings());
    ASSERT_NE(settings, nullptr);
    // The vectors are compared in order, so this is the sequence in which the driver hands over
    // the codes, not a sorted set.
    const std::vector<uint16_t> builtIn = {1, 2, 3, 23, 24, 8, 10, 11, 12, 9};

    Seen offered;
    // Ten built-in forms and the label make 11. The 500 by 700 mm poster is left out here but
    // appears in enumerateForms below, which returns 12.
    EXPECT_EQ(m_driver->enumerateOfferedForms(visit, &offered, 1, settings.get()), builtIn.size() + 1);
    std::vector<uint16_t> expected = builtIn;
    expected.push_back(kFirstFormCode + kFirstUser - 1);
    EXPECT_EQ(offered.codes, expected);
    EXPECT_EQ(offered.names.front(), "Letter");
    EXPECT_EQ(offered.names.back(), "Quill Label");

    Seen all;
    EXPECT_EQ(m_driver->enumerateForms(visit, &all), builtIn.size() + 2);
    expected.push_back(kFirstFormCode + kFirstUser);
    EXPECT_EQ(all.codes, expected);

    Seen stopped;
    stopped.stopAt = 3;
    // The form at which the visitor stops is counted too: it has been handed over before the
    // visitor answers 0.
    EXPECT_EQ(m_driver->enumerateOfferedForms(visit, &stopped, 1, settings.get()), 3u);
    EXPECT_EQ(stopped.codes, std::vector<uint16_t>(builtIn.begin(), builtIn.begin() + 3));
}

TEST_F(FormsTest, SettingsCarryOneCustomSizePerUserForm)
{
    // Entered with the longer side first, 150 by 100 mm, so that the expected 100000 by 150000
    // shows the sides being swapped.
    addForm(u"Quill Label", 150000, 100000);
    addForm(u"Quill Tag", 80000, 120000, FORM_PRINTER);
    const std::unique_ptr<GAttributeComposite> settings(m_driver->defaultSettings());
    // The list belongs to the settings and is valid as long as they are.
    const auto* list = dynamic_cast<const GAttributeComposite*>(settings->findByKey(eAttr_CustomMediaSizes));
    ASSERT_NE(list, nullptr);
    // Width is the shorter side.
    EXPECT_EQ(sizesOf(*list),
        (std::vector<Size> {{"Quill Label", kFirstFormCode + kFirstUser - 1, 100000, 150000},
            {"Quill Tag", kFirstFormCode + kFirstUser, 80000, 120000}}));
}

// Gives the driver one medium for which installForms has to find or create a form. The base SetUp
// must run first, since it provides the driver whose pool and mappings are extended here.
class FormInstallationTest : public FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        // A card the printer takes that has no paper code, named by the
        // resource library's string 10240.
        GMediaPool* pool = m_driver->mediaPool();
        ASSERT_NE(pool, nullptr);
        pool->insert(new GMedia(
            "Card", GPoint(2362, 3543), GPoint(2162, 3343), GPoint(100, 100), 0, 40, 600, 600, 0, 0, nullptr, nullptr));
        // The 40 here is the same number the medium above carries; it links the card to its name.
        ASSERT_EQ(m_driver->resourceMappings()->insert(new GResourceMapping(10240, 0, 40, 0)), 1);
    }
};

TEST_F(FormInstallationTest, AddsAPrinterFormForAMediumWithoutAPaperCodeOnce)
{
    ASSERT_EQ(m_driver->installForms(), 1);
    const std::vector<Form> once = userForms();
    // The size comes from the medium's dots at 600 dpi: 2362 * 25400 / 600 = 99991 and 3543 *
    // 25400 / 600 = 149987 micrometres. The name shows them rounded to whole millimetres.
    EXPECT_EQ(once, (std::vector<Form> {{"Card 100 x 150 mm", FORM_PRINTER, 99991, 149987}}));
    // The second run finds the form that the first one added, so it reports 0 and must not add a
    // duplicate.
    EXPECT_EQ(m_driver->installForms(), 0);
    EXPECT_EQ(userForms(), once);
}

TEST_F(FormInstallationTest, AUserFormWithinATenthOfAMillimetreStandsInForTheMedium)
{
    // Against the card's 99991 by 149987 the form is 89 and 83 micrometres larger, both under the
    // limit of 100.
    addForm(u"My Card", 100080, 150070);
    EXPECT_EQ(m_driver->installForms(), 0);
    EXPECT_EQ(userForms(), (std::vector<Form> {{"My Card", FORM_USER, 100080, 150070}}));
}

TEST_F(FormsTest, CustomSizesBecomeUserForms)
{
    GAttributeComposite list(eAttr_CustomMediaSizes);
    // A built-in form's name: refused, nothing changes, the size stays ours.
    std::unique_ptr<GCustomMediaSize> taken(customSize("A4", 100000, 100000));
    // A refused size is not taken over, so the unique_ptr still has to free it.
    EXPECT_EQ(m_driver->addCustomSize(taken.get(), &list), 0);
    EXPECT_EQ(list.entries(), 0u);
    EXPECT_TRUE(userForms().empty());
    EXPECT_EQ(m_driver->addCustomSize(nullptr, &list), 0);

    ASSERT_EQ(m_driver->addCustomSize(customSize("Quill Label", 100000, 150000), &list), 1);
    EXPECT_EQ(sizesOf(list), (std::vector<Size> {{"Quill Label", kFirstFormCode + kFirstUser - 1, 100000, 150000}}));
    EXPECT_EQ(userForms(), (std::vector<Form> {{"Quill Label", FORM_USER, 100000, 150000}}));

    // The same name again updates the form and replaces the entry.
    ASSERT_EQ(m_driver->addCustomSize(customSize("Quill Label", 90000, 140000), &list), 1);
    // The form keeps position 42 through the update, so the code stays 0x4029 while the size
    // changes.
    EXPECT_EQ(sizesOf(list), (std::vector<Size> {{"Quill Label", kFirstFormCode + kFirstUser - 1, 90000, 140000}}));
    EXPECT_EQ(userForms(), (std::vector<Form> {{"Quill Label", FORM_USER, 90000, 140000}}));
}

TEST_F(FormsTest, RemovingASizeLeavesTheRemainingFormsInTheList)
{
    GAttributeComposite list(eAttr_CustomMediaSizes);
    // The pointer is kept to tell removeCustomSize which entry to remove; the test does not use it
    // after that call.
    auto* first = customSize("Quill Label", 100000, 150000);
    ASSERT_EQ(m_driver->addCustomSize(first, &list), 1);
    ASSERT_EQ(m_driver->addCustomSize(customSize("Quill Tag", 80000, 120000), &list), 1);
    // Goes to the spooler without passing through the list. It shows up in the list below because
    // removing a size brings the list in line with the spooler's forms.
    addForm(u"Quill Card", 90000, 130000, FORM_PRINTER);

    ASSERT_EQ(m_driver->removeCustomSize(first, &list), 1);
    // The remaining forms moved up one position, and so did their codes.
    EXPECT_EQ(sizesOf(list),
        (std::vector<Size> {{"Quill Tag", kFirstFormCode + kFirstUser - 1, 80000, 120000},
            {"Quill Card", kFirstFormCode + kFirstUser, 90000, 130000}}));
    EXPECT_EQ(userForms().size(), 2u);

    std::unique_ptr<GCustomMediaSize> unknown(customSize("Nowhere", 1000, 1000));
    // A size whose name has no form gives 0 and leaves both entries in place; the test keeps
    // ownership.
    EXPECT_EQ(m_driver->removeCustomSize(unknown.get(), &list), 0);
    EXPECT_EQ(list.entries(), 2u);
}

TEST_F(FormsTest, FitAndMediumTestsForOtherCallers)
{
    ASSERT_EQ(m_driver->loadSettings(nullptr), 1);
    addForm(u"Like A5", 148030, 209950);
    addForm(u"Quill Poster", 500000, 700000);
    addForm(u"Odd Size", 123000, 181000);
    const struct {
        const char16_t* name;
        int check;
        // 0 means no such form or one too large, 1 a matching medium, 2 a usable size without a
        // medium. In these cases fits is 1 exactly when match is not 0.
        int match;
        int fits;
    } cases[] = {
        {u"A4", 1, 1, 1},
        {u"Like A5", 1, 1, 1},
        {u"Odd Size", 1, 2, 1},
        {u"Quill Poster", 1, 0, 0},
        {u"Quill Poster", 0, 2, 1},  // without the check every form fits
        {u"No Such Form", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kv::platform::utf16ToUtf8(c.name));
        EXPECT_EQ(m_driver->formMatchByName(RWWString(c.name), c.check), c.match);
        EXPECT_EQ(m_driver->fitsByName(RWWString(c.name), c.check), c.fits);
    }

    const std::unique_ptr<GMedia> a4(m_driver->mediaForCode(23, 600, 600, 0));
    ASSERT_NE(a4, nullptr);
    EXPECT_EQ(a4->paperSize(), GPoint(4960, 7016));
    const std::unique_ptr<GMedia> likeA5(m_driver->mediaForCode(kFirstFormCode + kFirstUser - 1, 600, 600, 0));
    ASSERT_NE(likeA5, nullptr);
    // This is the A5 medium's size, not the form's: 209.95 mm would be about 4959 dots, while 210
    // mm comes to 4960.6.
    EXPECT_EQ(likeA5->paperSize(), GPoint(3496, 4960));
    // The poster sits at position 43, so Odd Size is at 44 and its code is 0x4000 + 43 = 0x402B.
    const std::unique_ptr<GMedia> odd(m_driver->mediaForCode(kFirstFormCode + kFirstUser + 1, 600, 600, 0));
    ASSERT_NE(odd, nullptr);
    // The exact value is 2905.5 dots, so the tolerance of 1 accepts rounding either way.
    EXPECT_NEAR(odd->paperSize().x(), 2906, 1);  // 123 mm at 600 dpi
    EXPECT_EQ(m_driver->mediaForCode(kFirstFormCode + kFirstUser + 2, 600, 600, 0), nullptr);
}

TEST_F(FormsTest, ADevModeNamingAUserFormAsItsSourceGetsTheFormsMediaCode)
{
    namespace layout = DevModeLayout;
    addForm(u"Quill Label", 100000, 150000);
    // Loading without a DEVMODE sets up the defaults, which give copyTo a complete record to start
    // from. The test then changes just the source and the form name.
    ASSERT_EQ(m_driver->loadSettings(nullptr), 1);
    std::vector<uint8_t> devmode(layout::kTotalSize);
    ASSERT_EQ(m_driver->devMode()->copyTo(reinterpret_cast<DEVMODEW*>(devmode.data())), 1);
    layout::putI16(devmode.data(), layout::kDefaultSource, layout::kFormSource);
    // The case differs from the form's name on purpose: the lookup must ignore it.
    layout::putName(devmode.data(), layout::kFormName, u"quill LABEL");
    // The field bits mark the two members as set, as DEVMODE requires for a member to count.
    layout::setField(devmode.data(), layout::kDefaultSourceBit, true);
    layout::setField(devmode.data(), layout::kFormNameBit, true);

    ASSERT_EQ(m_driver->loadSettings(reinterpret_cast<const DEVMODEW*>(devmode.data())), 1);
    int16_t paper = 0;
    ASSERT_TRUE(DevModeSettings::value(m_driver->devModeSettings(), eAttr_PaperSize, paper));
    EXPECT_EQ(static_cast<uint16_t>(paper), kFirstFormCode + kFirstUser - 1);
    // A name the spooler does not know leaves the default paper.
    layout::putName(devmode.data(), layout::kFormName, u"No Such Form");
    ASSERT_EQ(m_driver->loadSettings(reinterpret_cast<const DEVMODEW*>(devmode.data())), 1);
    ASSERT_TRUE(DevModeSettings::value(m_driver->devModeSettings(), eAttr_PaperSize, paper));
    // The code 0x4029 from the previous load must not linger when the name is unknown.
    EXPECT_EQ(static_cast<uint16_t>(paper), m_driver->defaultPaperCode());
}

}  // namespace
