/*
 * Checks what the driver object answers, and what it stores with the printer, when a host asks for
 * DEVMODEs, property sheets or conversions. Sheet tests send one PROPSHEETUI_INFO through INIT,
 * SET_RESULT and DESTROY in that order, with a stub in place of the host. They then compare the
 * output buffer and the printer's data values with what was there before. Tests that need other
 * access rights or application flags release the driver, change the conditions and acquire it
 * again, because m_driver belongs to the handle it was acquired with.
 */
#include "driverui/DevModeLayout.h"
#include "driverui/GNTDevMode.h"
#include "driverui/GUIPlugIn.h"
#include "driverui/GUIPlugInList.h"
#include "platform/printerdata/PrinterData.h"
#include "platform/spooler/SpoolerFaults.h"
#include "platform/spooler/Winddiui.h"
#include "tests/driverui/DriverObjectHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

namespace layout = DevModeLayout;

// The harness supplies m_server, m_printer, m_handle and m_driver. After a release, m_driver must
// not be used until acquire has given a new one.
class DevModeRequestTest : public kv::test::AcquiredDriverHarness {
protected:
    // The printer's value as bytes; empty when it has none.
    std::vector<uint8_t> printerValue(const char16_t* name)
    {
        // The first call passes no buffer and only learns the size; the second fetches the data. A
        // value of zero bytes therefore looks the same as a missing one.
        DWORD type = 0, needed = 0;
        GetPrinterDataW(m_printer, name, &type, nullptr, 0, &needed);
        std::vector<uint8_t> bytes(needed);
        if (needed == 0 || GetPrinterDataW(m_printer, name, &type, bytes.data(), needed, &needed) != ERROR_SUCCESS)
            return {};
        return bytes;
    }

    static uint16_t word(const std::vector<uint8_t>& bytes, size_t at)
    {
        // Reads the low byte first: 0xB8 followed by 0x03 gives 0x03B8, which is 952. The caller
        // must make sure that at + 1 is still inside the vector.
        return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    }
};

// A host that takes every page and records the results it is given.
LONG_PTR acceptingHost(HANDLE, UINT function, LPARAM, LPARAM) { return function == CPSFUNC_SET_RESULT ? 0 : 1; }

// Only the pointer to the header is kept, so the header must live as long as the info that is sent
// through the callbacks.
PROPSHEETUI_INFO sheetInfo(WORD reason, LPARAM header)
{
    PROPSHEETUI_INFO info {};
    info.cbSize = sizeof(PROPSHEETUI_INFO);
    info.Version = PROPSHEETUI_INFO_VERSION;
    info.Reason = reason;
    // The stub host ignores its handle argument, so this value only has to be non-null.
    info.hComPropSheet = reinterpret_cast<HANDLE>(0x51);
    info.pfnComPropSheet = &acceptingHost;
    info.lParamInit = header;
    return info;
}

TEST_F(DevModeRequestTest, ARequestWithoutOutputAnswersTheDevModeSize)
{
    // Zero-filled, so the comparison with another zeroed vector below shows whether a pure size
    // request touched the buffer.
    std::vector<uint8_t> out(layout::kTotalSize);
    auto* devmode = reinterpret_cast<DEVMODEW*>(out.data());
    // 1172 is the 220 public bytes plus 952 private ones. A buffer without DM_OUT_BUFFER and
    // DM_OUT_BUFFER without a buffer both count as size requests.
    EXPECT_EQ(m_driver->documentProperties(nullptr, m_printer, kPrinter, devmode, nullptr, 0), 1172);
    EXPECT_EQ(m_driver->documentProperties(nullptr, m_printer, kPrinter, nullptr, nullptr, DM_OUT_BUFFER), 1172);
    EXPECT_EQ(m_driver->advancedDocumentProperties(nullptr, m_printer, kPrinter, nullptr, nullptr), 1172);
    EXPECT_EQ(out, std::vector<uint8_t>(layout::kTotalSize)) << "nothing is written";

    // An application flagged for the public part only.
    (void)m_server->release(m_handle);
    // The variable is set only around acquire and removed before the assertion, so a failing
    // assertion cannot leave it behind for later tests. With it the answer shrinks to the 220
    // public bytes.
    setenv("KV_HOST_APPFLAGS_DRIVERUI_TESTS", "0x100", 1);
    m_driver = acquire(m_printer, m_handle);
    unsetenv("KV_HOST_APPFLAGS_DRIVERUI_TESTS");
    ASSERT_NE(m_driver, nullptr);
    EXPECT_EQ(m_driver->documentProperties(nullptr, m_printer, kPrinter, nullptr, nullptr, 0), 220);
}

