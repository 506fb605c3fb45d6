/*
 * Tests a printer's stored settings at two levels: PrinterDataStore, which works by printer name,
 * and the Windows printer-data calls, which work by handle and lead to the same data. Values are
 * typed byte blocks kept in one file for each printer, and both printer and value names match
 * whatever their case. Handles are registered by hand, so no spooler is needed. The later cases
 * use child processes to show that writes are seen across processes, that a ReadScope holds one
 * operation to a steady view, and that killed writers lose nothing they had reported as stored.
 */
#include "platform/printerdata/PrinterData.h"

#include "platform/files/ReadScope.h"
#include "platform/host/HostConfig.h"
#include "platform/printerdata/DriverDataFile.h"
#include "platform/printerdata/PrinterDataStore.h"
#include "platform/printerdata/PrinterHandle.h"
#include "platform/registry/Registry.h"

#include "tests/support/ChildProcesses.h"
#include "tests/support/StoreFiles.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kv::platform::PrinterDataStore;

// Gives each case two handles on one printer, the second registered without the right to change
// data. The state root is declared first, so it exists before the handles are registered and is
// still there when the destructor removes them.
class PrinterDataTest : public ::testing::Test {
protected:
    PrinterDataTest()
    {
        kv::platform::registerPrinterHandle(m_printer, "KV Color 1200");
        kv::platform::registerPrinterHandle(m_readOnly, "KV Color 1200", false);
    }
    ~PrinterDataTest() override
    {
        kv::platform::unregisterPrinterHandle(m_printer);
        kv::platform::unregisterPrinterHandle(m_readOnly);
    }

    kv::test::TempStateRoot m_root;
    // A handle here is just a distinct address; the contents of the cells are not used.
    int m_cells[2] = {};
    HANDLE m_printer = &m_cells[0];
    HANDLE m_readOnly = &m_cells[1];
};

// Low byte first, as a DWORD lies in memory on a little-endian machine: 0x01020304 becomes 04 03
// 02 01.
std::vector<uint8_t> dword(DWORD v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }

TEST_F(PrinterDataTest, StoreKeepsValuesPerPrinterWhateverTheCase)
{
    PrinterDataStore store("KV Color 1200");
    // Two UTF-16 characters without a NUL. The store must give back these four bytes as they are
    // and not add a terminator.
    ASSERT_EQ(store.set(u"TempDirectoryLocation", REG_SZ, std::vector<uint8_t> {'C', 0, ':', 0}), ERROR_SUCCESS);
    ASSERT_EQ(store.set(u"365", REG_DWORD, dword(3)), ERROR_SUCCESS);
    // The colon is part of the name, so this is a value of its own beside "365".
    ASSERT_EQ(store.set(u"365:0", REG_BINARY, std::vector<uint8_t>(248, 7)), ERROR_SUCCESS);
    ASSERT_EQ(store.set(u"365", REG_DWORD, dword(4)), ERROR_SUCCESS);  // replaces, keeps its place

    DWORD type = 0;
    std::vector<uint8_t> data;
    // A new store object with both names in another case must reach the same file and value.
    ASSERT_EQ(PrinterDataStore("kv color 1200").get(u"TEMPDIRECTORYLOCATION", type, data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, (std::vector<uint8_t> {'C', 0, ':', 0}));
    EXPECT_EQ(PrinterDataStore("KV Mono").get(u"365", type, data), ERROR_FILE_NOT_FOUND);

    std::vector<kv::platform::RegistryValue> values;
    ASSERT_EQ(store.enumerate(values), ERROR_SUCCESS);
    // Four calls to set but three values, because the second "365" replaced the first.
    ASSERT_EQ(values.size(), 3u);
    // The spelling used when the value was stored is kept, although lookups ignore case.
    EXPECT_EQ(values[0].name, u"TempDirectoryLocation");
    EXPECT_EQ(values[1].name, u"365");
    EXPECT_EQ(values[1].data, dword(4));
    EXPECT_EQ(values[2].name, u"365:0");

    EXPECT_EQ(store.remove(u"365:0"), ERROR_SUCCESS);
    EXPECT_EQ(store.remove(u"365:0"), ERROR_FILE_NOT_FOUND);
}

TEST_F(PrinterDataTest, PrinterNamesNeverLeaveTheStore)
{
    const std::string names[] = {
        "..", "../../etc/passwd", "\\\\server\\Office Printer",
        "\\\\server\\" + std::string(200, '/'),  // escapes to far more than a file name may hold
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        PrinterDataStore store(name);
        ASSERT_EQ(store.set(u"v", REG_DWORD, dword(1)), ERROR_SUCCESS);
        DWORD type = 0;
        std::vector<uint8_t> data;
        // Reading back matters here: a name that was merely cut or cleaned up could be stored but
        // no longer found.
        EXPECT_EQ(store.get(u"v", type, data), ERROR_SUCCESS);
    }
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_root.path() / "printerdata")) {
        if (entry.path().extension() != ".pdata") continue;
        ++files;
        EXPECT_LE(entry.path().filename().string().size(), 255u);
    }
    // One file for each name, so no two of these names may be mapped to the same file.
    EXPECT_EQ(files, std::size(names));
    // The root must hold nothing but the "printerdata" directory. A ".." taken literally would
    // have left a second entry beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_root.path()), {}), 1);

    DWORD type = 0;
    std::vector<uint8_t> data;
    EXPECT_EQ(PrinterDataStore("").get(u"v", type, data), ERROR_INVALID_PRINTER_NAME);
    // The longest name accepted above has 209 characters (9 and 200 slashes), while 221 is
    // refused, before a file name is made from it.
    EXPECT_EQ(PrinterDataStore(std::string(221, 'p')).set(u"v", REG_DWORD, dword(1)), ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(PrinterDataStore("p").set(std::u16string(16384, u'v'), REG_DWORD, dword(1)), ERROR_INVALID_PARAMETER);
}

