/*
 * Runs the Win32 printer calls against the spooler: printers are added, opened, read, changed,
 * listed and deleted, and each test checks the results, the last error and the bytes placed in the
 * caller's buffer. Records are usually fetched through a query wrapper, edited in place and passed
 * back to SetPrinterW, so a test's local strings and DEVMODE bytes must live until that call
 * returns. SpoolerControl reaches the stored state directly where the API can't create or show
 * what a test needs. Printer state outlives a single handle, so the order of adds matters: the
 * first printer becomes the default and lists come back in the order of adding.
 */
#include "platform/printerdata/PrinterData.h"
#include "platform/spooler/SpoolerNotify.h"
#include "platform/text/TextConversion.h"
#include "platform/win/Handles.h"
#include "tests/platform/spooler/SpoolerTestSupport.h"
#include "tests/support/ChildProcesses.h"

#include <cstring>

namespace kv::test {
namespace {

using PrintersTest = SpoolerTest;

// Turns a null pointer into a visible marker, so comparing with u"" passes only for a real empty
// string and a null fails the check instead of crashing it.
std::u16string str(const char16_t* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// A DEVMODEW image: 220 bytes of public fields plus `extra` private bytes.
std::vector<uint8_t> wideDevMode(const std::u16string& device, uint16_t extra)
{
    // With 8 private bytes the image is 228 bytes long. Whatever is not set below stays zero.
    std::vector<uint8_t> dm(220 + extra, 0);
    // Writes only the low byte of each UTF-16 unit, so names must stay below U+0100. The name
    // field ends at byte 64, which leaves room for 32 units at most.
    for (size_t i = 0; i < device.size(); ++i)
        dm[2 * i] = static_cast<uint8_t>(device[i]);
    dm[64] = 0x01;
    dm[65] = 0x04;  // dmSpecVersion 0x401
    dm[68] = 220;   // dmSize
    // Only the low byte of dmDriverExtra is filled in, so extra must stay below 256. The tests use
    // 0, 4 and 8.
    dm[70] = static_cast<uint8_t>(extra);
    // A rising pattern (A0, A1, A2...) lets a test see that the private bytes came back whole and
    // in order.
    for (uint16_t i = 0; i < extra; ++i)
        dm[220 + i] = static_cast<uint8_t>(0xA0 + i);
    return dm;
}

// The pointer leads into q's own buffer, so writing through it edits the record that q.data()
// later hands to SetPrinterW. It is valid only while q lives.
PRINTER_INFO_2W* level2(QueryBuffer& q) { return q.as<PRINTER_INFO_2W>(); }

TEST_F(PrintersTest, AddGetSetAndDeleteAPrinter)
{
    ASSERT_TRUE(addPrinter(u"Office"));
    HANDLE h = open(u"Office", PRINTER_ALL_ACCESS);

    // The fourth argument is the count of records, which only the Enum calls return. GetPrinterW
    // has none, so it is left unnamed here.
    QueryBuffer q = query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD*) { return GetPrinterW(h, 2, b, cb, need); });
    PRINTER_INFO_2W* info = level2(q);
    EXPECT_EQ(info->pServerName, nullptr);
    EXPECT_EQ(str(info->pPrinterName), u"Office");
    EXPECT_EQ(str(info->pPortName), u"LPT1:");
    EXPECT_EQ(str(info->pDriverName), u"KV Laser 9");
    EXPECT_EQ(str(info->pPrintProcessor), u"WinPrint");
    EXPECT_EQ(str(info->pDatatype), u"RAW");
    EXPECT_EQ(str(info->pComment), u"");
    EXPECT_EQ(info->pDevMode, nullptr);
    EXPECT_EQ(
        info->Attributes, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_DEFAULT);  // the first printer is the default
    EXPECT_EQ(info->cJobs, 0u);

    // Written back the way the driver stores its DEVMODE: the record read, one field changed.
    std::vector<uint8_t> dm = wideDevMode(u"Office", 8);
    // The record holds only pointers, so these strings, like dm, must stay alive until SetPrinterW
    // has returned.
    std::u16string comment = u"second floor", port = u"LPT2:";
    info->pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
    info->pComment = comment.data();
    info->pPortName = port.data();
    // q.data() is the same record info points to. The fields left alone still carry what
    // GetPrinterW returned, so only the DEVMODE, comment and port change.
    ASSERT_TRUE(SetPrinterW(h, 2, q.data(), 0)) << GetLastError();

