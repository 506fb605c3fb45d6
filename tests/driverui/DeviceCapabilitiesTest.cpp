/*
 * Asks an acquired driver object for its device capabilities and checks the answers against fixed
 * values, the spooler's forms and each other. Where a list's length is not known beforehand, it is
 * asked for twice: without an output for the count, then with a buffer sized from that count. The
 * later tests first change what the driver reads, through the stored printer options, a tray's
 * name in the device tree or the application flags, and then ask again.
 */
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GDisplayString.h"
#include "engine/device/GFormToTrayDatabase.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/device/GTray.h"
#include "engine/foundation/MIterator.h"
#include "platform/spooler/Winddiui.h"
#include "tests/driverui/DriverObjectHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class DeviceCapabilitiesTest : public kv::test::AcquiredDriverHarness {
protected:
    // Without an output the driver only answers the count or size; with one it also fills the
    // buffer, which the caller must have made large enough, as no length is passed.
    int32_t ask(int16_t index, void* output = nullptr)
    {
        return m_driver->deviceCapabilities(m_printer, kPrinter, index, output, nullptr);
    }
};

TEST_F(DeviceCapabilitiesTest, ValuesOfTheQuillmarkPrinter)
{
    const struct {
        int16_t index;
        int32_t answer;
    } cases[] = {
        {DC_SIZE, 220},
        {DC_EXTRA, 952},
        {DC_VERSION, 0x401},
        {DC_DRIVER, 24},
        {DC_COPIES, 999},
        {DC_DUPLEX, 1},
        {DC_ORIENTATION, 90},
        {DC_TRUETYPE, 0},
        {DC_FILEDEPENDENCIES, 0},
        {32, -1},  // no answer for the colour-device index
        {0x5048, 1538},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(ask(c.index), c.answer);
    }
    EXPECT_NE(ask(DC_FIELDS), 0);
    // The fill pattern shows that an index without an answer also leaves the caller's buffer
    // alone.
    std::vector<uint8_t> untouched(4096, 0xAB);
    EXPECT_EQ(ask(32, untouched.data()), -1);
    EXPECT_EQ(untouched, std::vector<uint8_t>(4096, 0xAB));
}

TEST_F(DeviceCapabilitiesTest, TheHelpFileBlockHoldsItsTagAndThreeNames)
{
    std::vector<uint8_t> block(1538, 0xAB);
    ASSERT_EQ(ask(0x5048, block.data()), 1538);
    // The tag is stored low byte first, 0x49 then 0x50, and is one above the index that asked for
    // it.
    EXPECT_EQ(block[0] | block[1] << 8, 0x5049);
    // Each name has a field of 512 bytes after the two-byte tag, at 2, 514 and 1026, which gives
    // the block its size: 2 + 3 * 512 = 1538.
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 2), "KVGDI6");
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 514), "syshnts.hlp");
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 1026), "hints_system");
}

TEST_F(DeviceCapabilitiesTest, PaperListsAgreeInCountAndOrder)
{
    const int32_t count = ask(DC_PAPERS);
    ASSERT_GT(count, 0);
    EXPECT_EQ(ask(DC_PAPERNAMES), count);
    EXPECT_EQ(ask(DC_PAPERSIZE), count);
    std::vector<uint16_t> numbers(count);
    std::vector<char16_t> names(count * 64);
    std::vector<POINT> sizes(count);
    ASSERT_EQ(ask(DC_PAPERS, numbers.data()), count);
    ASSERT_EQ(ask(DC_PAPERNAMES, names.data()), count);
    ASSERT_EQ(ask(DC_PAPERSIZE, sizes.data()), count);
    for (int32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        DWORD needed = 0;
        // The field is read by its fixed width of 64 characters, because a name that fills it has
        // no terminator. In that case find answers npos and substr keeps all 64.
        std::u16string name(names.data() + i * 64, 64);
        name = name.substr(0, name.find(u'\0'));
        // Elements of eight bytes align the buffer for FORM_INFO_1W, and 64 of them make the 512
        // bytes passed to GetFormW.
        std::vector<uint64_t> buffer(64);
        ASSERT_TRUE(GetFormW(m_printer, name.data(), 1, reinterpret_cast<LPBYTE>(buffer.data()), 512, &needed));
        const auto* form = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
        // The spooler measures forms in thousandths of a millimetre and DC_PAPERSIZE in tenths, so
        // a width of 210000 must come back as 2100.
        EXPECT_EQ(sizes[i].x, form->Size.cx / 100);
        EXPECT_EQ(sizes[i].y, form->Size.cy / 100);
        if (i > 0) {
            // Strictly rising numbers also rule out a paper listed twice.
            EXPECT_LT(numbers[i - 1], numbers[i]);
        }
    }
}

