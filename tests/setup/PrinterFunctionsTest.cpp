/*
 * Drives the installer helper's printer calls and compares their answers with the spooler's own
 * record and with the Windows profile, where the default printer is entered. Small static wrappers
 * supply the usual arguments and fresh buffers, so that a test spells out only what it varies.
 * Printers are set up directly in the spooler when a call merely reads them, and through the
 * helper when adding is itself the subject. Many cases look at what a refused call leaves behind:
 * buffers, ports and entries must be as they were.
 */
#include "setup/KVSetup.h"

#include "platform/ini/Profile.h"
#include "platform/spooler/SpoolerNotify.h"
#include "tests/setup/SetupTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {
namespace {

// Several tests ask for this driver in lower case on purpose, since it has to be found whatever
// the case.
constexpr const char* kDriver = "KV Laser 9";

class PrinterFunctionsTest : public SpoolerTest {
protected:
    // Gathers the outputs of one call, including the name passed in, because the function may
    // shorten that in its own buffer.
    struct FriendlyName {
        int32_t result;
        std::string name, printer, share;
        int32_t shared;
    };

    // Presets the outputs with values the function would not produce, "untouched" and -1, so a
    // test can tell an output left alone from one written. With search set, the name is taken as a
    // driver's and looked up together with the port.
    static FriendlyName friendlyName(const std::string& name, const char* port = "LPT1:", int32_t search = 0)
    {
        FriendlyName f {0, name, "untouched", "", -1};
        char in[MAX_PATH] = {}, printer[MAX_PATH] = {}, share[MAX_PATH] = {};
        // std::string::copy adds no terminator; holding back one byte of the zeroed array provides
        // it.
        name.copy(in, sizeof in - 1);
        f.printer.copy(printer, sizeof printer - 1);
        f.result = KVGetFriendlyName(in, printer, sizeof printer, share, sizeof share, port, &f.shared, search);
        f.name = in;
        f.printer = printer;
        f.share = share;
        return f;
    }

    // Mind the order of the flags: share, default, time-outs. They are plain integers, so a
    // swapped pair compiles without complaint.
    static int32_t add(const char* name, const char* port, int32_t share = 0, int32_t makeDefault = 0,
        int32_t timeouts = 0, const char* shareName = nullptr, const char* dataType = "RAW",
        const char* queueLibrary = nullptr)
    {
        return KVAddPrinter(
            name, port, kDriver, "WinPrint", dataType, shareName, queueLibrary, share, makeDefault, timeouts);
    }