TEST_F(DevModeRequestTest, ModeWithExtensionAppendsTheBlockAtThePublicEnd)
{
    // The 0xEE fill makes the zero check at the end meaningful: those bytes can only be zero if
    // the driver wrote them.
    std::vector<uint8_t> out(layout::kTotalSize, 0xEE);
    auto* devmode = reinterpret_cast<DEVMODEW*>(out.data());
    // The mode holds DM_OUT_BUFFER (2) and DM_IN_BUFFER (8), yet the input pointer is null. The
    // call is still expected to succeed.
    ASSERT_EQ(m_driver->documentProperties(nullptr, m_printer, kPrinter, devmode, nullptr, 0x100A), IDOK);
    EXPECT_EQ(word(out, layout::kSize), 220);
    EXPECT_EQ(word(out, layout::kDriverExtraAt), 952);
    // The block takes the first private bytes: a 4-byte tag at 220, a 2-byte size at 224 and 146
    // zero bytes from 226. 4 + 2 + 146 = 152, so the size counts the whole block, which ends at
    // 372. The private size stays 952 because the block lies within it.
    EXPECT_EQ(std::memcmp(out.data() + 220, "VKVK", 4), 0);
    EXPECT_EQ(word(out, 224), 152);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 226, out.begin() + 372), std::vector<uint8_t>(146));
}

TEST_F(DevModeRequestTest, TheSheetCallbackWithoutInfoAnswersLikeTheHeaderRequest)
{
    std::vector<uint8_t> viaSheets(layout::kTotalSize), viaHeader(layout::kTotalSize);
    DOCUMENTPROPERTYHEADER header {
        sizeof header, 0, m_printer, nullptr, nullptr, reinterpret_cast<DEVMODEW*>(viaSheets.data()), 0, DM_OUT_BUFFER};
    // Without an info, the second argument is taken as the document header itself.
    EXPECT_EQ(m_driver->documentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), 1);
    header.pdmOut = reinterpret_cast<DEVMODEW*>(viaHeader.data());
    EXPECT_EQ(m_driver->documentPropertiesByHeader(&header), 1);
    EXPECT_EQ(viaSheets, viaHeader);
    // Two untouched buffers would also be equal, so this makes sure that something was really
    // written.
    EXPECT_EQ(word(viaSheets, layout::kSize), 220);
    EXPECT_EQ(m_driver->documentPropertySheets(nullptr, 0), -1);
}

TEST_F(DevModeRequestTest, SheetHeadersCarryTheirFlagsTitleAndIcon)
{
    char16_t name[] = u"Quill One";
    DOCUMENTPROPERTYHEADER document {sizeof document, 0, m_printer, name, nullptr, nullptr, 0, 0};
    DOCUMENTPROPERTYHEADER userDefault = document;
    userDefault.fMode = 0x40;
    DEVICEPROPERTYHEADER device {sizeof device, 0, m_printer, name};
    // The flags differ only by the mode bit: 22 is 6 plus 16 for the user default. The device
    // sheet alone has an icon of its own.
    const struct {
        const char* what;
        bool isDevice;
        LPARAM header;
        WORD flags;
        ULONG_PTR icon;
    } cases[] = {
        {"document", false, reinterpret_cast<LPARAM>(&document), 6, 0},
        {"document, user default", false, reinterpret_cast<LPARAM>(&userDefault), 22, 0},
        {"device", true, reinterpret_cast<LPARAM>(&device), 6, 64082},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PROPSHEETUI_INFO info = sheetInfo(PROPSHEETUI_REASON_GET_INFO_HEADER, c.header);
        PROPSHEETUI_INFO_HEADER answer {};
        // Starts non-zero so that the icon 0 expected for document sheets has to be written by the
        // driver.
        answer.IconID = 0x999;
        const LPARAM out = reinterpret_cast<LPARAM>(&answer);
        EXPECT_EQ(
            c.isDevice ? m_driver->devicePropertySheets(&info, out) : m_driver->documentPropertySheets(&info, out), 1);
        EXPECT_EQ(answer.Flags, c.flags);
        EXPECT_EQ(answer.IconID, c.icon);
        // This compares pointers, not text: the title is the header's own name buffer, which must
        // outlive the answer.
        EXPECT_EQ(answer.pTitle, name);
    }
}

