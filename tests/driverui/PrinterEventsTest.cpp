// The spooler's calls about printers: the printer events, a driver upgrade,
// and the check of a job's DEVMODE before it prints.
#include "driverui/DevModeLayout.h"
#include "driverui/GNTDevMode.h"
#include "driverui/GNTPrinterInterface.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/foundation/GResourceMapping.h"
#include "engine/foundation/GResourceMappingList.h"
#include "platform/printerdata/PrinterData.h"
#include "platform/spooler/Winddiui.h"
#include "tests/driverui/DriverObjectHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class PrinterEventsTest : public kv::test::AcquiredDriverHarness {
protected:
    void SetUp() override
    {
        // No test waits for a printer to settle.
        setenv("KV_HOST_PRINTER_INIT_WAIT", "0", 1);
        // The base set-up runs after the variable is set, and TearDown goes the other way round,
        // so the wait is off for as long as the harness is in use.
        AcquiredDriverHarness::SetUp();
    }
    void TearDown() override
    {
        AcquiredDriverHarness::TearDown();
        unsetenv("KV_HOST_PRINTER_INIT_WAIT");
    }

    // Asks for the size only: with no buffer, a stored value answers ERROR_MORE_DATA and its size,
    // while a missing one gives another error. A value stored with no bytes counts as missing.
    bool hasValue(const char16_t* name)
    {
        DWORD type = 0, needed = 0;
        return GetPrinterDataW(m_printer, name, &type, nullptr, 0, &needed) == ERROR_MORE_DATA && needed > 0;
    }

    // The printer's default DEVMODE as the spooler keeps it.
    std::vector<uint8_t> printerDevMode() { return m_driver->printerDevMode(m_printer); }

    // A whole DEVMODE of the driver's current settings.
    std::vector<uint8_t> validDevMode()
    {
        // Sized for the whole structure with the driver's private part and not just the public
        // DEVMODEW, because copyTo() writes through a bare pointer.
        std::vector<uint8_t> image(DevModeLayout::kTotalSize);
        EXPECT_EQ(m_driver->loadSettings(nullptr), 1);
        EXPECT_EQ(m_driver->devMode()->copyTo(reinterpret_cast<DEVMODEW*>(image.data())), 1);
        // Drops what loadSettings() made, so the test goes on with a driver object that holds no
        // DEVMODE.
        m_driver->dropDevMode();
        return image;
    }
};

TEST_F(PrinterEventsTest, EachEventAnswersAsItsHandler)
{
    // An array and not a literal, because the driver takes the name as a writable string.
    char16_t name[] = u"Quill One";
    const struct {
        int event;
        BOOL answer;
    } cases[] = {
        {PRINTER_EVENT_ADD_CONNECTION, TRUE},
        {PRINTER_EVENT_DELETE_CONNECTION, TRUE},
        {PRINTER_EVENT_INITIALIZE, TRUE},
        {PRINTER_EVENT_DELETE, TRUE},
        {PRINTER_EVENT_CACHE_REFRESH, TRUE},
        {PRINTER_EVENT_CACHE_DELETE, TRUE},
        {7, FALSE},
        {0, FALSE},
    };
    // The six named events succeed, while the numbers 7 and 0, which belong to no handler, are
    // answered FALSE and not quietly accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        EXPECT_EQ(m_driver->printerEvent(name, c.event, 0, 0), c.answer);
    }
    // A printer that cannot be opened is not initialised.
    char16_t nobody[] = u"Nobody";
    EXPECT_EQ(m_driver->printerEvent(nobody, PRINTER_EVENT_INITIALIZE, 0, 0), FALSE);
}

TEST_F(PrinterEventsTest, InitialisingANewPrinterStoresItsGroupsAndAddsItsForms)
{
    // A card without a paper code, which becomes a printer form.
    m_driver->mediaPool()->insert(new GMedia(
        "Card", GPoint(2362, 3543), GPoint(2162, 3343), GPoint(100, 100), 0, 40, 600, 600, 0, 0, nullptr, nullptr));
    ASSERT_EQ(m_driver->resourceMappings()->insert(new GResourceMapping(10240, 0, 40, 0)), 1);
    // The values must be missing beforehand, or finding them after the event would prove nothing.
    for (const char16_t* name : {u"365", u"366", u"368"})
        ASSERT_FALSE(hasValue(name));
    const uint32_t formsBefore = m_driver->formsList().count;

    char16_t name[] = u"Quill One";
    EXPECT_EQ(m_driver->printerEvent(name, PRINTER_EVENT_INITIALIZE, 0, 0), TRUE);
    for (const char16_t* stored : {u"365", u"366", u"368"})
        EXPECT_TRUE(hasValue(stored)) << kv::platform::utf16ToUtf8(stored);
    // Only the card added above may become a form; any other medium turning into one would raise
    // the count further.
    EXPECT_EQ(m_driver->formsList().count, formsBefore + 1);
    // The object keeps no settings of the event.
    EXPECT_EQ(m_driver->settings(), nullptr);
    EXPECT_EQ(m_driver->devMode(), nullptr);
}

