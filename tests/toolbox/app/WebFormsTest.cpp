// The usage report and driver update pages: the exact bytes of a report,
// its check values, and the driver versions from the driver registry keys.
#include "toolbox/app/WebForms.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/files/PpdVersion.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"
#include "toolbox/app/CapabilityRecord.h"
#include "toolbox/bus/BusRecords.h"
#include "toolbox/services/CToolboxCap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Copies the text alone, without a terminating zero, so a shorter field ends only because the
// caller zeroed the record first. Nothing checks the bounds: at plus the text's length must stay
// within N.
template <size_t N>
void putText(status_records::Record<N>& record, size_t at, const std::string& text)
{
    std::memcpy(record.data() + at, text.data(), text.size());
}

TEST(WebFormsTest, CheckValuesAreCrc16ArcOfTheUpperCaseText)
{
    // The first value is the standard check value of CRC-16/ARC. The rows for "123456789", "abc"
    // and "0" return as sid, fid and tid in the report page below.
    const struct {
        std::string text;
        uint16_t check;
    } cases[] = {
        {"123456789", 0xBB3D},
        {"ABC", 0x4521},
        {"abc", 0x4521},  // checked as "ABC"
        {"", 0xFFFF},     // 0 becomes 0xFFFF
        {"0", 0x1400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebCrc16(c.text.data(), c.text.size()), c.check) << c.text;
}

TEST(WebFormsTest, TheUsageReportPageHoldsItsFieldsInOrderWithTheirChecks)
{
    kv::test::TempStateRoot root;
    // The zeroed record ends each short text put into it. Offset 8 holds the serial number, 40 the
    // model and 104 the firmware text.
    status_records::HardwareInfo identity {};
    putText(identity, 8, "123456789");
    // Quotes, angle bracket and ampersand must be escaped in the page, yet the check is taken of
    // the raw text: c913 is the CRC of Q30 "<&" with its eight characters, not of the &quot; form.
    putText(identity, 40, "Q30 \"<&\"");
    putText(identity, 104, "abc");
    DeviceIdRecord deviceId {};
    putText(deviceId, 1, "MFG:Korvane;");
    NvramRecord nvram {};
    // The data starts at index 1; byte 0 is not part of the dump. The values wrap with the low
    // byte, so index 255 holds ff, 256 holds 00 and 512 holds 00 again.
    for (size_t at = 1; at <= 512; ++at)
        nvram[at] = static_cast<uint8_t>(at);
    PageCountRecord pages {};  // a page count of 0
    std::string path;
    ASSERT_EQ(WriteWebAnalyzeForm(&identity, &deviceId, &nvram, nullptr, &pages, &path), 1);

    std::string dump;
    // Builds the dump apart from the record, three characters a byte, hence 512 * 3 = 1536. The
    // space after the last byte stays and stands before the closing quote in the page.
    for (size_t at = 1; at <= 512; ++at) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", static_cast<unsigned>(at & 0xFF));
        dump += hex;
    }
    ASSERT_EQ(dump.size(), 1536u);
    // The form's address is read from the capability data, so the expected page follows that data
    // instead of fixing an address here.
    std::string action = CapabilityString(FirstSupportedRealName(), eCapItem_UsageReportUrl, 100);
    std::string expected = "<HTML>\r\n<HEAD>\r\n<SCRIPT LANGUAGE=\"JavaScript\"> <!--\r\n// -->\r\n</SCRIPT>\r\n"
                           "</HEAD>\r\n<BODY OnLoad=\"document.webanalyze.submit()\" >\r\n"
                           "<FORM name=\"webanalyze\" action=\"" +
        action +
        "\" method=\"post\">\r\n"
        "<input name=\"printer_model\" type=\"hidden\" value=\"Q30 &quot;&lt;&amp;&quot;\">\r\n"
        "<input name=\"pid\" type=\"hidden\" value=\"c913\">\r\n"
        "<input name=\"serial_no.\" type=\"hidden\" value=\"123456789\">\r\n"
        "<input name=\"sid\" type=\"hidden\" value=\"bb3d\">\r\n"
        "<input name=\"total_pages\" type=\"hidden\" value=\"0\">\r\n"
        "<input name=\"tid\" type=\"hidden\" value=\"1400\">\r\n"
        "<input name=\"firmwareversion.\" type=\"hidden\" value=\"abc\">\r\n"
        "<input name=\"fid\" type=\"hidden\" value=\"4521\">\r\n"
        "<input name=\"device_id\" type=\"hidden\" value=\"MFG:Korvane;\">\r\n"
        "<input name=\"did\" type=\"hidden\" value=\"9b87\">\r\n"
        "<input name=\"nvram\" type=\"hidden\"\r\n"
        " value=\"" +
        dump +
        "\">\r\n"
        "<input name=\"nid\" type=\"hidden\" value=\"e47b\">\r\n"
        "</FORM>\r\n</BODY>\r\n</HTML>\r\n";
    // Compares the whole file, so a change in field order, line ends or spacing fails as well as a
    // wrong value.
    EXPECT_EQ(kv::test::fileBytes(path), expected);
}

