/*
 * Tests the engine's services that do not draw: allocation, semaphores, printer data, spooler
 * writes, time and abort answers, module mapping and code-page conversion. A test first arranges a
 * condition through EngineControl or SpoolerFaults, then calls the Eng functions and checks both
 * the returned value and what was left behind. Those settings are shared static state, so their
 * order matters: a countdown is armed before the call it should affect and cleared before normal
 * answers are expected again. The tests that need a printer get it from one helper on the fixture
 * and close the handle themselves.
 */
#include "tests/platform/gdi/GdiTestSupport.h"

#include "platform/printerdata/PrinterData.h"
#include "platform/text/TextConversion.h"

#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kv::test {
namespace {

using namespace kv::gdi;

class GdiServicesTest : public GdiTest {
protected:
    // Opens the test printer with full access and hands the handle to the caller, who must close
    // it. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value, so after a failed open the test still runs on with whatever the handle
    // holds.
    HANDLE openPrinter()
    {
        HANDLE printer = nullptr;
        // A local string gives the mutable pointer that OpenPrinterW takes.
        std::u16string name = kTestPrinter;
        PRINTER_DEFAULTSW defaults {nullptr, nullptr, PRINTER_ALL_ACCESS};
        EXPECT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
        return printer;
    }
};

TEST_F(GdiServicesTest, TheNthAllocationOfEachKindFailsOnItsOwn)
{
    // Each kind has its own countdown. The three memory requests below use up the memory one,
    // failing at the second, and leave the path one untouched, so the first EngCreatePath further
    // down still fails.
    EngineControl::failAllocation(AllocKind::eMemory, 2);
    EngineControl::failAllocation(AllocKind::ePath, 1);
    void* first = EngAllocMem(FL_ZERO_MEMORY, 64, 0x74736574u);
    void* second = EngAllocMem(0, 64, 0x74736574u);
    void* third = EngAllocMem(0, 64, 0x74736574u);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(third);
    // The last of the 64 bytes is read to show that the zeroing reaches the end of the block.
    EXPECT_EQ(static_cast<uint8_t*>(first)[63], 0);
    // Only the first and third blocks exist; the refused request adds nothing to the live count.
    EXPECT_EQ(EngineControl::liveMemoryBlocks(), 2);
    EngFreeMem(first);
    EngFreeMem(third);
    EngFreeMem(nullptr);
    EXPECT_EQ(EngineControl::liveMemoryBlocks(), 0);
    // This counts requests, not blocks: the refused one is included and the frees do not lower it,
    // hence 3 after a live count of 0.
    EXPECT_EQ(EngineControl::allocations(AllocKind::eMemory), 3u);

    EXPECT_FALSE(EngCreatePath());
    PATHOBJ* path = EngCreatePath();
    EXPECT_TRUE(path);
    EngDeletePath(path);
    CLIPOBJ* clip = EngCreateClip();
    EXPECT_TRUE(clip) << "clips count apart from paths";
    EngDeleteClip(clip);
}

// A run of allocations fails from the n-th on, and those after it are made.
TEST_F(GdiServicesTest, ARunOfAllocationsFailsFromTheNthOn)
{
    // The third argument is the length of the run. Starting at the 2nd request, 3 fail, so
    // requests 2, 3 and 4 give null while 5 and 6 succeed.
    EngineControl::failAllocation(AllocKind::ePath, 2, 3);
    std::vector<bool> made;
    for (int i = 0; i < 6; ++i) {
        PATHOBJ* path = EngCreatePath();
        made.push_back(path != nullptr);
        if (path) EngDeletePath(path);
    }
    EXPECT_EQ(made, (std::vector<bool> {true, false, false, false, true, true}));
    // This run would refuse the very next path. Setting 0 before any request is made shows that a
    // pending run can be cancelled.
    EngineControl::failAllocation(AllocKind::ePath, 1, 2);
    EngineControl::failAllocation(AllocKind::ePath, 0);
    PATHOBJ* path = EngCreatePath();
    EXPECT_TRUE(path) << "0 clears the run";
    EngDeletePath(path);
}

TEST_F(GdiServicesTest, SemaphoresAreRecursiveLocksThatSerialiseThreads)
{
    HSEMAPHORE semaphore = EngCreateSemaphore();
    ASSERT_TRUE(semaphore);
    int counter = 0;
    // Each pass takes the lock twice and releases it twice. A lock that was not recursive would
    // hang at the second acquire. The counter is a plain int, so the total of 2000 depends on the
    // semaphore alone keeping the two threads' increments apart.
    auto work = [&] {
        for (int i = 0; i < 1000; ++i) {
            EngAcquireSemaphore(semaphore);
            EngAcquireSemaphore(semaphore);
            ++counter;
            EngReleaseSemaphore(semaphore);
            EngReleaseSemaphore(semaphore);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 2000);
    EngDeleteSemaphore(semaphore);
    EngAcquireSemaphore(semaphore);  // a stale handle is ignored
    EngineControl::failAllocation(AllocKind::eSemaphore, 1);
    EXPECT_FALSE(EngCreateSemaphore());
}

TEST_F(GdiServicesTest, PrinterDataIsTheStoreTheUserModeLayerUses)
{
    HANDLE printer = openPrinter();
    std::u16string name = u"TempDirectoryLocation";
    std::u16string value = u"/tmp/kv";
    // The size is in bytes and leaves out the terminator: seven characters make 14 bytes.
    ASSERT_EQ(
        EngSetPrinterData(printer, name.data(), 1, reinterpret_cast<LPBYTE>(value.data()), DWORD(value.size() * 2)),
        0u);
    DWORD type = 0, needed = 0;
    WCHAR buffer[32] = {};
    ASSERT_EQ(
        GetPrinterDataW(printer, name.c_str(), &type, reinterpret_cast<LPBYTE>(buffer), sizeof buffer, &needed), 0u);
    EXPECT_EQ(type, 1u);
    // The needed size comes back in bytes, so it is halved to get the seven characters; the string
    // is built by length and does not rely on a terminator.
    EXPECT_EQ(std::u16string(buffer, needed / 2), value);
    // Two bytes of room for a 14-byte value must be reported as too little, not as success with a
    // cut value.
    EXPECT_EQ(EngGetPrinterData(printer, name.data(), &type, reinterpret_cast<LPBYTE>(buffer), 2, &needed),
        DWORD(ERROR_MORE_DATA));
    std::u16string missing = u"Missing";
    // The same small buffer is passed, so this shows that an absent name is told apart from a
    // value that does not fit.
    EXPECT_EQ(EngGetPrinterData(printer, missing.data(), &type, reinterpret_cast<LPBYTE>(buffer), 2, &needed),
        DWORD(ERROR_FILE_NOT_FOUND));
    ClosePrinter(printer);
}

TEST_F(GdiServicesTest, SpoolerOutputGoesToTheJobWithItsFaults)
{
    HANDLE printer = openPrinter();
    std::u16string doc = u"faults";
    DOC_INFO_1W info {doc.data(), nullptr, nullptr};
    // The writes below belong to this job until EndDocPrinter, and its number is what the spooled
    // bytes are later looked up by.
    DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(job, 0u);
    char bytes[] = "0123456789";
    DWORD written = 99;
    EXPECT_TRUE(EngWritePrinter(printer, bytes, 10, &written));
    EXPECT_EQ(written, 10u);
    // With a chunk of 4 the call still returns TRUE although six of the ten bytes were not taken.
    // A caller has to compare the written count and cannot go by the return value alone.
    kv::platform::SpoolerFaults short4;
    short4.writeChunk = 4;
    kv::platform::SpoolerFaults::set(short4);
    EXPECT_TRUE(EngWritePrinter(printer, bytes, 10, &written));
    EXPECT_EQ(written, 4u) << "a short write";
    // The job already holds 10 + 4 = 14 bytes, so a capacity of 14 leaves no room: the next write
    // fails outright and reports 0 written.
    kv::platform::SpoolerFaults full;
    full.jobCapacity = 14;
    kv::platform::SpoolerFaults::set(full);
    EXPECT_FALSE(EngWritePrinter(printer, bytes, 10, &written));
    EXPECT_EQ(written, 0u);
    kv::platform::SpoolerFaults::clear();
    EXPECT_TRUE(EngWritePrinter(printer, bytes, 0, &written)) << "a write of nothing reaches the spooler";
    EndDocPrinter(printer);
    // The 14 bytes are the whole first write followed by "0123" from the short one. The refused
    // write and the empty one leave no trace in the job.
    EXPECT_EQ(
        spooled(job), std::vector<uint8_t>({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3'}));
    ClosePrinter(printer);
}

TEST_F(GdiServicesTest, LocalTimeVersionAndAbortAnswersAreSetByTheControlSurface)
{
    // The fields run year, month, day, hour, minute, so 10 is the minute, with the hour at 0.
    ENG_TIME_FIELDS fixed {2001, 2, 3, 0, 10, 0, 0, 6};
    EngineControl::setLocalTime(fixed);
    ENG_TIME_FIELDS now {};
    EngQueryLocalTime(&now);
    EXPECT_EQ(now.usYear, 2001);
    EXPECT_EQ(now.usMinute, 10);
    // An empty optional gives the clock back to the host, whose year cannot be mistaken for the
    // fixed 2001.
    EngineControl::setLocalTime(std::nullopt);
    EngQueryLocalTime(&now);
    EXPECT_GT(now.usYear, 2020);

    EXPECT_FALSE(EngCheckAbort(nullptr));
    EngineControl::setAbort(true);
    EXPECT_TRUE(EngCheckAbort(nullptr));
    // A job cancelled while it prints: two more questions are answered
    // FALSE, every one after them TRUE.
    EngineControl::setAbortAfter(2);
    std::vector<BOOL> answers;
    for (int i = 0; i < 4; ++i)
        answers.push_back(EngCheckAbort(nullptr));
    EXPECT_EQ(answers, (std::vector<BOOL> {FALSE, FALSE, TRUE, TRUE}));
    // Clearing the abort also ends the countdown, which by now answers TRUE to every question.
    EngineControl::setAbort(false);
    EXPECT_FALSE(EngCheckAbort(nullptr));
    EXPECT_EQ(EngineControl::engineVersion(), ENGINE_VERSION_NT5) << "the engine is NT 5.0's";

    EngSetLastError(1906);
    EXPECT_EQ(EngGetLastError(), 1906u);
    // 216 * 25400 / 600 is 5486400 / 600, exactly 9144, so rounding plays no part here.
    EXPECT_EQ(EngMulDiv(216, 25400, 600), 9144);
    // A zero divisor is answered with -1 instead of being divided by.
    EXPECT_EQ(EngMulDiv(1, 2, 0), -1);
}

// A fault armed for one service is thrown by its next call only, and by no
// other service.
TEST_F(GdiServicesTest, AnInjectedFaultIsThrownOnceByItsService)
{
    ENG_TIME_FIELDS now {};
    EngineControl::throwInService("EngWritePrinter");
    // Calls to other services neither throw nor use up the armed fault, which is still waiting for
    // EngWritePrinter below.
    EXPECT_NO_THROW(EngQueryLocalTime(&now));
    EXPECT_NO_THROW(EngCheckAbort(nullptr));
    DWORD written = 0;
    char byte = 'x';
    EXPECT_THROW(EngWritePrinter(nullptr, &byte, 1, &written), std::runtime_error);
    // The same call with the same null printer now returns FALSE, so the exception above came from
    // the armed fault and not from the handle.
    EXPECT_FALSE(EngWritePrinter(nullptr, &byte, 1, &written)) << "once, then the call answers again";
    EngineControl::throwInService("EngCheckAbort");
    EngineControl::reset();
    EXPECT_NO_THROW(EngCheckAbort(nullptr)) << "a reset clears it";
}

TEST_F(GdiServicesTest, ModulesMapFilesForReadingAndWriting)
{
    auto file = m_root.path() / "module.bin";
    std::u16string name = kv::platform::utf8ToUtf16(file.string());
    // The size argument decides the length of the file that is mapped; the mapping below reports
    // the same 4096 bytes.
    HANDLE written = EngLoadModuleForWrite(name.data(), 4096);
    ASSERT_TRUE(written);
    ULONG size = 0;
    auto* base = static_cast<uint8_t*>(EngMapModule(written, &size));
    ASSERT_TRUE(base);
    EXPECT_EQ(size, 4096u);
    // These bytes go into the file through the mapping. The 'K' is looked for again after the file
    // has been freed, cut to 10 bytes and reopened for reading.
    std::memcpy(base, "KV", 2);
    LPWSTR path = nullptr;
    // The path is compared while the module is still loaded, before EngFreeModule gives up the
    // handle.
    ASSERT_TRUE(EngGetFilePath(written, &path));
    EXPECT_EQ(std::u16string(path), name);
    EngFreeModule(written);
    // Loading for write with a size leaves the file exactly that long.
    EngFreeModule(EngLoadModuleForWrite(name.data(), 10));
    EXPECT_EQ(std::filesystem::file_size(file), 10u);

    HANDLE read = EngLoadModule(name.data());
    ASSERT_TRUE(read);
    base = static_cast<uint8_t*>(EngMapModule(read, &size));
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(base[0], 'K');
    EngFreeModule(read);
    std::u16string missing = u"/no/such/file";
    EXPECT_FALSE(EngLoadModule(missing.data()));
    std::u16string ntdll = u"ntdll.dll";
    HANDLE image = EngLoadImage(ntdll.data());
    EXPECT_TRUE(image) << "the engine's built-in native image";
    EngUnloadImage(image);
}

TEST_F(GdiServicesTest, CodePagesConvertThroughTheHostConverter)
{
    char e[] = "\xE9";
    WCHAR wide[2] = {};
    // Both sizes are in bytes: 4 is the room for two WCHARs, and the result 2 means one WCHAR was
    // written.
    EXPECT_EQ(EngMultiByteToWideChar(1252, wide, 4, e, 1), 2);
    EXPECT_EQ(wide[0], u'\u00E9');
    WCHAR ideograph[] = u"\u65E5";
    char bytes[4] = {};
    // The source length is also in bytes, 2 for the single character. In code page 932 it becomes
    // a lead byte and a trail byte, so the result is again 2.
    EXPECT_EQ(EngWideCharToMultiByte(932, ideograph, 2, bytes, 4), 2);
    EXPECT_EQ(uint8_t(bytes[0]), 0x93);
    EXPECT_EQ(uint8_t(bytes[1]), 0xFA);
    ULONG count = 0;
    char ansi[] = "Abc";
    WCHAR out[8];
    // The count is bytes written, not characters: "Abc" gives 3 WCHARs, which is 6. No terminator
    // is counted, so the check below takes exactly three characters.
    EngMultiByteToUnicodeN(out, sizeof out, &count, ansi, 3);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(std::u16string(out, 3), u"Abc");
}

}  // namespace
}  // namespace kv::test