TEST_F(DevModeRequestTest, ADocumentSheetWithoutPermissionStoresNothingWithThePrinterButFillsTheOutput)
{
    // Loading settings the first time stores the defaults; the sheet must
    // store nothing beyond that.
    ASSERT_EQ(m_driver->loadSettings(nullptr), 1);
    (void)DeletePrinterDataW(m_printer, u"RegWriteTest");
    // Taken after loadSettings has stored its defaults and after RegWriteTest was deleted, so any
    // later difference comes from the sheet.
    const std::vector<uint8_t> groupsBefore = printerValue(u"366");
    std::vector<uint8_t> out(layout::kTotalSize);
    // Unlike the other sheet headers here, this one adds the 0x20 bit, which keeps a confirmed
    // result from being stored with the printer.
    DOCUMENTPROPERTYHEADER header {sizeof header, 0, m_printer, nullptr, nullptr,
        reinterpret_cast<DEVMODEW*>(out.data()), 0, 0x20 | DM_OUT_BUFFER};
    PROPSHEETUI_INFO info = sheetInfo(PROPSHEETUI_REASON_INIT, reinterpret_cast<LPARAM>(&header));
    (void)m_driver->documentPropertySheets(&info, 0);
    // Stands for the user confirming the sheet. The same info is reused because the driver keeps
    // its state between reasons there.
    info.Reason = PROPSHEETUI_REASON_SET_RESULT;
    SETRESULT_INFO result {sizeof(SETRESULT_INFO), 0, nullptr, CPSUI_OK};
    EXPECT_EQ(m_driver->documentPropertySheets(&info, reinterpret_cast<LPARAM>(&result)), 1);
    EXPECT_EQ(info.Result, static_cast<ULONG_PTR>(CPSUI_OK));
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(m_driver->documentPropertySheets(&info, 0), 1);

    EXPECT_EQ(word(out, layout::kSize), 220);
    EXPECT_EQ(word(out, layout::kDriverExtraAt), layout::kDriverExtra);
    // The value was deleted above, so finding it again would mean the sheet had written to the
    // printer.
    EXPECT_TRUE(printerValue(u"RegWriteTest").empty());
    EXPECT_EQ(printerValue(u"366"), groupsBefore);
}

TEST_F(DevModeRequestTest, AUserRefusedOnBothHandlesGetsTheResultOnlyInTheDevMode)
{
    ASSERT_EQ(m_driver->loadSettings(nullptr), 1);
    (void)DeletePrinterDataW(m_printer, u"RegWriteTest");
    const std::vector<uint8_t> groupsBefore = printerValue(u"366");
    (void)m_server->release(m_handle);
    // The driver is released before its printer handle is closed, and acquired again only once the
    // weaker handle and the fault are in place.
    ClosePrinter(m_printer);
    // A handle that may not write, and no handle that may.
    m_printer = open(kPrinter, PRINTER_ACCESS_USE);
    kv::platform::SpoolerFaults faults;
    // A handle with only PRINTER_ACCESS_USE could otherwise be made up for by opening a stronger
    // one. This fault makes that attempt fail too.
    faults.administerRefusedFor = kPrinter;
    kv::platform::SpoolerFaults::set(faults);
    m_driver = acquire(m_printer, m_handle);
    ASSERT_NE(m_driver, nullptr);

    std::vector<uint8_t> out(layout::kTotalSize);
    DOCUMENTPROPERTYHEADER header {
        sizeof header, 0, m_printer, nullptr, nullptr, reinterpret_cast<DEVMODEW*>(out.data()), 0, DM_OUT_BUFFER};
    PROPSHEETUI_INFO info = sheetInfo(PROPSHEETUI_REASON_INIT, reinterpret_cast<LPARAM>(&header));
    (void)m_driver->documentPropertySheets(&info, 0);
    // Checked while the sheet is still open, since a write handle would be gone after DESTROY in
    // any case.
    EXPECT_EQ(m_driver->writeHandle(), nullptr);
    info.Reason = PROPSHEETUI_REASON_SET_RESULT;
    SETRESULT_INFO result {sizeof(SETRESULT_INFO), 0, nullptr, CPSUI_OK};
    EXPECT_EQ(m_driver->documentPropertySheets(&info, reinterpret_cast<LPARAM>(&result)), 1);
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(m_driver->documentPropertySheets(&info, 0), 1);
    kv::platform::SpoolerFaults::clear();

    // Confirming still succeeds and fills the DEVMODE; the refusal shows only in the printer's
    // values, which stay as they were.
    EXPECT_EQ(word(out, layout::kSize), 220);
    EXPECT_TRUE(printerValue(u"RegWriteTest").empty());
    EXPECT_EQ(printerValue(u"366"), groupsBefore);
}