    // Reads the printer again, because info still points at the local strings and would match them
    // whatever the spooler had stored.
    QueryBuffer after = query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD*) { return GetPrinterW(h, 2, b, cb, need); });
    EXPECT_EQ(str(level2(after)->pComment), u"second floor");
    EXPECT_EQ(str(level2(after)->pPortName), u"LPT2:");
    ASSERT_NE(level2(after)->pDevMode, nullptr);
    // The DEVMODE must lie within the returned buffer for its full 228 bytes, private part
    // included, before the comparison below reads it.
    EXPECT_TRUE(inside(after, level2(after)->pDevMode, dm.size()));
    EXPECT_EQ(std::memcmp(level2(after)->pDevMode, dm.data(), dm.size()), 0);

    // Deleting leaves the handle open: reads through it now answer ERROR_PRINTER_DELETED and it
    // must still be closed, while opening by name fails as for a name that never existed.
    ASSERT_TRUE(DeletePrinter(h));
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DELETED));
    EXPECT_TRUE(ClosePrinter(h));
    HANDLE gone = nullptr;
    std::u16string name = u"Office";
    EXPECT_FALSE(OpenPrinterW(name.data(), &gone, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(PrintersTest, AddPrinterRefusesBadRecords)
{
    // Gives the duplicate row a printer to collide with, and the count at the end its single
    // survivor.
    ASSERT_TRUE(addPrinter(u"Office"));
    // Each row spoils one thing in an otherwise good record, so the expected error can come from
    // that fault alone. The first row also shows that names are compared without regard to letter
    // case.
    const struct {
        const char* what;
        std::u16string name, driver, share, dataType;
        DWORD attributes, level;
        LONG error;
    } cases[] = {
        {"duplicate, other case", u"OFFICE", u"KV Laser 9", u"", u"", 0, 2, ERROR_PRINTER_ALREADY_EXISTS},
        {"unknown driver", u"Lab", u"No Such Driver", u"", u"", 0, 2, ERROR_UNKNOWN_PRINTER_DRIVER},
        {"empty name", u"", u"KV Laser 9", u"", u"", 0, 2, ERROR_INVALID_PRINTER_NAME},
        {"backslash", u"a\\b", u"KV Laser 9", u"", u"", 0, 2, ERROR_INVALID_PRINTER_NAME},
        {"comma", u"a,b", u"KV Laser 9", u"", u"", 0, 2, ERROR_INVALID_PRINTER_NAME},
        {"control character", u"a\tb", u"KV Laser 9", u"", u"", 0, 2, ERROR_INVALID_PRINTER_NAME},
        {"221 characters", std::u16string(221, u'x'), u"KV Laser 9", u"", u"", 0, 2, ERROR_INVALID_PRINTER_NAME},
        {"shared without share name", u"Lab", u"KV Laser 9", u"", u"", PRINTER_ATTRIBUTE_SHARED, 2,
            ERROR_INVALID_SHARENAME},
        {"unknown data type", u"Lab", u"KV Laser 9", u"", u"JPEG", 0, 2, ERROR_INVALID_DATATYPE},
        {"level 1", u"Lab", u"KV Laser 9", u"", u"", 0, 1, ERROR_INVALID_LEVEL},
    };
    // Takes a copy of the row, since the table is const and the record's string pointers need
    // writable characters.
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string port = u"LPT1:";
        PRINTER_INFO_2W info {};
        info.pPrinterName = c.name.data();
        info.pPortName = port.data();
        info.pDriverName = c.driver.data();
        info.pShareName = c.share.data();
        // An empty type is passed as null, meaning none was named. Only the JPEG row passes a type
        // at all.
        info.pDatatype = c.dataType.empty() ? nullptr : c.dataType.data();
        info.Attributes = c.attributes;
        // Clears the error left by the row before. Several rows in a run expect
        // ERROR_INVALID_PRINTER_NAME, and a stale value would let a call that set no error pass.
        SetLastError(0);
        EXPECT_EQ(AddPrinterW(nullptr, c.level, reinterpret_cast<LPBYTE>(&info)), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    }
    QueryBuffer q = query([](LPBYTE b, DWORD cb, DWORD* need, DWORD* ret) {
        return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, b, cb, need, ret);
    });
    // Only Office is left, so no refused record was stored part way.
    EXPECT_EQ(q.returned, 1u);
}

// Printer and driver names are names people read: a model name such as
// "KV Quillmark Q30/Q80" used to be refused for its '/'.
TEST_F(PrintersTest, DisplayNamesKeepSlashesAndDots)
{
    // Names such as ".." and "../Annex" read like path parts, yet they must come back unchanged.
    // The same text serves as driver and printer name, so both are checked at once.
    for (const std::u16string name : {u"KV Quillmark Q30/Q80", u"..", u"../Annex", u"Q/"}) {
        SCOPED_TRACE(utf16ToUtf8(name));
        ASSERT_TRUE(installDriver(name));
        ASSERT_TRUE(addPrinter(name, u"LPT1:", 0, u"", name));
        HANDLE h = open(name);
        QueryBuffer q = query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD*) { return GetPrinterW(h, 2, b, cb, need); });
        EXPECT_EQ(str(level2(q)->pPrinterName), name);
        EXPECT_EQ(str(level2(q)->pDriverName), name);
        EXPECT_TRUE(ClosePrinter(h));
    }
}

