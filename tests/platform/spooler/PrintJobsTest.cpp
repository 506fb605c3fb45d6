#include "platform/host/HostConfig.h"
#include "platform/spooler/SpoolerFaults.h"
#include "tests/platform/spooler/SpoolerTestSupport.h"

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::test {
namespace {

class PrintJobsTest : public SpoolerTest {
protected:
    void SetUp() override
    {
        SpoolerTest::SetUp();
        ASSERT_TRUE(addPrinter(u"Office"));
    }

    static HANDLE openA(const char* name, PRINTER_DEFAULTSA* defaults = nullptr)
    {
        std::string n = name;
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterA(n.data(), &h, defaults)) << GetLastError();
        return h;
    }

    static DWORD startDoc(HANDLE h, const char* document, const char* dataType)
    {
        std::string doc = document ? document : "", type = dataType ? dataType : "";
        DOC_INFO_1A info {document ? doc.data() : nullptr, nullptr, dataType ? type.data() : nullptr};
        return StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info));
    }

    static BOOL write(HANDLE h, const std::string& bytes)
    {
        DWORD written = 0;
        BOOL ok = WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written);
        EXPECT_EQ(written, ok ? bytes.size() : written);
        return ok;
    }

    static std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

    static DWORD jobCount(HANDLE h)
    {
        QueryBuffer q = query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD*) { return GetPrinterA(h, 2, b, cb, need); });
        return q.as<PRINTER_INFO_2A>()->cJobs;
    }
};