TEST_F(DevModeRequestTest, AConfirmedDeviceSheetStoresTheGroupsAndThePrintersDefault)
{
    // A device header has no output DEVMODE, so the confirmed result can only be seen in what the
    // printer holds afterwards.
    DEVICEPROPERTYHEADER header {sizeof header, 0, m_printer, nullptr};
    PROPSHEETUI_INFO info = sheetInfo(PROPSHEETUI_REASON_INIT, reinterpret_cast<LPARAM>(&header));
    (void)m_driver->devicePropertySheets(&info, 0);
    info.Reason = PROPSHEETUI_REASON_SET_RESULT;
    SETRESULT_INFO result {sizeof(SETRESULT_INFO), 0, nullptr, CPSUI_OK};
    EXPECT_EQ(m_driver->devicePropertySheets(&info, reinterpret_cast<LPARAM>(&result)), 1);
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(m_driver->devicePropertySheets(&info, 0), 1);

    EXPECT_FALSE(printerValue(u"366").empty());
    DWORD needed = 0;
    GetPrinterW(m_printer, 2, nullptr, 0, &needed);
    // Elements of uint64_t give the alignment that the pointers in PRINTER_INFO_2W need. The + 1
    // covers the remainder: 1001 bytes need 126 elements, which hold 1008.
    std::vector<uint64_t> buffer(needed / 8 + 1);
    ASSERT_TRUE(GetPrinterW(m_printer, 2, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed));
    EXPECT_NE(reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->pDevMode, nullptr);
    EXPECT_EQ(m_driver->devicePropertySheets(nullptr, 0), -1);
}

// The printer folder and applications open the device sheet on a handle
// that may only print: the sheet stores its result through a write handle
// (it used to store nothing, the printer's options and default DEVMODE
// falling back to the model's on the next opening). A user refused on
// every handle gets a sheet that stores nothing.
TEST_F(DevModeRequestTest, ADeviceSheetOnAPrintingHandleStoresThroughAWriteHandle)
{
    // The first pass expects everything to be stored and the second nothing, so the last loop can
    // compare emptiness with refused directly.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "administering refused" : "a printing handle");
        (void)m_server->release(m_handle);
        ClosePrinter(m_printer);
        // Deleting needs full access, so the printer is opened strongly for this step alone.
        // Without it the second pass would find the values stored by the first.
        m_printer = open(kPrinter, PRINTER_ALL_ACCESS);
        for (const char16_t* name : {u"365", u"366", u"368"})
            (void)DeletePrinterDataW(m_printer, name);
        ClosePrinter(m_printer);
        // The driver sees only this printing handle, so anything stored must go through another
        // handle that it opens itself.
        m_printer = open(kPrinter, PRINTER_ACCESS_USE);
        kv::platform::SpoolerFaults faults;
        if (refused) faults.administerRefusedFor = kPrinter;
        kv::platform::SpoolerFaults::set(faults);
        m_driver = acquire(m_printer, m_handle);
        ASSERT_NE(m_driver, nullptr);

        DEVICEPROPERTYHEADER header {sizeof header, 0, m_printer, nullptr};
        PROPSHEETUI_INFO info = sheetInfo(PROPSHEETUI_REASON_INIT, reinterpret_cast<LPARAM>(&header));
        (void)m_driver->devicePropertySheets(&info, 0);
        info.Reason = PROPSHEETUI_REASON_SET_RESULT;
        SETRESULT_INFO result {sizeof(SETRESULT_INFO), 0, nullptr, CPSUI_OK};
        EXPECT_EQ(m_driver->devicePropertySheets(&info, reinterpret_cast<LPARAM>(&result)), 1);
        info.Reason = PROPSHEETUI_REASON_DESTROY;
        EXPECT_EQ(m_driver->devicePropertySheets(&info, 0), 1);
        EXPECT_EQ(m_driver->writeHandle(), nullptr) << "the write handle is closed with the sheet";
        kv::platform::SpoolerFaults::clear();

        for (const char16_t* name : {u"365", u"366", u"368"})
            EXPECT_EQ(printerValue(name).empty(), refused);
    }
}

