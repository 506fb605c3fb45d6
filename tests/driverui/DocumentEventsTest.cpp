// The document events on one driver object: the DEVMODE copy handed to the
// rendering driver, the working settings taken from it, the job hooks told
// of the document, and the end-of-document escape and page.
#include "driverui/DevModeLayout.h"
#include "driverui/GNTPrinterInterface.h"
#include "engine/driver/PrivateEscapes.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/attributes/SettingsTree.h"
#include "platform/dc/DeviceContext.h"
#include "platform/jobhook/JobHookJournal.h"
#include "platform/spooler/Winddiui.h"
#include "tests/driverui/DriverObjectHarness.h"
#include "tests/driverui/data/StandInPlugIn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The process's time zone for the life of the object, given back after.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
    {
        if (const char* before = std::getenv("TZ")) m_before = before;
        m_had = std::getenv("TZ") != nullptr;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            setenv("TZ", m_before.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_before;
    bool m_had = false;
};

std::time_t utcMoment(int year, int month, int day)
{
    std::tm when {};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = 12;
    return timegm(&when);
}

class DocumentEventsTest : public kv::test::AcquiredDriverHarness {
protected:
    void TearDown() override
    {
        if (m_dc) DeleteDC(m_dc);
        AcquiredDriverHarness::TearDown();
    }

    int event(int code, void* input = nullptr, ULONG inSize = 0, void* output = nullptr, ULONG outSize = 0)
    {
        return m_driver->documentEvent(m_printer, m_dc, code, inSize, input, outSize, output);
    }

    // CREATEDCPRE with the DEVMODE: the event's answer, the copy in `copy`.
    int createPre(DEVMODEW* devmode, DEVMODEW*& copy)
    {
        DOCEVENT_CREATEDCPRE created {nullptr, nullptr, devmode, FALSE};
        return event(DOCUMENTEVENT_CREATEDCPRE, &created, sizeof created, &copy, sizeof copy);
    }

    // The working settings print manual duplex or not.
    // The document's duplex, and the printer's options: whether the backs may
    // be printed by hand and whether a duplex unit is installed. Both sides
    // are printed by hand only without the unit.
    void setManualDuplex(int16_t duplex, int16_t backSide, int16_t duplexUnit = 0)
    {
        ASSERT_EQ(m_driver->loadSettings(nullptr), 1);
        std::unique_ptr<GAttributeComposite> tree(m_driver->currentSettings());
        ASSERT_NE(tree, nullptr);
        const auto put = [](GAttributeComposite& group, int32_t key, int16_t value) {
            if (auto* held = dynamic_cast<GValueAttribute*>(group.findByKey(key)))
                held->setValue(value);
            else
                group.insert(new GValueAttribute(value, key));
        };
        put(*tree, eAttr_Duplex, duplex);
        GAttributeComposite* options = SettingsTree::printerOptions(tree.get());
        if (options == nullptr) {
            options = new GAttributeComposite(eAttr_PrinterOptions);
            tree->insert(options);
        }
        put(*options, eAttr_PrintOnBackSide, backSide);
        put(*options, eAttr_DuplexUnitInstalled, duplexUnit);
        ASSERT_EQ(m_driver->storeSettings(tree.get(), 1), 1);
    }

    std::vector<std::string> escapes() const
    {
        std::vector<std::string> found;
        for (const auto& line : kv::dc::recordedCalls(m_dc))
            if (line.rfind("ExtEscape", 0) == 0) found.push_back(line);
        return found;
    }

    HDC m_dc = kv::dc::createImageDC(480, 660);
};

TEST_F(DocumentEventsTest, TheLocalZoneIsMinutesEastOfUtcWithDaylightSaving)
{
    const struct {
        const char* zone;
        int month;
        int16_t minutes;
    } cases[] = {
        {"America/New_York", 1, -300},
        {"America/New_York", 7, -240},
        {"Asia/Kolkata", 1, 330},
        {"UTC", 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " month " + std::to_string(c.month));
        ZoneScope zone(c.zone);
        EXPECT_EQ(GNTPrinterInterface::localZoneMinutes(utcMoment(2026, c.month, 15)), c.minutes);
    }
}

TEST_F(DocumentEventsTest, CreationCopiesThePublicDevModeAndStampsFlagsAndZone)
{
    ZoneScope zone("Asia/Kolkata");
    m_driver->setApplicationFlags(0x00A5005A);
    // Exactly the caller's bytes: a copy reading further would be caught by
    // the sanitizer build.
    auto devmode = std::make_unique<uint8_t[]>(DevModeLayout::kPublicSize);
    for (size_t i = 0; i < DevModeLayout::kPublicSize; ++i)
        devmode[i] = static_cast<uint8_t>(i + 1);
    DevModeLayout::putU16(devmode.get(), DevModeLayout::kSize, DevModeLayout::kPublicSize);
    DevModeLayout::putU16(devmode.get(), DevModeLayout::kDriverExtraAt, 0);

    DEVMODEW* copy = nullptr;
    ASSERT_EQ(createPre(reinterpret_cast<DEVMODEW*>(devmode.get()), copy), DOCUMENTEVENT_SUCCESS);
    ASSERT_NE(copy, nullptr);
    const auto* bytes = reinterpret_cast<const uint8_t*>(copy);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 220), std::vector<uint8_t>(devmode.get(), devmode.get() + 220));
    EXPECT_EQ(std::vector<uint8_t>(bytes + 220, bytes + 256), std::vector<uint8_t>(36, 0));
    EXPECT_EQ(DevModeLayout::getU32(bytes, DevModeLayout::kAppFlags), 0x00A5005Au);
    EXPECT_EQ(DevModeLayout::getI16(bytes, DevModeLayout::kTimeZone), 330);
    EXPECT_EQ(std::vector<uint8_t>(bytes + 262, bytes + 264), std::vector<uint8_t>(2, 0));

    // The POST event takes the copy's settings and frees it.
    EXPECT_EQ(event(DOCUMENTEVENT_CREATEDCPOST, &copy, sizeof copy), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(copy, nullptr);
    EXPECT_NE(m_driver->settings(), nullptr);
}