TEST_F(PrintJobsTest, ARawServiceJobEndsAsAFileWithItsRecord)
{
    // As the printer services send their raw jobs.
    HANDLE h = openA("Office");
    DWORD id = startDoc(h, "Printer Services", "RAW");
    ASSERT_NE(id, 0u) << GetLastError();
    ASSERT_TRUE(StartPagePrinter(h));
    ASSERT_TRUE(write(h, "\x1b%-12345X@PJL JOB\n"));
    ASSERT_TRUE(write(h, std::string("\0\x01\x02", 3)));
    ASSERT_TRUE(EndPagePrinter(h));
    ASSERT_TRUE(EndDocPrinter(h));

    std::vector<SpooledJob> jobs = SpoolerControl::jobs(u"Office");
    ASSERT_EQ(jobs.size(), 1u);
    const SpooledJob& job = jobs[0];
    EXPECT_EQ(job.id, id);
    EXPECT_EQ(job.printer, u"Office");
    EXPECT_EQ(job.document, u"Printer Services");
    EXPECT_EQ(job.dataType, u"RAW");
    EXPECT_EQ(job.state, SpooledJobState::eQueued);
    EXPECT_EQ(job.pages, 1u);
    EXPECT_EQ(text(job.bytes), std::string("\x1b%-12345X@PJL JOB\n\0\x01\x02", 21));
    EXPECT_EQ(job.size, 21u);
    EXPECT_TRUE(SpoolerControl::jobs(u"Lab").empty());

    // The job's bytes are a private file in the spool directory.
    char name[16];
    std::snprintf(name, sizeof name, "%05u.SPL", id);
    struct stat st { };
    ASSERT_EQ(::stat((HostConfig::spoolDirectory() / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Queued until the printer takes it.
    EXPECT_EQ(jobCount(h), 1u);
    QueryBuffer q =
        query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD* ret) { return EnumJobsA(h, 0, 10, 1, b, cb, need, ret); });
    ASSERT_EQ(q.returned, 1u);
    EXPECT_EQ(q.as<JOB_INFO_1A>()->JobId, id);
    EXPECT_STREQ(q.as<JOB_INFO_1A>()->pDocument, "Printer Services");
    EXPECT_STREQ(q.as<JOB_INFO_1A>()->pPrinterName, "Office");
    EXPECT_EQ(q.as<JOB_INFO_1A>()->Position, 1u);
    EXPECT_TRUE(SpoolerControl::markPrinted(id));
    EXPECT_EQ(jobCount(h), 0u);
    EXPECT_EQ(SpoolerControl::jobs(u"Office")[0].state, SpooledJobState::ePrinted);
    EXPECT_FALSE(SpoolerControl::markPrinted(id));
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(PrintJobsTest, DataTypeComesFromTheDocumentTheHandleOrThePrinter)
{
    std::string text = "TEXT", jpeg = "JPEG";
    PRINTER_DEFAULTSA textDefaults {text.data(), nullptr, 0};
    const struct {
        const char* what;
        PRINTER_DEFAULTSA* defaults;
        const char* docType;
        const char16_t* expected;  // null: refused
    } cases[] = {
        {"document", nullptr, "NT EMF 1.008", u"NT EMF 1.008"},
        {"printer", nullptr, nullptr, u"RAW"},
        {"handle", &textDefaults, nullptr, u"TEXT"},
        {"document over handle", &textDefaults, "RAW", u"RAW"},
        {"unknown", nullptr, "JPEG", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SpoolerControl::reset();
        ASSERT_TRUE(installDriver(u"KV Laser 9"));
        ASSERT_TRUE(addPrinter(u"Office"));
        HANDLE h = openA("Office", c.defaults);
        DWORD id = startDoc(h, "doc", c.docType);
        if (!c.expected) {
            EXPECT_EQ(id, 0u);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
        } else {
            ASSERT_NE(id, 0u);
            ASSERT_TRUE(EndDocPrinter(h));
            EXPECT_EQ(SpoolerControl::jobs()[0].dataType, c.expected);
        }
        EXPECT_TRUE(ClosePrinter(h));
    }
    PRINTER_DEFAULTSA bad {jpeg.data(), nullptr, 0};
    HANDLE h = nullptr;
    std::string office = "Office";
    EXPECT_FALSE(OpenPrinterA(office.data(), &h, &bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
}

TEST_F(PrintJobsTest, AnAbortedJobKeepsWhatWasWrittenAndLeavesTheQueue)
{
    HANDLE h = openA("Office");
    ASSERT_NE(startDoc(h, "Report", nullptr), 0u);
    ASSERT_TRUE(StartPagePrinter(h));
    ASSERT_TRUE(write(h, "page one"));
    ASSERT_TRUE(AbortPrinter(h));

    std::vector<SpooledJob> jobs = SpoolerControl::jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, SpooledJobState::eAborted);
    EXPECT_EQ(text(jobs[0].bytes), "page one");
    EXPECT_EQ(jobs[0].document, u"Report");
    EXPECT_EQ(jobCount(h), 0u);

    EXPECT_FALSE(write(h, "more"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
    EXPECT_FALSE(AbortPrinter(h));
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(PrintJobsTest, InjectedFaultsFailTheRawJobCallsOfThisProcess)
{
    HANDLE h = openA("Office");
    SpoolerFaults::set({.startDocFails = true});
    EXPECT_EQ(startDoc(h, "Printer Services", "RAW"), 0u);

    SpoolerFaults::set({.startPageFails = true});
    ASSERT_NE(startDoc(h, "Printer Services", "RAW"), 0u);
    EXPECT_FALSE(StartPagePrinter(h));

    // Short writes take the first bytes and succeed; past the job's capacity a
    // write takes what fits and fails.
    SpoolerFaults::set({.writeChunk = 3, .jobCapacity = 5});
    DWORD written = 0;
    std::string bytes = "abcdefgh";
    EXPECT_TRUE(WritePrinter(h, bytes.data(), 8, &written));
    EXPECT_EQ(written, 3u);
    EXPECT_FALSE(WritePrinter(h, bytes.data() + 3, 5, &written));
    EXPECT_EQ(written, 2u);
    EXPECT_FALSE(WritePrinter(h, bytes.data() + 5, 3, &written));
    EXPECT_EQ(written, 0u);
    SpoolerFaults::clear();
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_TRUE(ClosePrinter(h));
    EXPECT_EQ(text(SpoolerControl::jobs(u"Office").back().bytes), "abcde");
}

TEST_F(PrintJobsTest, ClosingThePrinterEndsAnOpenDocument)
{
    HANDLE h = openA("Office");
    ASSERT_NE(startDoc(h, "Left open", "RAW"), 0u);
    ASSERT_TRUE(StartPagePrinter(h));
    ASSERT_TRUE(write(h, "x"));
    ASSERT_TRUE(ClosePrinter(h));
    std::vector<SpooledJob> jobs = SpoolerControl::jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, SpooledJobState::eQueued);
    EXPECT_EQ(jobs[0].pages, 1u);
    EXPECT_EQ(text(jobs[0].bytes), "x");
}

TEST_F(PrintJobsTest, CallsOutOfOrderOrOnBadHandlesAreRefused)
{
    HANDLE h = openA("Office");
    DWORD written = 7;
    char byte = 'x';
    EXPECT_FALSE(WritePrinter(h, &byte, 1, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
    EXPECT_EQ(written, 0u);
    for (auto call : {StartPagePrinter, EndPagePrinter, EndDocPrinter, AbortPrinter}) {
        EXPECT_FALSE(call(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
    }

    std::string doc = "d";
    DOC_INFO_1A info {doc.data(), nullptr, nullptr};
    EXPECT_EQ(StartDocPrinterA(h, 2, reinterpret_cast<LPBYTE>(&info)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    EXPECT_EQ(StartDocPrinterA(h, 1, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_NE(StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
    EXPECT_EQ(StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_STATE));
    EXPECT_FALSE(WritePrinter(h, &byte, 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(WritePrinter(h, nullptr, 1, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(WritePrinter(h, nullptr, 0, &written));  // an empty write is a write
    EXPECT_TRUE(EndDocPrinter(h));
    EXPECT_TRUE(ClosePrinter(h));

    HANDLE server = nullptr;
    ASSERT_TRUE(OpenPrinterA(nullptr, &server, nullptr));
    for (HANDLE bad : {HANDLE(nullptr), h, server, reinterpret_cast<HANDLE>(uintptr_t(0x7777))}) {
        EXPECT_EQ(StartDocPrinterA(bad, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(WritePrinter(bad, &byte, 1, &written));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        DWORD needed = 0, returned = 0;
        EXPECT_FALSE(EnumJobsA(bad, 0, 1, 1, nullptr, 0, &needed, &returned));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_TRUE(ClosePrinter(server));
}

TEST_F(PrintJobsTest, EnumJobsSlicesTheQueueInOrder)
{
    HANDLE h = openA("Office");
    std::vector<DWORD> ids;
    for (const char* doc : {"one", "two", "three"}) {
        ids.push_back(startDoc(h, doc, nullptr));
        ASSERT_TRUE(EndDocPrinter(h));
    }
    QueryBuffer q =
        query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD* ret) { return EnumJobsW(h, 1, 5, 1, b, cb, need, ret); });
    ASSERT_EQ(q.returned, 2u);
    EXPECT_EQ(q.as<JOB_INFO_1W>()[0].JobId, ids[1]);
    EXPECT_EQ(q.as<JOB_INFO_1W>()[0].Position, 2u);
    EXPECT_EQ(std::u16string(q.as<JOB_INFO_1W>()[1].pDocument), u"three");
    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(EnumJobsW(h, 0, 5, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(PrintJobsTest, JobIdsAreUniqueAcrossProcesses)
{
    constexpr int kJobs = 15;
    auto spool = [](const char* who) {
        bool ok = true;
        for (int i = 0; i < kJobs && ok; ++i) {
            std::string office = "Office", marker = std::string(who) + std::to_string(i);
            HANDLE h = nullptr;
            ok = OpenPrinterA(office.data(), &h, nullptr) && startDoc(h, who, nullptr) != 0 && write(h, marker) &&
                EndDocPrinter(h) && ClosePrinter(h);
        }
        return ok;
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(spool("child") ? 0 : 1);
    bool parentOk = spool("parent");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(parentOk);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::vector<SpooledJob> jobs = SpoolerControl::jobs(u"Office");
    ASSERT_EQ(jobs.size(), 2u * kJobs);
    std::set<DWORD> ids;
    for (const auto& job : jobs) {
        ids.insert(job.id);
        // Each job holds its own bytes, whoever spooled it.
        EXPECT_EQ(text(job.bytes).rfind(job.document == u"child" ? "child" : "parent", 0), 0u);
    }
    EXPECT_EQ(ids.size(), 2u * kJobs);
}

TEST_F(PrintJobsTest, ResetForgetsPrintersAndJobs)
{
    HANDLE h = openA("Office");
    ASSERT_NE(startDoc(h, "doc", nullptr), 0u);
    ASSERT_TRUE(EndDocPrinter(h));
    ASSERT_TRUE(ClosePrinter(h));
    SpoolerControl::reset();
    EXPECT_TRUE(SpoolerControl::jobs().empty());
    EXPECT_TRUE(SpoolerControl::state().printers.empty());
    EXPECT_FALSE(SpoolerControl::state().ports.empty());  // the machine's own ports come back
}

}  // namespace
}  // namespace kv::test