TEST_F(DevModeRequestTest, ConversionChecksModeSizeAndInput)
{
    // convertDevMode takes a writable name pointer, hence a copy instead of the constant.
    std::u16string name = kPrinter;
    std::vector<uint8_t> own(layout::kTotalSize), out(layout::kTotalSize);
    ASSERT_EQ(m_driver->documentProperties(
                  nullptr, m_printer, kPrinter, reinterpret_cast<DEVMODEW*>(own.data()), nullptr, DM_OUT_BUFFER),
        IDOK);
    std::vector<uint8_t> foreign = own;
    // A single changed byte in the driver version makes an otherwise identical DEVMODE foreign to
    // CDM_CONVERT.
    foreign[layout::kDriverVersionAt] = 23;
    // Each row expects 1172 as the size afterwards, so a caller with 1171 or 1000 bytes learns
    // what it needs. The old conversion expects 0x1234, the value seeded before the call: it fails
    // without setting an error.
    const struct {
        const char* what;
        const std::vector<uint8_t>* input;
        DWORD mode;
        LONG size;
        BOOL result;
        DWORD error;
        LONG sizeAfter;
    } cases[] = {
        {"driver default, short buffer", nullptr, CDM_DRIVER_DEFAULT, 1171, FALSE, ERROR_INSUFFICIENT_BUFFER, 1172},
        {"driver default", nullptr, CDM_DRIVER_DEFAULT, 1172, TRUE, 0, 1172},
        {"old conversion", &own, CDM_CONVERT351, 1172, FALSE, 0x1234, 1172},
        {"foreign input", &foreign, CDM_CONVERT, 1172, FALSE, ERROR_INVALID_PARAMETER, 1172},
        {"own input, short buffer", &own, CDM_CONVERT, 1000, FALSE, ERROR_INSUFFICIENT_BUFFER, 1172},
        {"own input", &own, CDM_CONVERT, 1172, TRUE, 0, 1172},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Restored for each row so that output from an earlier conversion cannot affect the next
        // one.
        out = own;
        LONG size = c.size;
        SetLastError(0x1234);
        const auto* input = c.input ? reinterpret_cast<const DEVMODEW*>(c.input->data()) : nullptr;
        EXPECT_EQ(m_driver->convertDevMode(name.data(), const_cast<DEVMODEW*>(input),
                      reinterpret_cast<DEVMODEW*>(out.data()), &size, c.mode),
            c.result);
        // A success leaves the last error undefined.
        if (!c.result) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_EQ(size, c.sizeAfter);
        // Only the public part is compared, so the test makes no demand on the private bytes of a
        // conversion.
        if (c.result) {
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + layout::kPublicSize),
                std::vector<uint8_t>(own.begin(), own.begin() + layout::kPublicSize));
        }
    }
}

TEST_F(DevModeRequestTest, TheQuillmarkModelNamesTheSettingsPlugIn)
{
    // The model lists the plug-in by its bare name, while the library file adds a prefix and an
    // extension: KVUIPLG is looked for as libKVUIPLG.so. The same list object is loaded twice,
    // first without that file and then with it.
    UI_PLUGIN_CONTEXT context {};
    context.cbSize = sizeof context;
    context.pDeviceModel = m_driver->deviceModel();
    GUIPlugInList list;
    EXPECT_EQ(list.load(&context), 0) << "not in the driver directory yet";
    // A stand-in under the name the model lists.
    const std::filesystem::path standIn = kv::platform::moduleFilePath(nullptr).parent_path() / "libKVPLGA.so";
    std::filesystem::copy_file(standIn, m_driverDirectory / "libKVUIPLG.so");
    ASSERT_EQ(list.load(&context), 1);
    EXPECT_EQ(list.plugIns()[0]->name(), RWWString(u"KVUIPLG"));
}

}  // namespace