TEST_F(PrinterEventsTest, InitialisingAPrinterWithoutADevModeGivesItTheDriversSoLaterLoadsKeepTheStoredGroups)
{
    char16_t name[] = u"Quill One";
    // Without a DEVMODE to begin with, the one found after the event can only have come from it.
    ASSERT_TRUE(printerDevMode().empty());
    EXPECT_EQ(m_driver->printerEvent(name, PRINTER_EVENT_INITIALIZE, 0, 0), TRUE);
    const std::vector<uint8_t> stored = printerDevMode();
    EXPECT_EQ(stored.size(), DevModeLayout::kTotalSize);

    // A value put into the printer options group after initialisation (as
    // the configuration query puts what the printer reported) outlives the
    // next load and the next initialisation; neither rewrites the DEVMODE.
    std::unique_ptr<GAttributeComposite> options(m_driver->readStoredObject(eAttr_PrinterOptions));
    ASSERT_NE(options, nullptr);
    // removeByKey() hands the detached value back and the temporary pointer deletes it at once. It
    // goes before the insert, so the group does not end up with two values under one key.
    std::unique_ptr<MPersistentObject>(options->removeByKey(eAttr_HeldJobEnable)).reset();
    options->insert(new GValueAttribute(7, eAttr_HeldJobEnable));
    ASSERT_EQ(m_driver->writeStoredObject(options.get()), 1);
    // Reads the group from the store on each call, so it sees what was really kept and not the
    // copy changed above. A missing group or value gives -1, which cannot be mistaken for the 7.
    const auto heldJobs = [&]() {
        std::unique_ptr<GAttributeComposite> group(m_driver->readStoredObject(eAttr_PrinterOptions));
        const auto* value =
            group ? dynamic_cast<const GValueAttribute*>(group->findByKey(eAttr_HeldJobEnable)) : nullptr;
        return value ? value->value() : -1;
    };
    ASSERT_EQ(m_driver->loadSettings(nullptr), 1);
    m_driver->dropDevMode();
    EXPECT_EQ(heldJobs(), 7);
    EXPECT_EQ(m_driver->printerEvent(name, PRINTER_EVENT_INITIALIZE, 0, 0), TRUE);
    EXPECT_EQ(heldJobs(), 7);
    // Compared byte for byte with the image from the first initialisation, so even a rewrite with
    // slightly different settings would show.
    EXPECT_EQ(printerDevMode(), stored);
}

