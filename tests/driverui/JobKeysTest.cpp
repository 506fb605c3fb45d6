// The job hooks: what the job-hook library is given at the start of a job,
// at each page and at its end, which libraries are bound at all, and that
// only the driver directory's library is ever loaded.
#include "driverui/GJobKeys.h"
#include "driverui/GJobKeysLibrary.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "platform/dc/WinGdi.h"
#include "platform/jobhook/JobHookJournal.h"
#include "tests/driverui/DriverObjectHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kv::platform::jobHookJournal;

// The fields of a journal line.
std::vector<std::string> fieldsOf(const std::string& line)
{
    // Splits at tabs and keeps empty fields, so "a", tab, tab, "b" gives three fields. A line
    // without a tab comes back whole as one field.
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

class JobKeysTest : public kv::test::AcquiredDriverHarness {
protected:
    // Puts a build of the stand-in into the driver directory under the
    // library's name.
    void installHook(const char* built) { installAs(built, m_driverDirectory); }

    static void installAs(const char* built, const fs::path& directory)
    {
        // Overwriting lets a test exchange one build for another under the same name.
        fs::copy_file(built, directory / "libKVJOBHOOK32.so", fs::copy_options::overwrite_existing);
    }

    // Settings whose job asks for `copies`.
    static std::unique_ptr<GAttributeComposite> settingsWithCopies(int16_t copies)
    {
        auto settings = std::make_unique<GAttributeComposite>();
        // The copy count sits one level down, inside the job settings, which is where the record's
        // value is taken from.
        auto* job = new GAttributeComposite(eAttr_JobSettings);
        job->insert(new GValueAttribute(copies, eAttr_Copies));
        settings->insert(job);
        return settings;
    }

    // A document of two pages, ended or aborted.
    void playDocument(const DOCINFOW* document, bool aborted = false)
    {
        // The order matters: startDoc binds the library and opens the job, and the page and end
        // calls work on that binding. A library has to be installed before this point.
        m_keys.startDoc(*m_driver, m_settings.get(), document);
        m_keys.endPage(*m_driver, m_settings.get());
        m_keys.endPage(*m_driver, m_settings.get());
        if (aborted)
            m_keys.abortDoc(*m_driver, m_settings.get());
        else
            m_keys.endDoc(*m_driver, m_settings.get());
    }

    // Shared by the documents a test plays in turn, so a binding left over from one would carry
    // into the next.
    GJobKeys m_keys;
    std::unique_ptr<GAttributeComposite> m_settings = settingsWithCopies(3);
};

TEST_F(JobKeysTest, AJobIsToldItsNamesRecordPagesAndEnd)
{
    installHook(KV_TEST_JOBHOOK_PATH);
    const DOCINFOW document {sizeof(DOCINFOW), u"Quarterly report", u"report.prn", nullptr, 0};
    playDocument(&document);
    // Ending the document releases the library; the journal is what remains to be checked.
    EXPECT_EQ(m_keys.binding(), nullptr);

    const auto journal = jobHookJournal();
    // One line for the begin, one for each of the two pages and one for the end.
    ASSERT_EQ(journal.size(), 4u);
    const auto begin = fieldsOf(journal[0]);
    // 4 at 4, 4 at 8, 3 copies at 10, no 434 in the configuration (2) at
    // 12, 0x10008 at 28.
    const std::vector<std::string> expected {"ksBeginJobEx", "Application", "Quarterly report", "Quill One",
        "report.prn", "report.prn",
        "00000000"
        "04000000"
        "0400"
        "0300"
        "0200"
        "0000" +
            std::string(24, '0') + "08000100"};
    // The last field is the record in hex, two digits per byte and low byte first, so 3 copies
    // read 0300. It is 32 bytes long. The output file fills both port fields.
    EXPECT_EQ(begin, expected);
    // The journal writes the job number in decimal. The page and end lines must carry the same
    // one.
    const std::string job = std::to_string(0x4B530001);
    for (size_t page : {1u, 2u})
        EXPECT_EQ(
            fieldsOf(journal[page]), (std::vector<std::string> {"ksEndPage", job, "1000" + std::string(28, '0')}));
    EXPECT_EQ(fieldsOf(journal[3]), (std::vector<std::string> {"ksEndJob", job, "0"}));
}

TEST_F(JobKeysTest, TheRecordCarriesThePrintersValueFromTheConfiguration)
{
    installHook(KV_TEST_JOBHOOK_PATH);
    ASSERT_NE(m_driver->configuration(), nullptr);
    // Must be in the configuration before startDoc builds the record. Its two bytes differ, so a
    // swapped order would show: 0x0506 has to appear as 0605.
    m_driver->configuration()->insert(new GValueAttribute(0x0506, eAttr_JobHookPrinterValue));
    const DOCINFOW document {sizeof(DOCINFOW), u"Letter", nullptr, nullptr, 0};
    playDocument(&document);

    const auto journal = jobHookJournal();
    ASSERT_FALSE(journal.empty());
    const auto begin = fieldsOf(journal[0]);
    ASSERT_EQ(begin.size(), 7u);
    // Bytes 10 to 13: 3 copies, then the value, low byte first.
    EXPECT_EQ(begin[6].substr(20, 8), "03000605");
}

TEST_F(JobKeysTest, AnAbortedJobEndsWithTheAbortedFlagAndWithoutOutputThePortIsNamedTwice)
{
    installHook(KV_TEST_JOBHOOK_PATH);
    // Replaces the fixture's three copies with settings that have no job part at all.
    m_settings = std::make_unique<GAttributeComposite>();
    const DOCINFOW document {sizeof(DOCINFOW), u"Letter", nullptr, nullptr, 0};
    playDocument(&document, true);

    const auto journal = jobHookJournal();
    ASSERT_EQ(journal.size(), 4u);
    const auto begin = fieldsOf(journal[0]);
    ASSERT_EQ(begin.size(), 7u);
    EXPECT_EQ(begin[4], "LPT1:");
    EXPECT_EQ(begin[5], "LPT1:");
    // Without job settings the record asks for one copy.
    EXPECT_EQ(begin[6].substr(20, 4), "0100");
    // An aborted job is closed through the same end call; its last field is 1 where a normal end
    // has 0.
    EXPECT_EQ(fieldsOf(journal[3]).back(), "1");
}

TEST_F(JobKeysTest, LibrariesThatCannotServeAJobAreLeftAlone)
{
    const DOCINFOW document {sizeof(DOCINFOW), u"Memo", nullptr, nullptr, 0};
    const struct {
        const char* library;  // null: none installed
        std::vector<std::string> calls;
    } cases[] = {
        {nullptr, {}},
        // The four-argument begin when the library has no "ksBeginJobEx".
        {KV_TEST_JOBHOOK_NOEX_PATH, {"ksBeginJob", "ksEndPage", "ksEndPage", "ksEndJob"}},
        // Unloaded at once, never called.
        {KV_TEST_JOBHOOK_NOEND_PATH, {}},
        // A begin answering 0: no page or end follows.
        {KV_TEST_JOBHOOK_FAILS_PATH, {"ksBeginJobEx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library ? c.library : "no library");
        // Clearing the journal keeps the calls of the previous case out of this one, and removing
        // the library makes the case without one real. Removing a file that does not exist is no
        // error.
        fs::remove(kv::platform::jobHookJournalPath());
        fs::remove(m_driverDirectory / "libKVJOBHOOK32.so");
        if (c.library) installHook(c.library);
        playDocument(&document);
        std::vector<std::string> calls;
        for (const auto& line : jobHookJournal())
            calls.push_back(fieldsOf(line).front());
        EXPECT_EQ(calls, c.calls);
        if (!c.calls.empty() && c.calls.front() == "ksBeginJob") {
            // The name and four arguments, against the seven fields of "ksBeginJobEx".
            EXPECT_EQ(fieldsOf(jobHookJournal().front()).size(), 5u);
        }
    }
}

TEST_F(JobKeysTest, ALibraryStartedWithAFailedBeginKeepsNoBinding)
{
    installHook(KV_TEST_JOBHOOK_FAILS_PATH);
    // Starting without a document description is allowed. The begin answers 0, so the binding must
    // be dropped at once.
    m_keys.startDoc(*m_driver, m_settings.get(), nullptr);
    EXPECT_EQ(m_keys.binding(), nullptr);

    installHook(KV_TEST_JOBHOOK_PATH);
    // The same object must be able to bind again after the failure. No end follows, so the binding
    // stays and can be looked at.
    m_keys.startDoc(*m_driver, m_settings.get(), nullptr);
    ASSERT_NE(m_keys.binding(), nullptr);
    EXPECT_TRUE(m_keys.binding()->isLoaded());
}

TEST_F(JobKeysTest, ALibraryPlantedInTheCurrentDirectoryIsNeverLoaded)
{
    const fs::path planted = m_root.path() / "planted";
    fs::create_directories(planted);
    installAs(KV_TEST_JOBHOOK_PATH, planted);
    // The library is planted under both names, so a search of the current directory for either
    // would find it. The test puts none in the driver directory.
    fs::copy_file(KV_TEST_JOBHOOK_PATH, planted / "KVJOBHOOK32.dll");
    const fs::path before = fs::current_path();
    fs::current_path(planted);
    GJobKeysLibrary library;
    const int loaded = library.load();
    // The current directory belongs to the whole process, so it is restored before the checks and
    // before other tests run.
    fs::current_path(before);
    EXPECT_EQ(loaded, 0);
    EXPECT_FALSE(library.isLoaded());
}

TEST_F(JobKeysTest, ACopyOfABindingTakesTheNameButNotTheLibrary)
{
    installHook(KV_TEST_JOBHOOK_PATH);
    GJobKeysLibrary bound;
    ASSERT_EQ(bound.load(), 1);
    GJobKeysLibrary copy(bound);
    // Equality goes by the name: the two compare equal although one is loaded and the other is
    // not.
    EXPECT_TRUE(copy == bound);
    EXPECT_FALSE(copy.isLoaded());
    GJobKeysLibrary other(RWWString(u"OTHER.dll"));
    EXPECT_FALSE(other == bound);
    // Assignment follows the same rule as copying: the target takes the new name and gives up the
    // library it had loaded.
    bound = other;
    EXPECT_FALSE(bound.isLoaded());
    EXPECT_EQ(bound.name(), RWWString(u"OTHER.dll"));
}

}  // namespace