TEST_F(DocumentEventsTest, ANullDevModeGivesANullCopy)
{
    DEVMODEW* copy = reinterpret_cast<DEVMODEW*>(uintptr_t {1});
    EXPECT_EQ(createPre(nullptr, copy), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(copy, nullptr);
    // Without an output to hand the copy to, the creation fails.
    DOCEVENT_CREATEDCPRE created {nullptr, nullptr, nullptr, FALSE};
    EXPECT_EQ(event(DOCUMENTEVENT_CREATEDCPRE, &created, sizeof created), DOCUMENTEVENT_FAILURE);
    // The POST event of a null copy takes the printer's settings.
    DEVMODEW* none = nullptr;
    EXPECT_EQ(event(DOCUMENTEVENT_RESETDCPOST, &none, sizeof none), DOCUMENTEVENT_SUCCESS);
}

TEST_F(DocumentEventsTest, TheEventsAnswerAsTheSpoolerExpects)
{
    const struct {
        int code;
        int answer;
    } cases[] = {
        {DOCUMENTEVENT_STARTPAGE, DOCUMENTEVENT_SUCCESS},
        {DOCUMENTEVENT_ENDPAGE, DOCUMENTEVENT_SUCCESS},
        {DOCUMENTEVENT_ENDPAGE | DOCUMENTEVENT_SPOOLED, DOCUMENTEVENT_SUCCESS},
        {DOCUMENTEVENT_ENDDOCPRE, 0},
        {DOCUMENTEVENT_ABORTDOC, 0},
        {DOCUMENTEVENT_DELETEDC, 0},
        {DOCUMENTEVENT_ESCAPE, 0},
        {DOCUMENTEVENT_ENDDOCPOST, 0},
        {DOCUMENTEVENT_STARTDOCPOST, 0},
        {99, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(event(c.code), c.answer);
    }
}

TEST_F(DocumentEventsTest, ADocumentTellsTheJobHooksOfItsPagesAndEnd)
{
    fs::copy_file(KV_TEST_JOBHOOK_PATH, m_driverDirectory / "libKVJOBHOOK32.so");
    const DOCINFOW document {sizeof(DOCINFOW), u"Invoice", nullptr, nullptr, 0};
    const DOCINFOW* documentPointer = &document;
    EXPECT_EQ(event(DOCUMENTEVENT_STARTDOC, &documentPointer, sizeof documentPointer), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(event(DOCUMENTEVENT_STARTDOCPOST), 0);
    for (int page = 0; page < 2; ++page) {
        EXPECT_EQ(event(DOCUMENTEVENT_STARTPAGE), DOCUMENTEVENT_SUCCESS);
        // Spooled or not, the end of a page is the end of a page.
        EXPECT_EQ(event(DOCUMENTEVENT_ENDPAGE | (page == 1 ? DOCUMENTEVENT_SPOOLED : 0)), DOCUMENTEVENT_SUCCESS);
    }
    EXPECT_EQ(m_driver->pageCount(), 2);
    EXPECT_EQ(event(DOCUMENTEVENT_ENDDOCPOST), 0);

    std::vector<std::string> calls;
    for (const auto& line : kv::platform::jobHookJournal())
        calls.push_back(line.substr(0, line.find('\t')));
    EXPECT_EQ(calls, (std::vector<std::string> {"ksBeginJobEx", "ksEndPage", "ksEndPage", "ksEndJob"}));
    EXPECT_NE(kv::platform::jobHookJournal().front().find("\tInvoice\tQuill One\tLPT1:\tLPT1:\t"), std::string::npos);
}

TEST_F(DocumentEventsTest, TheEndOfAManualDuplexDocumentSendsTheEscapeThenShowsThePage)
{
    // A stand-in in the place of the model's settings plug-in, kept loaded
    // so that its journal can be read.
    const fs::path standIn = kv::platform::moduleFilePath(nullptr).parent_path() / "libKVPLGA.so";
    fs::copy_file(standIn, m_driverDirectory / "libKVUIPLG.so");
    HMODULE held = LoadLibraryA("KVUIPLG");
    ASSERT_NE(held, nullptr);
    auto journal = reinterpret_cast<PFNSTANDINJOURNAL>(GetProcAddress(held, "StandInJournalOf"));
    ASSERT_NE(journal, nullptr);

    setManualDuplex(0, 1);
    EXPECT_EQ(event(DOCUMENTEVENT_ENDDOCPRE), 0);
    EXPECT_TRUE(escapes().empty());
    EXPECT_EQ(journal()->calls, 0);

    // A printer with its duplex unit prints both sides itself.
    setManualDuplex(1, 1, 1);
    EXPECT_EQ(event(DOCUMENTEVENT_ENDDOCPRE), 0);
    EXPECT_TRUE(escapes().empty());
    EXPECT_EQ(journal()->calls, 0);

    setManualDuplex(1, 1);
    EXPECT_EQ(event(DOCUMENTEVENT_ENDDOCPRE), 0);
    const auto record = PrivateEscape::record(PrivateEscape::kManualDuplexTag, 1, 0);
    char expected[64];
    std::snprintf(expected, sizeof expected, "ExtEscape 0x303EB8EE %02x%02x%02x%02x 01000000 00000000", record[0],
        record[1], record[2], record[3]);
    EXPECT_EQ(escapes(), std::vector<std::string> {expected});
    ASSERT_GE(journal()->calls, 1);
    EXPECT_EQ(journal()->call[0].entry, 'I');
    EXPECT_EQ(journal()->call[0].pageIndex, UI_SINGLE_PAGE_INDEX);
    FreeLibrary(held);
}

}  // namespace