TEST_F(DeviceCapabilitiesTest, BinsAndResolutions)
{
    const int32_t bins = ask(DC_BINS);
    ASSERT_GT(bins, 0);
    EXPECT_EQ(ask(DC_BINNAMES), bins);
    std::vector<uint16_t> numbers(bins);
    std::vector<char16_t> names(bins * 24);
    ASSERT_EQ(ask(DC_BINS, numbers.data()), bins);
    ASSERT_EQ(ask(DC_BINNAMES, names.data()), bins);
    for (int32_t i = 0; i < bins; ++i)
        EXPECT_NE(names[i * 24], u'\0') << i;

    const int32_t pairs = ask(DC_ENUMRESOLUTIONS);
    ASSERT_GT(pairs, 0);
    // Each resolution takes two values, x then y, so the buffer holds twice the answered count.
    std::vector<int32_t> resolutions(2 * pairs);
    ASSERT_EQ(ask(DC_ENUMRESOLUTIONS, resolutions.data()), pairs);
    for (int32_t i = 1; i < pairs; ++i)
        EXPECT_FALSE(resolutions[2 * i] == resolutions[2 * i - 2] && resolutions[2 * i + 1] == resolutions[2 * i - 1]);
}

TEST_F(DeviceCapabilitiesTest, CustomFormToTrayAssignmentsGiveOneInputAndTheAssignedPaperOnly)
{
    // The printer's defaults stored with a default DEVMODE, so that later
    // queries adopt it rather than store the defaults again.
    ASSERT_EQ(m_driver->loadSettings(nullptr), 1);
    ASSERT_EQ(m_driver->storePrinterDevMode(), 1);
    m_driver->dropDevMode();
    std::unique_ptr<GAttributeComposite> options(m_driver->readStoredObject(eAttr_PrinterOptions));
    ASSERT_NE(options, nullptr);
    // The options tree is handed the raw pointer by insert, and the test does not delete it
    // afterwards.
    auto* database = new GFormToTrayDatabase(eAttr_FormToTrayDatabase);
    database->assign(2, 23, GFormToTrayDatabase::kDefaultMediaType);  // A4 in tray 2
    options->insert(database);
    // The tree is the test's own copy, so the assignment reaches the queries below only by being
    // written back.
    ASSERT_EQ(m_driver->writeStoredObject(options.get()), 1);

    uint16_t bin = 0;
    EXPECT_EQ(ask(DC_BINS, &bin), 1);
    EXPECT_EQ(bin, DMBIN_FORMSOURCE);
    char16_t name[24] = {};
    EXPECT_EQ(ask(DC_BINNAMES, name), 1);
    EXPECT_EQ(std::u16string(name), u"Form Select");
    // The count must be one before a single number is offered as the output, or the fill would run
    // past it.
    ASSERT_EQ(ask(DC_PAPERS), 1);
    uint16_t paper = 0;
    EXPECT_EQ(ask(DC_PAPERS, &paper), 1);
    // The form was assigned under 23 but is answered as 9, so the list speaks in the system's
    // paper numbers and not in the database's.
    EXPECT_EQ(paper, 9);  // A4's position
}

TEST_F(DeviceCapabilitiesTest, ALongBinNameIsCutToTwentyFourCharactersWithoutATerminator)
{
    const std::string named = "Tray 2 (Heavy Stock) 250 Sheet";
    ASSERT_EQ(named.size(), 30u);
    bool renamed = false;
    std::unique_ptr<MIterator> devices(m_driver->paperHandlingDevices()->newIterator());
    // An iterator starts before its first element, so it is advanced before key() is read; the
    // loop ends when there is nothing to advance to.
    while (devices && ++*devices) {
        std::unique_ptr<MIterator> trays(devices->key()->newIterator());
        while (trays && ++*trays)
            if (auto* tray = dynamic_cast<GTray*>(trays->key()); tray && tray->trayCode() == 2) {
                tray->setDisplayString(GDisplayString(0, named.c_str(), nullptr));
                renamed = true;
            }
    }
    ASSERT_TRUE(renamed);
    const int32_t bins = ask(DC_BINNAMES);
    ASSERT_GT(bins, 1);
    // The one character beyond the last field is a guard, which a terminator written after a full
    // last name would overwrite.
    std::vector<char16_t> names(bins * 24 + 1, u'#');
    ASSERT_EQ(ask(DC_BINNAMES, names.data()), bins);
    bool found = false;
    for (int32_t i = 0; i < bins; ++i) {
        const std::u16string field(names.data() + i * 24, 24);
        // Matching only the first six characters finds the field even if it was cut wrongly, so
        // that the comparison below reports it. The expected text is "Tray 2 (Heavy Stock) 250",
        // without the last six characters.
        if (field.substr(0, 6) != u"Tray 2") continue;
        found = true;
        EXPECT_EQ(field, std::u16string(named.begin(), named.begin() + 24));
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(names[bins * 24], u'#');
}

TEST_F(DeviceCapabilitiesTest, FlaggedApplicationsSeeNoPrivateBytes)
{
    // Either flag on its own hides the private bytes, while the public size stays 220.
    for (const uint32_t flags : {0x100u, 0x40000u}) {
        SCOPED_TRACE(flags);
        m_driver->setApplicationFlags(flags);
        EXPECT_EQ(ask(DC_EXTRA), 0);
        EXPECT_EQ(ask(DC_SIZE), 220);
    }
    // With the flags cleared the 952 bytes are back, so the answer follows the flags at the time
    // of the question.
    m_driver->setApplicationFlags(0);
    EXPECT_EQ(ask(DC_EXTRA), 952);
}

}  // namespace