TEST_F(PrinterEventsTest, AnUpgradeKeepsADevModeThatValidatesAndStoresDefaultsOtherwise)
{
    char16_t name[] = u"Quill One", directory[] = u"old";
    DRIVER_UPGRADE_INFO_1 upgrade {name, directory};
    // Clears any older error, so the code checked below must come from the refused level 2 call.
    SetLastError(0);
    EXPECT_EQ(m_driver->upgradePrinter(2, reinterpret_cast<BYTE*>(&upgrade)), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(m_driver->upgradePrinter(1, nullptr), FALSE);

    // No DEVMODE of this driver yet: the defaults are stored with the printer.
    EXPECT_EQ(m_driver->upgradePrinter(1, reinterpret_cast<BYTE*>(&upgrade)), FALSE);
    // The upgrade answered FALSE but did its work: the value 365 shows that the defaults were
    // stored.
    EXPECT_TRUE(hasValue(u"365"));

    // Loading gives the driver object a DEVMODE, which storePrinterDevMode() then writes to the
    // printer. From here on the upgrade has a valid one to find.
    ASSERT_EQ(m_driver->loadSettings(nullptr), 1);
    ASSERT_NE(m_driver->storePrinterDevMode(), 0);
    m_driver->dropDevMode();
    const std::vector<uint8_t> before = printerDevMode();
    ASSERT_FALSE(before.empty());
    // Deleted to serve as a probe. Storing the defaults would bring the value back, so its absence
    // after the upgrade shows that the valid DEVMODE was kept as it was.
    ASSERT_EQ(DeletePrinterDataW(m_printer, const_cast<LPWSTR>(u"365")), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(m_driver->upgradePrinter(1, reinterpret_cast<BYTE*>(&upgrade)), TRUE);
    EXPECT_EQ(printerDevMode(), before);
    EXPECT_FALSE(hasValue(u"365"));
}

TEST_F(PrinterEventsTest, ACheckedDevModeNamesWhatTheJobCannotHave)
{
    const std::vector<uint8_t> valid = validDevMode();
    // Copies the valid image and spoils one member. The member's field bit is set along with it,
    // because a DEVMODE member counts only when its bit is set.
    const auto changed = [&](size_t at, int16_t value, uint32_t bit) {
        std::vector<uint8_t> image = valid;
        DevModeLayout::putI16(image.data(), at, value);
        DevModeLayout::setField(image.data(), bit, true);
        return image;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> devmode;
        BOOL answer;
        std::u16string message;
    } cases[] = {
        {"valid", valid, TRUE, u"(untouched)"},
        {"a bad duplex", changed(DevModeLayout::kDuplex, 9, DevModeLayout::kDuplexBit), FALSE,
            u"The printer cannot print on both sides as the job asks."},
        {"a bad orientation", changed(DevModeLayout::kOrientation, 7, DevModeLayout::kOrientationBit), FALSE,
            u"The job's settings do not suit this printer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = c.devmode;
        // The filler makes any write visible: a valid DEVMODE must leave all 300 characters as
        // they are.
        std::u16string buffer(300, u'#');
        DEVQUERYPRINT_INFO info {
            sizeof(DEVQUERYPRINT_INFO), 1, m_printer, reinterpret_cast<DEVMODEW*>(image.data()), buffer.data(), 600, 0};
        EXPECT_EQ(m_driver->devQueryPrintEx(&info), c.answer);
        if (c.answer) {
            EXPECT_EQ(buffer, std::u16string(300, u'#'));
            EXPECT_EQ(info.cchNeeded, 0u);
        } else {
            EXPECT_EQ(std::u16string(buffer.c_str()), c.message);
            // The needed size counts the terminator as well as the text.
            EXPECT_EQ(info.cchNeeded, c.message.size() + 1);
        }
    }
}

TEST_F(PrinterEventsTest, TheCheckWritesOnlyInsideTheCallersSpace)
{
    std::vector<uint8_t> image = validDevMode();
    DevModeLayout::putI16(image.data(), DevModeLayout::kDuplex, 9);
    DevModeLayout::setField(image.data(), DevModeLayout::kDuplexBit, true);
    auto* devmode = reinterpret_cast<DEVMODEW*>(image.data());
    // The count is halved to get the room in characters, and the last one is the terminator. A
    // count of 8 gives 4: "The" and a zero. A count of 2 gives 1, the zero alone. 0 and 1 both
    // halve to nothing and, like a null buffer, leave the needed size at 0. Otherwise it is 56,
    // the full message of 55 characters and its terminator, however little was written.
    const struct {
        DWORD count;
        bool given;
        std::u16string written;
        DWORD needed;
    } cases[] = {
        {0, true, u"####", 0},
        {1, true, u"####", 0},
        {400, false, u"####", 0},
        // Half the count, terminated within it.
        {2, true, std::u16string(1, u'\0') + u"###", 56},
        {8, true, u"The" + std::u16string(1, u'\0'), 56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + (c.given ? " given" : " null"));
        // Exactly as long as the largest case may fill, and compared whole, embedded zeros
        // included, so a stray character after the terminator would be seen.
        std::u16string buffer(4, u'#');
        DEVQUERYPRINT_INFO info {
            sizeof(DEVQUERYPRINT_INFO), 1, m_printer, devmode, c.given ? buffer.data() : nullptr, c.count, 0};
        EXPECT_EQ(m_driver->devQueryPrintEx(&info), FALSE);
        EXPECT_EQ(buffer, c.written);
        EXPECT_EQ(info.cchNeeded, c.needed);
    }

    // A record of another size or level, or without a printer, is refused;
    // no DEVMODE is nothing to refuse.
    DEVQUERYPRINT_INFO odd {24, 1, m_printer, devmode, nullptr, 0, 0};
    EXPECT_EQ(m_driver->devQueryPrintEx(&odd), FALSE);
    DEVQUERYPRINT_INFO level {sizeof(DEVQUERYPRINT_INFO), 2, m_printer, devmode, nullptr, 0, 0};
    EXPECT_EQ(m_driver->devQueryPrintEx(&level), FALSE);
    DEVQUERYPRINT_INFO none {sizeof(DEVQUERYPRINT_INFO), 1, m_printer, nullptr, nullptr, 0, 0};
    // Here the answer is TRUE, while the two records before it, which do carry a DEVMODE, are
    // refused for their size or level alone.
    EXPECT_EQ(m_driver->devQueryPrintEx(&none), TRUE);
}

TEST_F(PrinterEventsTest, TheMessageFollowsTheExactMaskOfFailingFields)
{
    using namespace DevModeLayout;
    // The mask has to match as a whole. Duplex alone gives 12005 and collate alone 12006, but the
    // two together match neither and fall back to the general 12001. Length with width, and
    // quality with the vertical resolution, are pairs that have a message of their own.
    const struct {
        uint32_t mask;
        UINT id;
    } cases[] = {
        {kPaperSizeBit, 12003},
        {kPaperLengthBit | kPaperWidthBit, 12003},
        {kFormNameBit, 12003},
        {kDefaultSourceBit, 12004},
        {kPrintQualityBit, 12002},
        {kPrintQualityBit | kYResolutionBit, 12002},
        {kDuplexBit, 12005},
        {kCollateBit, 12006},
        {kOrientationBit, 12001},
        {kDuplexBit | kCollateBit, 12001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(GNTPrinterInterface::devQueryMessageId(c.mask), c.id);
    }
}

}  // namespace