// A printer used to be taken on any port name, so an installer killed after
// adding the printer and before adding its port left a printer on a port
// that does not exist.
TEST_F(PrintersTest, APrinterStandsOnlyOnPortsThatExist)
{
    ASSERT_TRUE(addPrinter(u"Office"));
    HANDLE h = open(u"Office", PRINTER_ALL_ACCESS);
    const struct {
        std::u16string port;
        bool exists;
    } cases[] = {
        {u"LPT2:", true},
        {u"lpt3:", true},        // any letter case
        {u"LPT1:,COM1:", true},  // a pool of ports
        {u"LPT1:, COM2:", true},
        {u"LPT9:", false},
        {u"\\\\printhost\\quill", false},
        {u"LPT1:,LPT9:", false},  // one port of the pool is missing
        {u"LPT1:,", false},
    };
    // Each port is tried three ways: in a new printer, then in a level 2 and a level 5 change of
    // Office. The rule must hold on each of these paths.
    for (const auto& c : cases) {
        SCOPED_TRACE(utf16ToUtf8(c.port));
        std::u16string name = u"Office", added = u"Added", driver = u"KV Laser 9", port = c.port;
        PRINTER_INFO_2W two {};
        two.pPrinterName = added.data();
        two.pPortName = port.data();
        two.pDriverName = driver.data();
        HANDLE h2 = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&two));
        EXPECT_EQ(h2 != nullptr, c.exists);
        if (h2) {
            // Removes the added printer at once, or the next row with a good port would fail on
            // the duplicate name "Added".
            EXPECT_TRUE(DeletePrinter(h2));
            EXPECT_TRUE(ClosePrinter(h2));
        } else {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
        }

        // Reuses the record for Office. With "Added" still in the name field, the level 2 set
        // would be a rename as well.
        two.pPrinterName = name.data();
        EXPECT_EQ(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&two), 0), c.exists ? TRUE : FALSE);
        PRINTER_INFO_5W five {name.data(), port.data(), 0, 15000, 900000};
        EXPECT_EQ(SetPrinterW(h, 5, reinterpret_cast<LPBYTE>(&five), 0), c.exists ? TRUE : FALSE);
        if (!c.exists) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
        }
        // An accepted port is stored just as it was written: "lpt3:" stays in lower case and
        // "LPT1:, COM2:" keeps its space. A refused one leaves LPT1: in place.
        EXPECT_EQ(SpoolerControl::state().findPrinter(u"Office")->portName, c.exists ? c.port : u"LPT1:");

        // Puts Office back on LPT1:, so that a refused row can be checked against a known port
        // whatever the row before it stored. The handle h stays open across this.
        SpoolerControl::putPrinter([] {
            spooler::PrinterRecord office;
            office.name = u"Office";
            office.portName = u"LPT1:";
            office.driverName = u"KV Laser 9";
            return office;
        }());
    }
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(PrintersTest, SizeQueryAnswersTheExactSizeAndPacksStringsAfterTheRecord)
{
    ASSERT_TRUE(addPrinter(u"Office"));
    HANDLE h = open(u"Office");
    // Strings of a printer without a DEVMODE: name, share, port, driver,
    // comment, location, separator file, processor, data type, parameters.
    const size_t chars = (6 + 1) + 1 + (5 + 1) + (10 + 1) + 1 + 1 + 1 + (8 + 1) + (3 + 1) + 1;

    DWORD wideNeeded = 0, narrowNeeded = 0;
    EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &wideNeeded));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The lengths above add up to 42 characters, NULs included, so 84 bytes follow the wide record
    // and 42 the narrow one. An empty string still costs its NUL.
    EXPECT_EQ(wideNeeded, sizeof(PRINTER_INFO_2W) + 2 * chars);
    EXPECT_FALSE(GetPrinterA(h, 2, nullptr, 0, &narrowNeeded));
    EXPECT_EQ(narrowNeeded, sizeof(PRINTER_INFO_2A) + chars);

    // One byte short is refused without a byte written.
    std::vector<uint64_t> storage(wideNeeded / 8 + 2, 0x5A5A5A5A5A5A5A5Aull);
    // The 64-bit elements give the record the alignment its pointers need. Rounding down and
    // adding two leaves at least 9 spare bytes: a need of 220 gives 29 elements, or 232 bytes. The
    // check just past the end relies on that room.
    auto* buffer = reinterpret_cast<LPBYTE>(storage.data());
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(h, 2, buffer, wideNeeded - 1, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // A refusal still reports the full need, not the one byte that was lacking.
    EXPECT_EQ(needed, wideNeeded);
    // Stops at the first changed byte instead of reporting each one.
    for (DWORD i = 0; i < wideNeeded; ++i)
        ASSERT_EQ(buffer[i], 0x5A) << i;

    ASSERT_TRUE(GetPrinterW(h, 2, buffer, wideNeeded, &needed));
    EXPECT_EQ(buffer[wideNeeded], 0x5A);  // nothing past the size it asked for
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer);
    // These are the ten strings counted in chars. Even the empty ones must point into the buffer,
    // between the end of the record and the end of the size asked for; a null would fail the lower
    // bound.
    const LPWSTR strings[] = {info->pPrinterName, info->pShareName, info->pPortName, info->pDriverName, info->pComment,
        info->pLocation, info->pSepFile, info->pPrintProcessor, info->pDatatype, info->pParameters};
    for (LPWSTR s : strings) {
        auto* at = reinterpret_cast<LPBYTE>(s);
        EXPECT_GE(at, buffer + sizeof(PRINTER_INFO_2W));
        EXPECT_LT(at, buffer + wideNeeded);
    }
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(PrintersTest, EnumeratesEveryLevelTheCallersUse)
{
    ASSERT_TRUE(addPrinter(u"Office", u"LPT1:"));
    ASSERT_TRUE(addPrinter(u"Lab", u"LPT2:", PRINTER_ATTRIBUTE_SHARED, u"labshare"));
    // Stored directly through SpoolerControl, because AddPrinterW refuses a name with a backslash
    // in it.
    spooler::PrinterRecord connection;
    connection.name = u"\\\\srv\\laser";
    connection.serverName = u"\\\\srv";
    connection.shareName = u"laser";
    connection.portName = u"\\\\srv\\laser";
    connection.driverName = u"KV Laser 9";
    connection.attributes = PRINTER_ATTRIBUTE_SHARED;
    SpoolerControl::putPrinter(connection);

    // Lists printers at one level and returns their names. They are copied into std::string
    // because the returned records die with q when the lambda ends.
    auto names = [](DWORD flags, DWORD level) {
        QueryBuffer q = query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD* ret) {
            return EnumPrintersA(flags, nullptr, level, b, cb, need, ret);
        });
        std::vector<std::string> list;
        for (DWORD i = 0; i < q.returned; ++i) {
            // Each level has its own record layout and size, so both the index and the name field
            // must go through that level's type.
            const char* name = level == 1 ? q.as<PRINTER_INFO_1A>()[i].pName
                : level == 2              ? q.as<PRINTER_INFO_2A>()[i].pPrinterName
                : level == 4              ? q.as<PRINTER_INFO_4A>()[i].pPrinterName
                                          : q.as<PRINTER_INFO_5A>()[i].pPrinterName;
            // The name and its NUL must lie inside the returned buffer.
            EXPECT_TRUE(inside(q, name, std::strlen(name) + 1));
            list.push_back(name);
        }
        return list;
    };
    using L = std::vector<std::string>;
    for (DWORD level : {1u, 2u, 4u, 5u}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(names(PRINTER_ENUM_LOCAL, level), (L {"Office", "Lab"}));
        // Connections come after the local printers.
        EXPECT_EQ(names(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, level), (L {"Office", "Lab", "\\\\srv\\laser"}));
        // The shared flag narrows the list rather than adding to it: Office drops out. The
        // connection is shared as well, but stays out because only local printers were asked for.
        EXPECT_EQ(names(PRINTER_ENUM_LOCAL | PRINTER_ENUM_SHARED, level), (L {"Lab"}));
        EXPECT_EQ(names(PRINTER_ENUM_DEFAULT, level), (L {"Office"}));
    }

    QueryBuffer q4 = query([](LPBYTE b, DWORD cb, DWORD* need, DWORD* ret) {
        return EnumPrintersA(PRINTER_ENUM_CONNECTIONS, nullptr, 4, b, cb, need, ret);
    });
    ASSERT_EQ(q4.returned, 1u);
    EXPECT_STREQ(q4.as<PRINTER_INFO_4A>()->pServerName, "\\\\srv");
    // The stored record had only the shared bit; the network bit is added for a connection when it
    // is listed.
    EXPECT_EQ(q4.as<PRINTER_INFO_4A>()->Attributes, PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK);

    QueryBuffer q1 = query([](LPBYTE b, DWORD cb, DWORD* need, DWORD* ret) {
        return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, b, cb, need, ret);
    });
    // Index 1 is Lab, the second printer added. The description joins name and driver with commas,
    // and the part after the last comma is empty here.
    EXPECT_EQ(str(q1.as<PRINTER_INFO_1W>()[1].pDescription), u"Lab,KV Laser 9,");
    EXPECT_EQ(q1.as<PRINTER_INFO_1W>()[1].Flags, PRINTER_ENUM_ICON8);

    DWORD needed = 0, returned = 0;
    // A bad level is refused as such even in a size query with no buffer, where a good level would
    // answer ERROR_INSUFFICIENT_BUFFER.
    for (DWORD bad : {0u, 3u, 6u, 7u}) {
        EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, bad, nullptr, 0, &needed, &returned));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    }
    std::u16string otherServer = u"\\\\ELSEWHERE";
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_NAME, otherServer.data(), 1, nullptr, 0, &needed, &returned));
}