TEST(WebFormsTest, FullFirmwareAndBoardTextsAreSentWithoutTheBytesAfterThem)
{
    // A firmware text that filled its field used to run on into the
    // hardware value, and the board text into the record's tail.
    kv::test::TempStateRoot root;
    status_records::HardwareInfo identity {};
    // 64 characters from 104 reach exactly to 168, where the next text begins, and the board text
    // from 172 reaches to 236. No zero byte parts them, so only the field length can end each
    // text.
    putText(identity, 104, std::string(64, 'F'));
    putText(identity, 168, "HWVL");
    putText(identity, 172, std::string(64, 'B'));
    putText(identity, 236, "TAIL");
    std::string path;
    ASSERT_EQ(WriteWebAnalyzeForm(&identity, nullptr, nullptr, nullptr, nullptr, &path), 1);
    std::string page = kv::test::fileBytes(path);
    // The closing quote right after the 64th letter shows that the value stops at the field's end.
    EXPECT_NE(
        page.find("<input name=\"bod\" type=\"hidden\" value=\"" + std::string(64, 'B') + "\">"), std::string::npos)
        << page;
    EXPECT_NE(page.find("<input name=\"firmwareversion.\" type=\"hidden\" value=\"" + std::string(64, 'F') + "\">"),
        std::string::npos)
        << page;
    EXPECT_EQ(page.find("HWVL"), std::string::npos);
    EXPECT_EQ(page.find("TAIL"), std::string::npos);
}

TEST(WebFormsTest, AnEmptyModelFallsBackToTheRealName)
{
    kv::test::TempStateRoot root;
    PrinterPortInfo entry {};
    std::strcpy(entry.RealName, "KV Quillmark Q30/Q80");
    std::string path;
    // The model is missing here because there is no identity record at all; the name comes from
    // the port entry, and c150 is the check of that name in upper case.
    ASSERT_EQ(WriteWebAnalyzeForm(nullptr, nullptr, nullptr, &entry, nullptr, &path), 1);
    std::string page = kv::test::fileBytes(path);
    EXPECT_NE(page.find("<input name=\"printer_model\" type=\"hidden\" value=\"KV Quillmark Q30/Q80\">\r\n"
                        "<input name=\"pid\" type=\"hidden\" value=\"c150\">\r\n"),
        std::string::npos);
    // A record passed as null leaves its fields out, unlike the page count of 0 above, which is
    // sent as "0".
    EXPECT_EQ(page.find("nvram"), std::string::npos);
    EXPECT_EQ(page.find("total_pages"), std::string::npos);
}

TEST(WebFormsTest, TheDescriptionsFileVersionLine)
{
    // The first line that starts with '*' and contains FileVersion decides, even a comment line,
    // and its first quoted text is the answer. Both quotes must stand on that line; otherwise the
    // version is empty.
    const struct {
        const char* text;
        const char* version;
    } cases[] = {
        {"*PPD-Adobe: \"4.3\"\r\n*FileVersion: \"4.3\"\r\n", "4.3"},
        {"*FileVersion: \"2.1\"", "2.1"},
        {"*% FileVersion comment \"1.0\" and \"2.0\"\n*FileVersion: \"3.0\"", "1.0"},
        {" *FileVersion: \"5.0\"\n", ""},  // not from a '*' at the line's start
        {"*FileVersion: \"open\n\"x\"", ""},
        {"*FileVersion: 4.3\n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::platform::PpdFileVersion(c.text, 259), c.version) << c.text;
    // The second argument limits the length of the answer: 400 digits are cut to 259 rather than
    // refused.
    EXPECT_EQ(kv::platform::PpdFileVersion("*FileVersion: \"" + std::string(400, '9') + "\"", 259).size(), 259u);
}

}  // namespace