// A printer's stored driver objects are one file in the spool directory,
// whatever separators its name holds.
TEST_F(PrinterDataTest, DriverDataFileIsOneFileInTheSpoolDirectory)
{
    // Backslashes, slashes and colons each turn into an underscore, so the two leading backslashes
    // give two. The name ".." gains ".dat" and becomes an ordinary file name instead of the parent
    // directory.
    const struct {
        std::u16string printer;
        std::string file;
    } cases[] = {
        {u"KV Color 1200", "KV Color 1200.dat"},
        {u"\\\\server\\KV:2/3", "__server_KV_2_3.dat"},
        {u"..", "...dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(kv::platform::driverDataFile(c.printer), kv::platform::HostConfig::spoolDirectory() / c.file);
    }
}

TEST_F(PrinterDataTest, GetPrinterDataFollowsTheSizeProtocol)
{
    // Eight characters are stored as 16 bytes; the array's own NUL is left out, so the reads below
    // must not expect one.
    const char16_t text[] = u"KVZELDAR";
    ASSERT_EQ(SetPrinterDataW(m_printer, u"RegistryAgentName", REG_SZ, reinterpret_cast<const BYTE*>(text), 16),
        DWORD(ERROR_SUCCESS));

    DWORD type = 0, needed = 0;
    // A null buffer of size 0 is how a caller asks for the size: the answer is ERROR_MORE_DATA,
    // yet type and size are filled in.
    EXPECT_EQ(GetPrinterDataW(m_printer, u"RegistryAgentName", &type, nullptr, 0, &needed), DWORD(ERROR_MORE_DATA));
    EXPECT_EQ(needed, 16u);
    EXPECT_EQ(type, REG_SZ);

    // The 0xEE filler shows which bytes a call wrote. With room for 15 of 16 bytes nothing may be
    // copied, and with room for 18 the write must stop after byte 15.
    std::vector<BYTE> buffer(18, 0xEE);
    EXPECT_EQ(
        GetPrinterDataW(m_printer, u"registryagentname", &type, buffer.data(), 15, &needed), DWORD(ERROR_MORE_DATA));
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(
        GetPrinterDataW(m_printer, u"registryagentname", &type, buffer.data(), 18, &needed), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), 8), u"KVZELDAR");
    EXPECT_EQ(buffer[16], 0xEE);

    // Narrow callers see the text in the ANSI code page.
    char narrow[16] = {};
    EXPECT_EQ(GetPrinterDataA(m_printer, "RegistryAgentName", &type, reinterpret_cast<BYTE*>(narrow), 16, &needed),
        DWORD(ERROR_SUCCESS));
    // Sizes are counted in the caller's own form: 16 bytes of UTF-16 become 8 narrow ones.
    EXPECT_EQ(needed, 8u);
    EXPECT_EQ(std::string(narrow, 8), "KVZELDAR");

    EXPECT_EQ(GetPrinterDataW(m_printer, u"absent", &type, nullptr, 0, &needed), DWORD(ERROR_FILE_NOT_FOUND));
    // The missing size pointer is reported even though the value is absent too, so arguments are
    // checked before the lookup.
    EXPECT_EQ(GetPrinterDataW(m_printer, u"absent", &type, nullptr, 0, nullptr), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(PrinterDataTest, HandlesAreCheckedAndReadOnlyHandlesCannotChange)
{
    BYTE one[4] = {1, 0, 0, 0};
    DWORD needed = 0;
    // The address of a local variable that was never registered.
    HANDLE unknown = &needed;
    EXPECT_EQ(SetPrinterDataW(unknown, u"RegWriteTest", REG_DWORD, one, 4), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetPrinterDataW(unknown, u"RegWriteTest", nullptr, nullptr, 0, &needed), DWORD(ERROR_INVALID_HANDLE));

    EXPECT_EQ(SetPrinterDataW(m_readOnly, u"RegWriteTest", REG_DWORD, one, 4), DWORD(ERROR_ACCESS_DENIED));
    ASSERT_EQ(SetPrinterDataW(m_printer, u"RegWriteTest", REG_DWORD, one, 4), DWORD(ERROR_SUCCESS));
    // ERROR_MORE_DATA means that the handle was accepted and the value found, so reading is
    // allowed where writing is not.
    EXPECT_EQ(GetPrinterDataW(m_readOnly, u"RegWriteTest", nullptr, nullptr, 0, &needed), DWORD(ERROR_MORE_DATA));
    EXPECT_EQ(DeletePrinterDataW(m_readOnly, u"RegWriteTest"), DWORD(ERROR_ACCESS_DENIED));
    // Deletes through the narrow call and in another case what the wide call stored.
    EXPECT_EQ(DeletePrinterDataA(m_printer, "REGWRITETEST"), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(DeletePrinterDataA(m_printer, "REGWRITETEST"), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(PrinterDataTest, EnumerationAnswersLargestSizesThenEachValue)
{
    DWORD nameSize = 0, dataSize = 0, type = 0;
    // Index 0 with no buffers asks for the largest sizes. With no values stored there is nothing
    // to measure, so the enumeration is already at its end.
    EXPECT_EQ(EnumPrinterDataW(m_printer, 0, nullptr, 0, &nameSize, nullptr, nullptr, 0, &dataSize),
        DWORD(ERROR_NO_MORE_ITEMS));
    std::vector<BYTE> blob(300, 9);
    ASSERT_EQ(SetPrinterDataW(m_printer, u"QuicksetPool", REG_BINARY, blob.data(), 300), DWORD(ERROR_SUCCESS));
    // The longer name belongs to the smaller value, so the two maxima below must be worked out
    // separately: 34 from this name, 300 from the other value's data.
    ASSERT_EQ(SetPrinterDataW(m_printer, u"MassStorageFonts", REG_DWORD, blob.data(), 4), DWORD(ERROR_SUCCESS));

    EXPECT_EQ(
        EnumPrinterDataW(m_printer, 0, nullptr, 0, &nameSize, nullptr, nullptr, 0, &dataSize), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(nameSize, 34u);  // "MassStorageFonts" and its NUL, in bytes
    EXPECT_EQ(dataSize, 300u);

    // Twenty UTF-16 characters are 40 bytes. The wide call takes the name's size in bytes, so
    // passing 20 offers room for ten characters and passing 40 offers the whole array.
    char16_t name[20];
    std::vector<BYTE> data(300);
    EXPECT_EQ(EnumPrinterDataW(m_printer, 1, name, 20, &nameSize, &type, data.data(), 300, &dataSize),
        DWORD(ERROR_MORE_DATA));  // 20 bytes is too short for the name
    EXPECT_EQ(nameSize, 34u);
    EXPECT_EQ(
        EnumPrinterDataW(m_printer, 1, name, 40, &nameSize, &type, data.data(), 300, &dataSize), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(name), u"MassStorageFonts");
    EXPECT_EQ(type, REG_DWORD);
    // The count shrinks to what this value holds, although the buffer has room for 300.
    EXPECT_EQ(dataSize, 4u);

    char narrowName[20];
    EXPECT_EQ(EnumPrinterDataA(m_printer, 0, narrowName, 20, &nameSize, &type, data.data(), 300, &dataSize),
        DWORD(ERROR_SUCCESS));
    EXPECT_STREQ(narrowName, "QuicksetPool");
    // Twelve characters and the NUL, one byte each in the narrow form.
    EXPECT_EQ(nameSize, 13u);
    // With two values stored, index 2 is the first one past the end.
    EXPECT_EQ(EnumPrinterDataA(m_printer, 2, narrowName, 20, &nameSize, &type, data.data(), 300, &dataSize),
        DWORD(ERROR_NO_MORE_ITEMS));
}

TEST_F(PrinterDataTest, AnotherProcessReadsWhatOneWrote)
{
    // The child has its own memory, so what it stores can reach this process only through the
    // file.
    ASSERT_TRUE(kv::test::runInChild([] {
        // The driver side writes by printer name, with no handle.
        PrinterDataStore store("kv color 1200");
        return store.set(u"MODEL_NAME", REG_SZ, std::vector<uint8_t> {'K', 0, 'V', 0}) == ERROR_SUCCESS;
    }));

    char text[4] = {};
    DWORD type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataA(m_printer, "Model_Name", &type, reinterpret_cast<BYTE*>(text), 4, &needed),
        DWORD(ERROR_SUCCESS));
    // Four stored bytes become two narrow characters, and needed gives that length because the
    // text has no NUL.
    EXPECT_EQ(std::string(text, needed), "KV");
}

// One operation (an engine call's scope) reads a printer's values as its
// first read found them, or as its own write left them, whatever another
// process writes meanwhile; the next operation reads the other process's
// value. Two printers read in turn keep their own values.
TEST_F(PrinterDataTest, AnOperationReadsItsFirstReadOrItsOwnWriteAndTheNextReadsAnotherProcesss)
{
    // Answers all ones when the call fails, a number that no step below stores, so a failed read
    // cannot pass for a value.
    const auto read = [](HANDLE printer) {
        DWORD value = 0, type = 0, needed = 0;
        const DWORD status =
            GetPrinterDataW(printer, u"Level", &type, reinterpret_cast<BYTE*>(&value), sizeof value, &needed);
        return status == ERROR_SUCCESS ? value : ~DWORD(0);
    };
    // Writes from a child process, so that nothing this process holds in memory learns of the
    // change.
    const auto writeElsewhere = [](DWORD value) {
        return kv::test::runInChild(
            [value] { return PrinterDataStore("KV Color 1200").set(u"Level", REG_DWORD, dword(value)) == 0; });
    };
    int cell = 0;
    HANDLE other = &cell;
    kv::platform::registerPrinterHandle(other, "KV Mono 600");
    ASSERT_EQ(PrinterDataStore("KV Mono 600").set(u"Level", REG_DWORD, dword(60)), ERROR_SUCCESS);
    ASSERT_TRUE(writeElsewhere(1));
    {
        // The file goes through 1, 2, 3 and 4 in this block, while the operation sees 1, 1, 3 and
        // 3: first its own first read, then its own write.
        kv::platform::ReadScope operation;
        EXPECT_EQ(read(m_printer), 1u);
        ASSERT_TRUE(writeElsewhere(2));
        EXPECT_EQ(read(m_printer), 1u);
        // Reading a second printer in between must not push out or mix with what is held for the
        // first.
        EXPECT_EQ(read(other), 60u);
        const std::vector<uint8_t> own = dword(3);
        ASSERT_EQ(SetPrinterDataW(m_printer, u"Level", REG_DWORD, own.data(), 4), DWORD(ERROR_SUCCESS));
        EXPECT_EQ(read(m_printer), 3u);
        ASSERT_TRUE(writeElsewhere(4));
        EXPECT_EQ(read(m_printer), 3u);
        EXPECT_EQ(read(other), 60u);
    }
    // Outside a scope the read goes to the current data, and so finds the 4 that was hidden inside
    // it.
    EXPECT_EQ(read(m_printer), 4u);
    {
        kv::platform::ReadScope operation;
        // This read fixes the value at 4 for the operation. The 5 written afterwards must then
        // appear in the next scope, which shows that nothing held is carried over.
        EXPECT_EQ(read(m_printer), 4u);
        ASSERT_TRUE(writeElsewhere(5));
    }
    {
        kv::platform::ReadScope operation;
        EXPECT_EQ(read(m_printer), 5u);
    }
    kv::platform::unregisterPrinterHandle(other);
}

// The printer's data file, made by storing a first value.
std::filesystem::path printerDataFile(const std::filesystem::path& root)
{
    EXPECT_EQ(PrinterDataStore("KV Color 1200").set(u"first", REG_DWORD, dword(1)), ERROR_SUCCESS);
    for (const std::string& name : kv::test::filesNamed((root / "printerdata").string(), ".pdata"))
        if (name.ends_with(".pdata")) return root / "printerdata" / name;
    ADD_FAILURE() << "no printer data file";
    return {};
}

// Writers killed at random points: every value a writer saw stored stays,
// and what killed writers left goes when the data is next opened.
TEST_F(PrinterDataTest, WritersKilledAtRandomLoseNoStoredValue)
{
    constexpr size_t kSize = 4096;
    const std::filesystem::path dir = printerDataFile(m_root.path()).parent_path();
    // The name carries the id of a process that has already ended, which is what marks the file as
    // left over and not as one still being written.
    const std::string planted = "LEFT.pdata.tmp." + std::to_string(kv::test::endedProcessId()) + ".12345678";
    std::ofstream(dir / planted) << "left by a killed writer";
    const std::vector<uint32_t> stored = kv::test::killAtRandom(
        12,
        [](uint32_t i, const kv::test::Reporter& report) {
            // A number is reported only after its set succeeded, so the list holds the values that
            // a writer had been told were stored. A writer killed before its report promises
            // nothing.
            if (PrinterDataStore("KV Color 1200")
                    .set(kv::platform::utf8ToUtf16(kv::test::numberedName(i)), REG_BINARY,
                        kv::test::numberedValue(i, kSize)) == ERROR_SUCCESS)
                report(i);
        },
        [&](const std::vector<uint32_t>& stored) {
            kv::platform::RegistryNode tree;
            // Has to come before the check for temporary files, because opening the data is what
            // clears them away.
            ASSERT_EQ(PrinterDataStore("KV Color 1200").enumerate(tree.values), ERROR_SUCCESS);
            EXPECT_EQ(kv::test::filesNamed(dir.string(), ".tmp."), std::vector<std::string>());
            for (uint32_t i : stored)
                EXPECT_TRUE(kv::test::holdsNumberedValue(tree, i, kSize)) << i;
        });
    // With no number reported, the loop above would check nothing and the test would pass without
    // proving anything.
    EXPECT_FALSE(stored.empty());
}

}  // namespace