TEST_F(PrintersTest, AnEmptyListNeedsNoBuffer)
{
    // Starting at 99 shows that the call itself writes both zeros. With nothing to copy, a null
    // buffer is a success and not a size query.
    DWORD needed = 99, returned = 99;
    SetLastError(0);
    EXPECT_TRUE(
        EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &returned));
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(returned, 0u);
}

TEST_F(PrintersTest, ChangesNeedAdministerAccess)
{
    ASSERT_TRUE(addPrinter(u"Office"));
    // Two handles on one printer: the access right belongs to the handle, so the one opened
    // without asking for full access can't change what the other can.
    HANDLE user = open(u"Office");
    HANDLE admin = open(u"Office", PRINTER_ALL_ACCESS);
    std::u16string name = u"Office", port = u"LPT3:";
    PRINTER_INFO_5W five {name.data(), port.data(), 0, 15000, 900000};

    EXPECT_FALSE(SetPrinterW(user, 5, reinterpret_cast<LPBYTE>(&five), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeletePrinter(user));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    ASSERT_TRUE(SetPrinterW(admin, 5, reinterpret_cast<LPBYTE>(&five), 0));
    // Reads through the plain handle, which needs no administer access, and sees at once what was
    // written through the other.
    QueryBuffer q = query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD*) { return GetPrinterW(user, 5, b, cb, need); });
    EXPECT_EQ(str(q.as<PRINTER_INFO_5W>()->pPortName), u"LPT3:");
    EXPECT_EQ(q.as<PRINTER_INFO_5W>()->DeviceNotSelectedTimeout, 15000u);
    EXPECT_EQ(q.as<PRINTER_INFO_5W>()->TransmissionRetryTimeout, 900000u);

    // Levels 1 and 4 can be listed by the Enum calls, but a printer can't be set with them.
    for (DWORD bad : {0u, 1u, 3u, 4u}) {
        EXPECT_FALSE(SetPrinterW(admin, bad, reinterpret_cast<LPBYTE>(&five), 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    }
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(user, 3, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    EXPECT_TRUE(ClosePrinter(user));
    EXPECT_TRUE(ClosePrinter(admin));
}

TEST_F(PrintersTest, RenamingKeepsTheHandleAndTheDefault)
{
    ASSERT_TRUE(addPrinter(u"Office"));
    HANDLE h = open(u"Office", PRINTER_ALL_ACCESS);
    QueryBuffer q = query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD*) { return GetPrinterW(h, 2, b, cb, need); });
    std::u16string renamed = u"Front Desk";
    // A rename is a level 2 set whose name differs from the current one. The handle opened as
    // Office must go on serving the printer under its new name.
    level2(q)->pPrinterName = renamed.data();
    ASSERT_TRUE(SetPrinterW(h, 2, q.data(), 0));

    QueryBuffer after = query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD*) { return GetPrinterW(h, 2, b, cb, need); });
    EXPECT_EQ(str(level2(after)->pPrinterName), u"Front Desk");
    char16_t name[64];
    DWORD chars = 64;
    // Office was the default as the first printer added, so the default has to follow it to the
    // new name.
    ASSERT_TRUE(GetDefaultPrinterW(name, &chars));
    EXPECT_EQ(std::u16string(name), u"Front Desk");
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(PrintersTest, DefaultPrinterFollowsAddsSetsAndDeletes)
{
    // With no printers there is no default, and that is reported ahead of the missing buffer.
    DWORD chars = 0;
    EXPECT_FALSE(GetDefaultPrinterA(nullptr, &chars));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    ASSERT_TRUE(addPrinter(u"Office"));
    ASSERT_TRUE(addPrinter(u"Lab"));
    // The default attribute takes the default away from Office; adding Lab without it did not.
    ASSERT_TRUE(addPrinter(u"Annex", u"LPT1:", PRINTER_ATTRIBUTE_DEFAULT));
    chars = 3;
    char small[3];
    EXPECT_FALSE(GetDefaultPrinterA(small, &chars));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The failed call wrote its need into chars. The next call passes that 6 on, which shows that
    // an exact fit is enough.
    EXPECT_EQ(chars, 6u);  // "Annex" and its NUL
    char name[16];
    ASSERT_TRUE(GetDefaultPrinterA(name, &chars));
    EXPECT_STREQ(name, "Annex");

    EXPECT_FALSE(SetDefaultPrinterA("Nowhere"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    // The name is matched in any letter case, but read back as it was stored: "Lab".
    ASSERT_TRUE(SetDefaultPrinterA("lab"));
    chars = 16;
    ASSERT_TRUE(GetDefaultPrinterA(name, &chars));
    EXPECT_STREQ(name, "Lab");

    HANDLE lab = open(u"Lab", PRINTER_ALL_ACCESS);
    // Deletes the current default. Office and Annex remain, and Office, the one added earlier,
    // takes over.
    ASSERT_TRUE(DeletePrinter(lab));
    ASSERT_TRUE(ClosePrinter(lab));
    chars = 16;
    ASSERT_TRUE(GetDefaultPrinterA(name, &chars));
    EXPECT_STREQ(name, "Office");
}

TEST_F(PrintersTest, BadHandlesAreRefused)
{
    ASSERT_TRUE(addPrinter(u"Office"));
    HANDLE closed = open(u"Office");
    ASSERT_TRUE(ClosePrinter(closed));
    // A null name opens the server itself. That handle is real and can be closed, but it stands
    // for no printer, so the printer calls below must refuse it.
    HANDLE server = nullptr;
    ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));

    for (HANDLE bad :
        {HANDLE(nullptr), reinterpret_cast<HANDLE>(uintptr_t(12345)), closed, INVALID_HANDLE_VALUE, server}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(bad));
        DWORD needed = 0;
        EXPECT_FALSE(GetPrinterW(bad, 2, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(DeletePrinter(bad));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        // The record is null too, so the expected error shows that the handle is judged first.
        EXPECT_FALSE(SetPrinterW(bad, 2, nullptr, 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_FALSE(ClosePrinter(closed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(ClosePrinter(server));

    // Starts out non-null, so the check below proves that a failed open clears the caller's
    // handle.
    HANDLE h = reinterpret_cast<HANDLE>(uintptr_t(1));
    std::u16string tooLong(300, u'x');
    EXPECT_FALSE(OpenPrinterW(tooLong.data(), &h, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(OpenPrinterW(tooLong.data(), nullptr, nullptr));
}

TEST_F(PrintersTest, PrinterHandlesServeThePrinterDataCalls)
{
    ASSERT_TRUE(addPrinter(u"Office"));
    HANDLE user = open(u"Office");
    HANDLE admin = open(u"Office", PRINTER_ALL_ACCESS);
    const DWORD one = 1;
    const auto* bytes = reinterpret_cast<const BYTE*>(&one);
    // The first 4 is the value's type and the second its length in bytes. The printer data calls
    // return their error code directly, so GetLastError is not consulted.
    EXPECT_EQ(SetPrinterDataW(user, u"RegWriteTest", 4, bytes, 4), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(SetPrinterDataW(admin, u"RegWriteTest", 4, bytes, 4), static_cast<DWORD>(ERROR_SUCCESS));
    DWORD type = 0, value = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(user, u"RegWriteTest", &type, reinterpret_cast<LPBYTE>(&value), 4, &needed),
        static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(value, 1u);

    // A printer handle closes only with ClosePrinter; once closed it serves nothing.
    EXPECT_FALSE(CloseHandle(user));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // This close succeeds, so the refused CloseHandle left the handle intact.
    EXPECT_TRUE(ClosePrinter(user));
    EXPECT_EQ(GetPrinterDataW(user, u"RegWriteTest", &type, reinterpret_cast<LPBYTE>(&value), 4, &needed),
        static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(ClosePrinter(admin));
}

TEST_F(PrintersTest, NarrowCallsUseTheAnsiCodePage)
{
    // "B\xFCro" is "Büro" in Windows-1252.
    std::string name = "B\xFC"
                       "ro",
                port = "LPT1:", driver = "KV Laser 9";
    PRINTER_INFO_2A info {};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    // AddPrinterA returns an open handle to the new printer, which the caller must close.
    HANDLE added = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(added, nullptr) << GetLastError();
    ASSERT_TRUE(ClosePrinter(added));

    // Opening by the wide name proves that the narrow byte FC was stored as U+00FC; reading back
    // through GetPrinterA then checks the way out.
    HANDLE h = open(u"B\u00FCro");
    QueryBuffer q = query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD*) { return GetPrinterA(h, 2, b, cb, need); });
    EXPECT_STREQ(q.as<PRINTER_INFO_2A>()->pPrinterName,
        "B\xFC"
        "ro");
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(PrintersTest, NarrowCallersGetTheDevModeInItsNarrowForm)
{
    ASSERT_TRUE(addPrinter(u"Office"));
    HANDLE h = open(u"Office", PRINTER_ALL_ACCESS);
    QueryBuffer q = query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD*) { return GetPrinterW(h, 2, b, cb, need); });
    std::vector<uint8_t> dm = wideDevMode(u"Office", 4);
    level2(q)->pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
    ASSERT_TRUE(SetPrinterW(h, 2, q.data(), 0));

    QueryBuffer narrow = query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD*) { return GetPrinterA(h, 2, b, cb, need); });
    auto* a = reinterpret_cast<const uint8_t*>(narrow.as<PRINTER_INFO_2A>()->pDevMode);
    ASSERT_NE(a, nullptr);
    // The narrow form is 64 bytes shorter than the wide 220, because each of its two 32-character
    // name fields shrinks from 64 bytes to 32. Fields after the first name move up by 32: the
    // version from 64 to 32, dmSize from 68 to 36 and dmDriverExtra from 70 to 38.
    ASSERT_TRUE(inside(narrow, a, 156 + 4));
    EXPECT_STREQ(reinterpret_cast<const char*>(a), "Office");
    EXPECT_EQ(a[32] | a[33] << 8, 0x401);  // dmSpecVersion
    EXPECT_EQ(a[36] | a[37] << 8, 156);    // dmSize of the narrow form
    EXPECT_EQ(a[38] | a[39] << 8, 4);      // dmDriverExtra
    // The private bytes follow at 156 and are copied as they are, with no text conversion.
    EXPECT_EQ(std::vector<uint8_t>(a + 156, a + 160), (std::vector<uint8_t> {0xA0, 0xA1, 0xA2, 0xA3}));

    // A DEVMODE whose size cannot be one is refused and the stored one kept.
    std::vector<uint8_t> broken(220, 0);
    // These bytes are all zero, so dmSize is 0. The rest of q is the record accepted above, which
    // leaves the DEVMODE as the only possible cause of the refusal.
    level2(q)->pDevMode = reinterpret_cast<DEVMODEW*>(broken.data());
    EXPECT_FALSE(SetPrinterW(h, 2, q.data(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(PrintersTest, ChangesAreBroadcastAndCounted)
{
    std::vector<std::pair<uint32_t, std::u16string>> seen;
    setSpoolerBroadcast([&](uint32_t message, const std::u16string& text) { seen.emplace_back(message, text); });
    uint64_t before = spoolerChangeCount();

    ASSERT_TRUE(addPrinter(u"Office"));
    // The comparison covers order as well as content. Both messages belong to one add, which is
    // why the change count rises by 1 and not 2.
    EXPECT_EQ(seen, (decltype(seen) {{kSpoolerWinIniChange, u"windows"}, {kSpoolerWinIniChange, u"devices"}}));
    EXPECT_EQ(spoolerChangeCount(), before + 1);

    seen.clear();
    HANDLE h = open(u"Office", PRINTER_ALL_ACCESS);
    QueryBuffer q = query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD*) { return GetPrinterW(h, 2, b, cb, need); });
    std::vector<uint8_t> dm = wideDevMode(u"Office", 0);
    level2(q)->pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
    ASSERT_TRUE(SetPrinterW(h, 2, q.data(), 0));
    // Setting a DEVMODE announces the printer by name first and then "devices". The "windows"
    // section is not announced, unlike after an add.
    EXPECT_EQ(seen, (decltype(seen) {{kSpoolerDevModeChange, u"Office"}, {kSpoolerWinIniChange, u"devices"}}));

    seen.clear();
    EXPECT_FALSE(DeletePrinter(reinterpret_cast<HANDLE>(uintptr_t(7))));
    EXPECT_TRUE(seen.empty());  // a refused change announces nothing

    // A program that wrote win.ini's printer settings itself announces them too.
    broadcastWinIniChange(u"windows");
    EXPECT_EQ(seen, (decltype(seen) {{kSpoolerWinIniChange, u"windows"}}));
    // The callback holds a reference to seen, so it must be taken out before the test returns and
    // seen is destroyed.
    setSpoolerBroadcast(nullptr);
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(PrintersTest, TwoProcessesSeeEachOthersPrinters)
{
    ASSERT_TRUE(addPrinter(u"Office"));
    uint64_t before = spoolerChangeCount();
    // The child reports through a single bool, so its steps are chained with &&: a failed step
    // skips the rest and makes the whole run count as failed.
    ASSERT_TRUE(runInChild([] {
        // The child sees the parent's printer and adds its own.
        HANDLE h = nullptr;
        std::u16string office = u"Office";
        return OpenPrinterW(office.data(), &h, nullptr) && ClosePrinter(h) && addPrinter(u"Child Printer");
    }));

    QueryBuffer q = query([](LPBYTE b, DWORD cb, DWORD* need, DWORD* ret) {
        return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, b, cb, need, ret);
    });
    // Stops the test on a wrong count, since the next line reads the second record.
    ASSERT_EQ(q.returned, 2u);
    EXPECT_EQ(str(q.as<PRINTER_INFO_4W>()[1].pPrinterName), u"Child Printer");
    // The child's add must show in the parent's count too. Only growth is required, not an exact
    // step.
    EXPECT_GT(spoolerChangeCount(), before);
}

}  // namespace
}  // namespace kv::test