    // Without a file it reads the Windows profile. The default "(none)" keeps a missing entry
    // apart from one that is present but empty.
    static std::string profile(const char* section, const char* key, const char* file = nullptr)
    {
        char value[MAX_PATH] = {};
        if (file)
            GetPrivateProfileStringA(section, key, "(none)", value, sizeof value, file);
        else
            GetProfileStringA(section, key, "(none)", value, sizeof value);
        return value;
    }
};

TEST_F(PrinterFunctionsTest, FriendlyNamesAreNumberedPastThePrintersThatExist)
{
    // A free name comes back unchanged; numbering begins only when a printer has it, and then at
    // 2.
    EXPECT_EQ(friendlyName("X").printer, "X");
    ASSERT_TRUE(addPrinter(u"X"));
    EXPECT_EQ(friendlyName("X").printer, "X (2)");
    ASSERT_TRUE(addPrinter(u"X (2)"));
    // Existing printers are matched without regard to case, so "X" and "X (2)" both block, while
    // the suggestion keeps the caller's spelling: "x (3)".
    FriendlyName f = friendlyName("x");
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(f.printer, "x (3)");
    // Having no share is reported as a single space, not as an empty string.
    EXPECT_EQ(f.share, " ");
    EXPECT_EQ(f.shared, 0);

    // Outside 9x long names are neither cut nor given the short suffix.
    std::string longName(40, 'L');
    ASSERT_TRUE(addPrinter(utf8ToUtf16(longName)));
    EXPECT_EQ(friendlyName(longName).printer, longName + " (2)");
}

TEST_F(PrinterFunctionsTest, UnderA9xIdentityFriendlyNamesStayWithin31Characters)
{
    // Holds for this scope only, so the tests that follow see the usual platform again.
    HostSetting forced("PLATFORM", "9x");
    // The long suffix " (2)" is used while it fits: 27 + 4 is 31. At 28 it would make 32, so "-2"
    // takes its place and gives 30. From 30 letters on the name itself is cut to 29, which with
    // "-2" makes 31 again.
    const struct {
        size_t length;
        std::string expected;  // the second candidate, for a name of `length` letters 'a', 'b', 'c', ...
    } cases[] = {
        {27, "abcdefghijklmnopqrstuvwxyza (2)"},
        {28, "abcdefghijklmnopqrstuvwxyzab-2"},
        {29, "abcdefghijklmnopqrstuvwxyzabc-2"},
        {30, "abcdefghijklmnopqrstuvwxyzabc-2"},
        {31, "abcdefghijklmnopqrstuvwxyzabc-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::string name;
        for (size_t i = 0; i < c.length; ++i)
            name += static_cast<char>('a' + i % 26);
        // Occupies the plain name, so the call has to go on to its second candidate. The
        // suggestions are never added as printers, which is why the last three lengths can all
        // receive the same one.
        ASSERT_TRUE(addPrinter(utf8ToUtf16(name)));
        FriendlyName f = friendlyName(name);
        EXPECT_EQ(f.result, 1);
        EXPECT_EQ(f.printer, c.expected);
        EXPECT_LE(f.printer.size(), 31u);
    }
    // A name of 32 characters or more is cut in place to 31 first.
    std::string name = "abcdefghijklmnopqrstuvwxyzabcdefghij";
    FriendlyName f = friendlyName(name);
    // The wrapper hands back its input buffer, which shows the cut: 36 letters went in and 31
    // remain.
    EXPECT_EQ(f.name, name.substr(0, 31));
    EXPECT_EQ(f.printer, "abcdefghijklmnopqrstuvwxyzabc-2");  // the cut name is the 31-letter printer above
}

TEST_F(PrinterFunctionsTest, TheSearchFindsTheDriversPrinterOnThePort)
{
    ASSERT_TRUE(addPrinter(u"Front", u"LPT1:"));
    ASSERT_TRUE(addPrinter(u"Back", u"LPT2:", PRINTER_ATTRIBUTE_SHARED, u"BackShare"));
    // Driver and port are both given in another case than they were stored in. Both printers use
    // the driver, so it is the port that picks out Back.
    FriendlyName f = friendlyName("kv laser 9", "lpt2:", 1);
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(f.printer, "Back");
    EXPECT_EQ(f.share, "BackShare");
    EXPECT_EQ(f.shared, 1);

    f = friendlyName("kv laser 9", "LPT1:", 1);
    EXPECT_EQ(f.printer, "Front");
    EXPECT_EQ(f.share, " ");
    EXPECT_EQ(f.shared, 0);

    // No printer of the driver on the port: success, the output untouched.
    f = friendlyName("kv laser 9", "COM1:", 1);
    EXPECT_EQ(f.result, 1);
    // Success alone does not mean that a printer was found; a caller has to notice that the output
    // still holds what it put there.
    EXPECT_EQ(f.printer, "untouched");
}

TEST_F(PrinterFunctionsTest, FriendlyNamesHonourTheCallersBuffers)
{
    ASSERT_TRUE(addPrinter(u"Office"));
    char name[] = "Office";
    char printer[9] = {}, share[2] = {};
    int32_t shared = 0;
    // The suggestion has 10 characters and needs 11 bytes, two more than the buffer offers.
    EXPECT_EQ(KVGetFriendlyName(name, printer, 9, share, sizeof share, "LPT1:", &shared, 0), 0);  // "Office (2)"
    EXPECT_EQ(KVGetFriendlyName(name, printer, 9, share, 1, "LPT1:", &shared, 0), 0);             // " "
    char bad[] = "Office,Annex";
    char big[MAX_PATH] = {};
    // The buffer is ample this time, so the refusal is due to the comma in the name, which
    // separates the fields of the default-printer entry.
    EXPECT_EQ(KVGetFriendlyName(bad, big, sizeof big, share, sizeof share, "LPT1:", &shared, 0), 0);
    EXPECT_EQ(KVGetFriendlyName(nullptr, big, sizeof big, share, sizeof share, "LPT1:", &shared, 0), 0);
}

TEST_F(PrinterFunctionsTest, SharingIsReportedWithTheShareName)
{
    ASSERT_TRUE(addPrinter(u"Plain"));
    ASSERT_TRUE(addPrinter(u"Shared", u"LPT2:", PRINTER_ATTRIBUTE_SHARED, u"Quill"));
    char share[16] = "untouched";
    // Goes in as the room available and, when that is too little, comes back as the room needed.
    uint32_t size = sizeof share;
    EXPECT_EQ(KVIsPrinterShared("Shared", share, &size), 1);
    EXPECT_STREQ(share, "Quill");

    std::strcpy(share, "untouched");
    // The answer says that the printer could be asked, not that it is shared. An unshared one also
    // gives 1 and is recognised by the share buffer staying as it was.
    EXPECT_EQ(KVIsPrinterShared("Plain", share, &size), 1);
    EXPECT_STREQ(share, "untouched");

    // A share name that does not fit is reported as a failure with the size it needs.
    size = 5;
    EXPECT_EQ(KVIsPrinterShared("Shared", share, &size), 0);
    // "Quill" has five characters and one terminator.
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(share, "untouched");
    EXPECT_EQ(KVIsPrinterShared("Missing", share, &size), 0);
}

TEST_F(PrinterFunctionsTest, AddedPrintersAreSharedAndMadeTheDefault)
{
    std::vector<std::pair<uint32_t, std::u16string>> seen;
    // The callback holds a reference to the local vector, so it is taken out again right after the
    // call and cannot run once the vector is gone.
    setSpoolerBroadcast([&](uint32_t message, const std::u16string& text) { seen.emplace_back(message, text); });
    EXPECT_EQ(add("Quill", "LPT1:", 1, 1, 0, "QuillShare"), 1);
    setSpoolerBroadcast(nullptr);

    auto record = printerRecord(u"Quill");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->shareName, u"QuillShare");
    EXPECT_EQ(record->portName, u"LPT1:");
    EXPECT_EQ(record->attributes & PRINTER_ATTRIBUTE_SHARED, PRINTER_ATTRIBUTE_SHARED);
    EXPECT_EQ(record->attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI, 0u);
    EXPECT_EQ(SpoolerControl::state().defaultPrinter, u"Quill");
    // The entry joins printer, WINSPOOL and port with commas, which is why none of these names may
    // contain one.
    EXPECT_EQ(profile("windows", "device"), "Quill,WINSPOOL,LPT1:");
    // The announcement of the changed profile section has to be the last message, so that programs
    // reading the entry on its arrival find the new default.
    EXPECT_EQ(seen.back(), std::make_pair(kSpoolerWinIniChange, std::u16string(u"windows")));

    // Adding it again updates it; a refused update is reported.
    EXPECT_EQ(add("Quill", "LPT2:"), 1);
    EXPECT_EQ(printerRecord(u"Quill")->portName, u"LPT2:");
    EXPECT_EQ(printerRecord(u"Quill")->attributes & PRINTER_ATTRIBUTE_SHARED, 0u);
    // The unknown data type makes the spooler refuse the whole update; the port must not have
    // moved to LPT3 on the way.
    EXPECT_EQ(add("Quill", "LPT3:", 0, 0, 0, nullptr, "BOGUS"), 0);
    EXPECT_EQ(printerRecord(u"Quill")->portName, u"LPT2:");
}

TEST_F(PrinterFunctionsTest, PortTimeOutsAreSetWithoutTouchingTheDefaultEntry)
{
    // A recognisable old default, so that any rewriting of the entry would show.
    ASSERT_TRUE(WriteProfileStringA("windows", "device", "Old,WINSPOOL,LPT3:"));
    for (const char* name : {"Fresh", "Fresh"}) {  // added, then updated
        // A default is asked for as well, but with the port time-outs requested the device entry
        // is left alone.
        EXPECT_EQ(add(name, "LPT1:", 0, 1, 1), 1);
        auto record = printerRecord(u"Fresh");
        ASSERT_TRUE(record);
        EXPECT_EQ(record->notSelectedTimeout, 15000u);
        EXPECT_EQ(record->retryTimeout, 900000u);
        EXPECT_EQ(profile("windows", "device"), "Old,WINSPOOL,LPT3:");
    }
}

TEST_F(PrinterFunctionsTest, ALanguageMonitorEnablesBidirectionalSupport)
{
    // Each step names the one before: the driver refers to the monitor and the printer to the
    // driver, so this order is required.
    ASSERT_EQ(KVAddMonitor("kvlangmon.dll", "KV Language Monitor", nullptr), 1);
    ASSERT_EQ(KVAddPrinterDriver(
                  "KV Bidi", nullptr, "KVRNDR.DLL", "KVDATA.DAT", "KVDRVUI.DLL", "", "RAW", "KV Language Monitor"),
        1);
    ASSERT_EQ(KVAddPrinter("Bidi", "LPT1:", "KV Bidi", "WinPrint", "RAW", nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(printerRecord(u"Bidi")->attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI, PRINTER_ATTRIBUTE_ENABLE_BIDI);
}

TEST_F(PrinterFunctionsTest, AMissingNetworkPortIsAddedAsALocalPort)
{
    // Takes a new copy of the state at each call; a state fetched once would not show ports added
    // later.
    auto portCount = [] { return SpoolerControl::state().ports.size(); };
    size_t before = portCount();
    // The helper must add the port before the printer, since the spooler refuses a printer on a
    // port it does not have.
    EXPECT_EQ(add("Remote", "\\\\server\\queue"), 1);
    spooler::SpoolerState state = SpoolerControl::state();
    auto port = state.findPort(u"\\\\server\\queue");
    ASSERT_TRUE(port);
    EXPECT_EQ(port->monitorName, u"Local Port");
    EXPECT_EQ(portCount(), before + 1);

    // The port is recognised in upper case too, so no second one is made and the count stays one
    // above the start.
    EXPECT_EQ(add("Remote 2", "\\\\SERVER\\QUEUE"), 1);  // known already
    EXPECT_EQ(add("Local", "LPT1:"), 1);                 // not a network port
    EXPECT_EQ(portCount(), before + 1);

    // A queue of the network-queue library is not a port to add; no monitor
    // here serves its queues, so the spooler has no such port and refuses a
    // printer on it. With port time-outs asked no port is added either.
    EXPECT_EQ(add("Queue", "\\\\nw\\queue", 0, 0, 0, nullptr, "RAW", "kvtestqueue"), 0);
    EXPECT_FALSE(SpoolerControl::state().findPort(u"\\\\nw\\queue"));
    // The time-outs flag suppresses adding the port, so the printer is refused for want of one.
    EXPECT_EQ(add("Timed", "\\\\server\\timed", 0, 0, 1), 0);
    EXPECT_FALSE(SpoolerControl::state().findPort(u"\\\\server\\timed"));
    EXPECT_FALSE(printerRecord(u"Queue") || printerRecord(u"Timed"));
    // The same library is loaded but does not claim this queue, so the name is handled as an
    // ordinary network port and added.
    EXPECT_EQ(add("Other", "\\\\nw\\other", 0, 0, 0, nullptr, "RAW", "kvtestqueue"), 1);
    EXPECT_TRUE(SpoolerControl::state().findPort(u"\\\\nw\\other"));
    // A library that cannot be loaded claims nothing, so the port is added just as if none had
    // been given.
    EXPECT_EQ(add("Missing library", "\\\\nw\\third", 0, 0, 0, nullptr, "RAW", "kvnosuchlibrary"), 1);
    EXPECT_TRUE(SpoolerControl::state().findPort(u"\\\\nw\\third"));
}

TEST_F(PrinterFunctionsTest, NamesThatWouldBreakTheDefaultEntryAreRefused)
{
    // The default entry is one line of comma-separated fields in an ini file. A comma would shift
    // its fields, a line break could open a section of its own, and an equals sign could be read
    // as a key. Empty and null names are refused with them.
    const struct {
        const char* printer;
        const char* port;
    } cases[] = {
        {"Quill,Annex", "LPT1:"},
        {"Quill\r\n[Ports]", "LPT1:"},
        {"\\\\server\\Quill", "LPT1:"},
        {"", "LPT1:"},
        {nullptr, "LPT1:"},
        {"Quill", "LPT1:,LPT2:"},
        {"Quill", "device=LPT1:"},
        {"Quill", ""},
        {"Quill", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer ? c.printer : "(null)");
        // The default is requested each time, so a name that slipped through would be visible in
        // the device entry checked after the loop.
        EXPECT_EQ(add(c.printer, c.port, 0, 1), 0);
    }
    EXPECT_TRUE(SpoolerControl::state().printers.empty());
    EXPECT_EQ(profile("windows", "device"), "(none)");
}

TEST_F(PrinterFunctionsTest, DeletesPrintersThatExist)
{
    ASSERT_TRUE(addPrinter(u"Old"));
    // Found in another case than it was added in; the second deletion then fails because nothing
    // is left to delete.
    EXPECT_EQ(KVDeletePrinter("old"), 1);
    EXPECT_FALSE(printerRecord(u"Old"));
    EXPECT_EQ(KVDeletePrinter("Old"), 0);
    EXPECT_EQ(KVDeletePrinter(nullptr), 0);
}

TEST_F(PrinterFunctionsTest, PrinterInformationIsWrittenOneSectionPerPrinterOfTheDriver)
{
    // A second driver with a printer of its own shows that the list is filtered: Elsewhere must
    // get no section.
    ASSERT_TRUE(installDriver(u"Other Driver"));
    ASSERT_TRUE(addPrinter(u"Front", u"LPT1:"));
    ASSERT_TRUE(addPrinter(u"Back", u"LPT2:", PRINTER_ATTRIBUTE_SHARED, u"BackShare"));
    ASSERT_TRUE(WriteProfileStringA("x", "y", "z"));  // so the Windows directory exists
    ASSERT_TRUE(addPrinter(u"Elsewhere", u"COM1:", 0, u"", u"Other Driver"));
    const char* file = "kvprinters.ini";
    // The sections are named after the driver as the caller spells it, a comma and a running
    // number, hence the lower case in the expected names.
    ASSERT_EQ(KVGetPrinterInfo("kv laser 9", file), 1);

    char sections[256] = {};
    // Null for the section asks for the names of all sections, each ended by a zero byte.
    DWORD length = GetPrivateProfileStringA(nullptr, nullptr, "", sections, sizeof sections, file);
    // Two names of 12 characters, each with its zero byte, make 26. The length is given explicitly
    // because a string built from the literal alone would stop at the first zero.
    EXPECT_EQ(std::string(sections, length), std::string("kv laser 9,0\0kv laser 9,1\0", 26));
    // An unshared printer has no entry at all for its share name, so the default "(none)" comes
    // back rather than an empty value.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } expected[] = {
        {"kv laser 9,0", "FRIENDLY PRINTER NAME", "Front"},
        {"kv laser 9,0", "PRINTER SHARED", "NO"},
        {"kv laser 9,0", "SHARED PRINTER NAME", "(none)"},
        {"kv laser 9,0", "PORT", "LPT1:"},
        {"kv laser 9,1", "FRIENDLY PRINTER NAME", "Back"},
        {"kv laser 9,1", "PRINTER SHARED", "YES"},
        {"kv laser 9,1", "SHARED PRINTER NAME", "BackShare"},
        {"kv laser 9,1", "PORT", "LPT2:"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(std::string(e.section) + " " + e.key);
        EXPECT_EQ(profile(e.section, e.key, file), e.value);
    }

    // A file that cannot be written is a failure, not a success.
    EXPECT_EQ(KVGetPrinterInfo(kDriver, "bad|name.ini"), 0);
    EXPECT_EQ(KVGetPrinterInfo(kDriver, ""), 0);
    EXPECT_EQ(KVGetPrinterInfo(nullptr, file), 0);
}

TEST_F(PrinterFunctionsTest, TheSpoolerIsPrintingWhileAnyPrinterHasAQueuedJob)
{
    ASSERT_TRUE(addPrinter(u"Idle"));
    ASSERT_TRUE(addPrinter(u"Busy", u"LPT2:"));
    EXPECT_EQ(IsSpoolerPrinting(), 0);
    HANDLE h = open(u"Busy");
    // Kept in a named string because DOC_INFO_1A takes a pointer to writable characters, which
    // must stay valid during the call.
    std::string document = "Report";
    DOC_INFO_1A doc {document.data(), nullptr, nullptr};
    DWORD job = StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job, 0u);
    EXPECT_EQ(IsSpoolerPrinting(), 1);
    ASSERT_TRUE(EndDocPrinter(h));
    // Ending the document finishes only the writing. The job stays in the queue until it has been
    // printed, so the spooler still counts as busy.
    EXPECT_EQ(IsSpoolerPrinting(), 1);
    // Stands in for the device finishing the job; with the queue empty the answer returns to 0
    // even though the printer handle is still open.
    ASSERT_TRUE(SpoolerControl::markPrinted(job));
    EXPECT_EQ(IsSpoolerPrinting(), 0);
    ClosePrinter(h);
}

}  // namespace
}  // namespace kv::test
