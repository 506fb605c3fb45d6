// The rendering driver's escapes through its entries: gdisim loads KVRNDR by
// module name and replays scripts whose lines state the answers they expect;
// the jobs show what the escapes sent.
#include "engine/driver/PrivateEscapes.h"
#include "platform/gdi/EngineControl.h"
#include "platform/spooler/SpoolerFaults.h"
#include "tests/render/GdisimFixture.h"
#include "tests/engine/pdl/GhostscriptRender.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"
#include "tools/gdisim/GdisimCommand.h"
#include "tools/kvmodel/KvmodelCommand.h"
#include "tools/pxldump/PxlDecoder.h"
#include "tests/support/TextCounts.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace kv::test {
namespace {

constexpr const char* kPclXlPrinter = "\"KV Quillmark Q30/Q80\" model=quillmark-q30-q80";
constexpr const char* kPostScriptPrinter = "\"KV Quillmark Q80 PS\" model=quillmark-q80-ps";

std::string hexOf(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (const uint8_t byte : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

// A private escape record: three little-endian words.
std::string privateRecord(uint32_t first, uint32_t second, uint32_t third)
{
    std::vector<uint8_t> bytes;
    for (const uint32_t word : {first, second, third})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(word >> shift));
    return hexOf(bytes);
}

// A variable-data form record of 76 bytes naming the form, with a bounding
// box and a placing matrix.
std::string formRecord(const std::string& name, std::array<float, 6> matrix = {1, 0, 0, 1, 0, 0})
{
    std::vector<uint8_t> bytes(76, 0);
    bytes[0] = 76;
    std::memcpy(bytes.data() + 4, name.data(), std::min<size_t>(name.size(), 32));
    const int16_t box[] = {0, 0, 1000, 500};
    std::memcpy(bytes.data() + 40, box, sizeof box);  // little-endian host
    for (size_t i = 0; i < matrix.size(); ++i) {
        const uint32_t bits = std::bit_cast<uint32_t>(matrix[i]);
        std::memcpy(bytes.data() + 52 + 4 * i, &bits, sizeof bits);
    }
    return hexOf(bytes);
}

class GdisimEscapeTest : public kv::test::GdisimFixture {
protected:
    // Replays the script; the exit status. The job's bytes land in m_bytes,
    // what gdisim printed in m_out.
    int replay(const std::string& script)
    {
        m_out.str("");
        m_err.str("");
        const auto output = m_root.path() / "job.out";
        std::filesystem::remove(output);
        const int status =
            kv::gdi::runGdisim({"--driver", "KVRNDR", "--output", output.string(), script}, m_out, m_err);
        m_bytes = std::filesystem::exists(output) ? fileBytes(output) : std::string();
        return status;
    }
    // A one-page job of the lines on the printer, inside the page unless
    // `outside` goes before the page.
    std::string job(const std::string& lines, const std::string& printer = kPclXlPrinter,
        const std::string& enable = "enable dmPaperSize=1", const std::string& outside = "")
    {
        const auto path = m_root.path() / "inline.gdi";
        std::ofstream(path) << "printer " << printer << "\n"
                            << enable << "\nstartdoc \"Escapes\"\n"
                            << outside << "startpage\n"
                            << lines << "sendpage\nenddoc\ndisable\n";
        return path.string();
    }
    // The PCL XL job's listing, checked by pxldump.
    std::string listing()
    {
        std::string text;
        pxldump::DecodeError error;
        pxldump::DecodeOptions options;
        options.check = true;
        EXPECT_TRUE(
            pxldump::decode(reinterpret_cast<const uint8_t*>(m_bytes.data()), m_bytes.size(), options, text, error))
            << error.offset << ": " << error.message << "\n"
            << text;
        return text;
    }
    std::vector<uint8_t> jobBytes() const { return std::vector<uint8_t>(m_bytes.begin(), m_bytes.end()); }

    TempStateRoot m_root;
    std::ostringstream m_out, m_err;
    std::string m_bytes;
};

// Support queries, the technology text and the device capabilities answer
// as the script expects; the outputs show what was written.
TEST_F(GdisimEscapeTest, QueriesTechnologyAndCapabilitiesAnswerWithinTheirOutputs)
{
    ASSERT_EQ(replay(KV_RENDER_TEST_DATA "/escapes-postscript.gdi"), 0) << m_err.str() << m_out.str();
    const std::string out = m_out.str();
    for (const char* line : {
             "escape 20 -> 10 out=CCCCCCCCCCCCCCCCCCCC\n",                      // no room for the NUL: nothing written
             "escape 20 -> 1 out=506F737453637269707400\n",                     // "PostScript" and its NUL
             "escape 4099 -> 1 out=36000000\n",                                 // table 133's bits 0, 1, 3 and 4
             "escape 4099 -> 1 out=08000800\n",                                 // index 2
             "escape 4099 -> 1 out=0F000000\n",                                 // index 3: clips itself
             "escape 4099 -> 0 out=CCCCCCCC\nescape 4099 -> 0 out=CCCCCCCC\n",  // indexes 6 and 8 write nothing
         })
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

// In both raster render modes, set through the DEVMODE's settings,
// EXT_DEVICE_CAPS answers 0 and writes nothing.
TEST_F(GdisimEscapeTest, DeviceCapabilitiesAreRefusedInTheRasterModes)
{
    for (const char* mode : {"2", "3"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(replay(job("escape 4099 0200 out=4 => 0\n", kPostScriptPrinter,
                      std::string("enable dmPaperSize=1 settings=RenderMode:") + mode)),
            0)
            << m_err.str() << m_out.str();
        EXPECT_NE(m_out.str().find("escape 4099 -> 0 out=CCCCCCCC\n"), std::string::npos) << m_out.str();
    }
    ASSERT_EQ(
        replay(job("escape 4099 0200 out=4 => 1\n", kPostScriptPrinter, "enable dmPaperSize=1 settings=RenderMode:1")),
        0)
        << m_err.str() << m_out.str();
}

// Settings a script cannot hand over end the replay with the reason.
TEST_F(GdisimEscapeTest, BadSettingsOfAnEnableLineAreNamed)
{
    const auto saved = m_root.path() / "saved.dm";
    std::ofstream(saved) << std::string(220, '\0');
    const struct {
        std::string settings;
        const char* reason;
    } cases[] = {
        {"NoSuchKey:1", "no setting NoSuchKey"},
        {"RenderMode", "settings are NAME:VALUE with 16-bit values, not RenderMode"},
        {"RenderMode:70000", "settings are NAME:VALUE with 16-bit values, not RenderMode:70000"},
        {"RenderMode:3 devmode=" + saved.string(), "settings= makes the private part: no devmode= with it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        const auto path = m_root.path() / "bad.gdi";
        std::ofstream(path) << "printer " << kPostScriptPrinter << "\nenable settings=" << c.settings << "\n";
        EXPECT_EQ(replay(path.string()), 1);
        EXPECT_NE(m_err.str().find(c.reason), std::string::npos) << m_err.str();
    }
}

TEST_F(GdisimEscapeTest, EveryShortBufferAnswersZeroWithInvalidParameter)
{
    ASSERT_EQ(replay(KV_RENDER_TEST_DATA "/escapes-short.gdi"), 0) << m_err.str() << m_out.str();
    // Nothing was written into the short outputs.
    for (const char* line : {"escape 4099 -> 0 out=CCCCCC\n", "escape 20557 -> 0 out=CC\n"})
        EXPECT_NE(m_out.str().find(line), std::string::npos) << line << m_out.str();
    EXPECT_EQ(occurrences(m_out.str(), "escape 20553 -> 0 out=" + std::string(150, 'C') + "\n"), 1u) << m_out.str();
}

// The colour override record of the driver's user interface: with an
// 11-byte record or another guard nothing changes; a valid one turns fills
// and text into the colour's pattern until it is switched off again, through
// either entry. Not announced by the support query, it works all the same.
TEST_F(GdisimEscapeTest, TheColourOverridePatternsFillsAndTextWhileItIsOn)
{
    const std::string on = privateRecord(PrivateEscape::kColourOverrideGuard, 1, 0x0000FF);
    const std::string off = privateRecord(PrivateEscape::kColourOverrideGuard, 0, 0);
    const std::string lines = "escape 8 FAA60A63 => 0\n"
                              "rect 100 100 200 200 colour=0\n"
                              "escape 0x630AA6FA " +
        on.substr(0, 22) + " => 0\n" + "escape 0x630AA6FA " +
        privateRecord(PrivateEscape::kColourOverrideGuard + 1, 1, 0x0000FF) +
        " => 0\n"
        "rect 300 100 400 200 colour=0\n"
        "escape 0x630AA6FA " +
        on +
        " => 0\n"
        "rect 500 100 600 200 colour=0\n"
        "text 100 600 \"Hi\" size=50\n"
        "drawescape 0x630AA6FA " +
        off +
        " => 0\n"
        "rect 700 100 800 200 colour=0\n";
    ASSERT_EQ(replay(job(lines)), 0) << m_err.str() << m_out.str();
    const std::string text = listing();
    const auto brushBefore = [&](const std::string& drawing) {
        const size_t at = text.find(drawing);
        const size_t brush = text.rfind("\nSetBrushSource ", at);
        if (at == std::string::npos || brush == std::string::npos) return std::string("(none)");
        return text.substr(brush + 1, text.find('\n', brush + 1) - brush - 1);
    };
    EXPECT_EQ(
        brushBefore("RectanglePath BoundingBox=sint16_box(300,100,400,200)"), "SetBrushSource GrayLevel=ubyte(0)");
    EXPECT_EQ(brushBefore("RectanglePath BoundingBox=sint16_box(500,100,600,200)"),
        "SetBrushSource PatternSelectID=sint16(1)");
    EXPECT_EQ(brushBefore("\nText "), "SetBrushSource PatternSelectID=sint16(1)");
    EXPECT_EQ(
        brushBefore("RectanglePath BoundingBox=sint16_box(700,100,800,200)"), "SetBrushSource GrayLevel=ubyte(0)");
    EXPECT_EQ(occurrences(text, "\nBeginRastPattern "), 2u) << text;
}

// The manual-duplex first half sends its marker only when the document asks
// for both sides on a printer without its duplex unit that lets the backs be
// printed by hand: with duplex off, or on the shipped printer with its unit,
// the job is the same as without it.
TEST_F(GdisimEscapeTest, TheManualDuplexHalfSendsNothingWithDuplexOff)
{
    const std::string record = privateRecord(PrivateEscape::kManualDuplexTag, 1, 0);
    const std::string page = "rect 100 100 300 300\n";
    ASSERT_EQ(replay(job(page + "escape 8 EEB83E30 => 0\n")), 0) << m_err.str() << m_out.str();
    const std::string without = m_bytes;
    ASSERT_EQ(replay(job(page + "escape 0x303EB8EE " + record + " => 0\n")), 0) << m_err.str() << m_out.str();
    EXPECT_EQ(m_bytes, without);
    const std::string duplex = "enable dmPaperSize=1 settings=Duplex:1";
    ASSERT_EQ(replay(job(page + "escape 0x303EB8EE " + record + " => 0\n", kPclXlPrinter, duplex)), 0)
        << m_err.str() << m_out.str();

    // The shipped printer without its duplex unit: its options let the backs
    // be printed by hand.
    std::ifstream in(KV_RENDER_MODELS_SOURCE "/quillmark-q30-q80.kvmodel");
    std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string unit : {"DuplexUnitInstalled = value 1", "DuplexUnit = value 1"}) {
        ASSERT_NE(model.find(unit), std::string::npos) << unit;
        model.replace(model.find(unit), unit.size(), unit.substr(0, unit.size() - 1) + "0");
    }
    const auto source = m_root.path() / "without-unit.kvmodel";
    const auto data = m_root.path() / "without-unit.kvm";
    std::ofstream(source) << model;
    std::ostringstream out, err;
    ASSERT_EQ(runKvmodel({source.string(), data.string()}, out, err), 0) << err.str();
    const std::string withoutUnit = "\"Without Unit\" model=" + data.string();
    // A word 1 other than 1 is not acted on, whatever the settings.
    ASSERT_EQ(replay(job(page + "escape 0x303EB8EE " + privateRecord(PrivateEscape::kManualDuplexTag, 2, 0) +
                      " => 0\nescape 0x303EB8EE " + record.substr(0, 22) + " => 0\n",
                  withoutUnit, duplex)),
        0)
        << m_err.str() << m_out.str();
    ASSERT_EQ(replay(job(page + "escape 0x303EB8EE " + record + " => 1\n", withoutUnit, duplex)), 0)
        << m_err.str() << m_out.str();
}

// Escape 19025 puts its PCL XL bytes (SetClipToPage) between the drawings
// it was sent between, through either entry, and the job stays valid.
TEST_F(GdisimEscapeTest, APclXlFragmentLandsWhereItWasSent)
{
    ASSERT_EQ(replay(job("rect 100 100 200 200\nescape 19025 69 => 1\nrect 300 100 400 200\n"
                         "drawescape 19025 69 => 1\nrect 500 100 600 200\n")),
        0)
        << m_err.str() << m_out.str();
    const std::string text = listing();
    const size_t first = text.find("sint16_box(100,100,200,200)");
    const size_t second = text.find("sint16_box(300,100,400,200)");
    const size_t third = text.find("sint16_box(500,100,600,200)");
    ASSERT_NE(third, std::string::npos) << text;
    EXPECT_NE(text.substr(first, second - first).find("\nSetClipToPage\n"), std::string::npos) << text;
    EXPECT_NE(text.substr(second, third - second).find("\nSetClipToPage\n"), std::string::npos) << text;
    EXPECT_EQ(occurrences(text, "\nSetClipToPage\n"), 1u + 2u) << text;  // the page start's and the two
}

// DOWNLOADHEADER with a 1-byte output sends the header (number 19 writes the
// main procset once more) and leaves the output alone.
TEST_F(GdisimEscapeTest, DownloadHeaderWithAOneByteOutputStillSendsTheHeader)
{
    const std::string procset = "%%BeginResource: procset KV_Standard_Proc";
    ASSERT_EQ(replay(job("rect 100 100 300 300\n", kPostScriptPrinter)), 0) << m_err.str();
    EXPECT_EQ(occurrences(m_bytes, procset), 1u);
    ASSERT_EQ(replay(job("rect 100 100 300 300\nescape 4111 1300 out=1 => 1\n", kPostScriptPrinter)), 0)
        << m_err.str() << m_out.str();
    EXPECT_NE(m_out.str().find("escape 4111 -> 1 out=CC\n"), std::string::npos) << m_out.str();
    EXPECT_EQ(occurrences(m_bytes, procset), 2u);
    EXPECT_TRUE(RendersCleanly(jobBytes()));
}

// A form job: Logo defined, ended, a second Logo (stored under a generated
// name), both placed, Logo deleted.
TEST_F(GdisimEscapeTest, FormsAreStoredPlacedAndDeletedByteForByte)
{
    const std::string lines = "escape 20557 out=2 => 1\n"
                              "escape 20552 " +
        formRecord("Logo") +
        " => 1\n"
        "rect 0 0 1000 500 colour=0\n"
        "escape 20553 " +
        formRecord("Logo") +
        " out=76 => 1\n"
        "escape 20552 " +
        formRecord("Logo") +
        " => 1\n"
        "escape 20553 " +
        formRecord("Logo") +
        " out=76 => 1\n"
        "escape 20554 " +
        formRecord("Logo", {1, 0, 0, 1, 100, 200}) +
        " => 1\n"
        "escape 20554 " +
        formRecord("KVVDPFORM1", {-2.5f, 0, 0, .25f, 612.0625f, 0}) +
        " => 1\n"
        "escape 20556 " +
        formRecord("Logo") +
        " => 1\n"
        "escape 20554 " +
        formRecord("Logo") + " => 0\n";
    ASSERT_EQ(replay(job(lines, kPostScriptPrinter)), 0) << m_err.str() << m_out.str();
    const std::string out = m_out.str();
    // The support mask (table 750's bits 1 to 3) and the stored names.
    EXPECT_NE(out.find("escape 20557 -> 1 out=0700\n"), std::string::npos) << out;
    const auto answered = [](const std::string& name) {
        std::string record = "4C00CCCC" + hexOf(std::vector<uint8_t>(name.begin(), name.end()));
        record += std::string(2 * (32 - name.size()), '0') + "0006" + std::string(2 * 38, 'C');
        return "escape 20553 -> 1 out=" + record + "\n";
    };
    EXPECT_NE(out.find(answered("Logo")), std::string::npos) << out;
    EXPECT_NE(out.find(answered("KVVDPFORM1")), std::string::npos) << out;

    const std::string& ps = m_bytes;
    EXPECT_EQ(occurrences(ps, "            /STORE % <pathname> store -\n"), 2u);
    EXPECT_NE(ps.find("            /Logo\n<<\n"), std::string::npos);
    EXPECT_NE(ps.find("            /KVVDPFORM1\n<<\n"), std::string::npos);
    EXPECT_NE(ps.find("(%disk0%KV_VDP1.0/KVVDPFORM1.ps) STORE\n"), std::string::npos);
    EXPECT_EQ(occurrences(ps, "%%VDP_ENDFORM\n"), 2u);
    EXPECT_NE(ps.find("gsave\n[  1   0   0   1   100   200   ] concat\n/Logo nfexec\ngrestore\n"), std::string::npos);
    EXPECT_NE(ps.find("gsave\n[ -2.5000   0   0   .2500   612.0625   0   ] concat\n/KVVDPFORM1 nfexec\ngrestore\n"),
        std::string::npos);
    EXPECT_EQ(occurrences(ps, "(%disk0%KV_VDP1.0/Logo.ps) deletefile\n"), 1u);
    // Nothing inside a stored form resets the matrix: each placing's own
    // matrix decides where the form lands.
    for (size_t at = ps.find(") STORE\n"); at != std::string::npos; at = ps.find(") STORE\n", at + 1)) {
        const size_t end = ps.find("%%VDP_ENDFORM\n", at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(ps.substr(at, end - at).find("\nAF\r\n"), std::string::npos) << ps.substr(at, end - at);
    }
}

TEST_F(GdisimEscapeTest, FormsThatGoWrongAreRefusedOrRenamed)
{
    const std::string lines =
        // Names that would leave the string or the folder get generated ones.
        "escape 20552 " + formRecord("a)b") + " => 1\nescape 20553 " + formRecord("a)b") + " out=76 => 1\n" +
        "escape 20552 " + formRecord("/../x") + " => 1\n" +
        // A place while a form is open is refused.
        "escape 20554 " + formRecord("KVVDPFORM1") + " => 0\n" +
        // An end with another name than the begin's drops the form.
        "escape 20553 " + formRecord("KVVDPFORM2") + " out=76 => 0\n" + "escape 20554 " + formRecord("KVVDPFORM2") +
        " => 0\n" + "escape 20556 " + formRecord("KVVDPFORM2") + " => 0\n" +
        // The first form is still there.
        "escape 20554 " + formRecord("KVVDPFORM1") + " => 1\n";
    ASSERT_EQ(replay(job(lines, kPostScriptPrinter)), 0) << m_err.str() << m_out.str();
    EXPECT_EQ(m_bytes.find("a)b"), std::string::npos);
    EXPECT_EQ(m_bytes.find("/../x"), std::string::npos);
    EXPECT_NE(m_bytes.find("(%disk0%KV_VDP1.0/KVVDPFORM2.ps) STORE\n"), std::string::npos);

    // Forms belong to PostScript jobs.
    ASSERT_EQ(
        replay(job("escape 20557 out=2 => 0 error=87\nescape 20552 " + formRecord("Logo") + " => 0 error=87\n")), 0)
        << m_err.str() << m_out.str();
}

// A printer whose forms table sets bit 0 keeps no forms.
TEST_F(GdisimEscapeTest, TheSupportQueryAnswersZeroWhenTheTableRefusesForms)
{
    std::ifstream in(KV_RENDER_MODELS_SOURCE "/quillmark-q80-ps.kvmodel");
    std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string bits = "FormCapabilities = bits 1 2 3";
    ASSERT_NE(model.find(bits), std::string::npos);
    model.replace(model.find(bits), bits.size(), "FormCapabilities = bits 0 1 2 3");
    const auto source = m_root.path() / "refusing.kvmodel";
    const auto data = m_root.path() / "refusing.kvm";
    std::ofstream(source) << model;
    std::ostringstream out, err;
    ASSERT_EQ(runKvmodel({source.string(), data.string()}, out, err), 0) << err.str();
    ASSERT_EQ(replay(job("escape 20557 out=2 => 0 error=87\nescape 20552 " + formRecord("Logo") + " => 0 error=87\n",
                  "\"Refusing PS\" model=" + data.string())),
        0)
        << m_err.str() << m_out.str();
    EXPECT_NE(m_out.str().find("escape 20557 -> 0 out=CCCC\n"), std::string::npos) << m_out.str();
}

// Ghostscript runs the form job with a prologue that maps the printer's
// disk onto a temporary folder and reports each placing and what each
// delete finds: the form's file is written, the form placed twice and shown
// on the page at both places, and the delete removes the file.
TEST_F(GdisimEscapeTest, GhostscriptStoresPlacesAndDeletesTheForm)
{
    // The form is a black bar of 1000 x 500 dots, placed where it was drawn
    // and again 1200 dots right and 1500 dots down.
    const std::string lines = "escape 20552 " + formRecord("Logo") + " => 1\n" + "rect 0 0 1000 500 colour=0\n" +
        "escape 20553 " + formRecord("Logo") + " out=76 => 1\n" + "escape 20554 " + formRecord("Logo") + " => 1\n" +
        "escape 20554 " + formRecord("Logo", {1, 0, 0, 1, 1200, 1500}) + " => 1\n" + "escape 20556 " +
        formRecord("Logo") + " => 1\n";
    ASSERT_EQ(replay(job(lines, kPostScriptPrinter)), 0) << m_err.str() << m_out.str();

    const ScratchDirectory directory;
    const std::filesystem::path disk = directory.path() / "disk";
    std::filesystem::create_directories(disk / "KV_VDP1.0");
    std::string postscript;
    psdsc::Framing framing;
    psdsc::Problem problem;
    ASSERT_TRUE(psdsc::extract(std::string_view(m_bytes), postscript, framing, problem)) << problem.message;
    // Every file operator the forms use sees "%disk0%" as the folder.
    const std::string prologue = "/KVdisk (" + disk.string() +
        "/) def\n"
        "/KVmap { dup (%disk0%) anchorsearch { pop exch pop KVdisk length 1 index length add string"
        " dup 0 KVdisk putinterval dup KVdisk length 4 -1 roll putinterval } { pop } ifelse } bind def\n"
        "/file { exch KVmap exch //file } bind def\n"
        "/run { KVmap //run } bind def\n"
        "/deletefile { KVmap dup status { pop pop exch pop (KV-STORED ) print = } if //deletefile } bind def\n"
        "/KV_execform { (KV-PLACED) = execform } bind def\n";
    std::ofstream(directory.path() / "prologue.ps") << prologue;
    std::ofstream(directory.path() / "job.ps", std::ios::binary) << postscript;
    const std::string command = "cd '" + directory.path().string() + "' && timeout " +
        std::to_string(kGhostscriptSeconds) + " gs -q -dNOPAUSE -dBATCH --permit-file-all='" + disk.string() +
        "/' -sDEVICE=ppmraw -r36 -sOutputFile=page-%03d.ppm prologue.ps job.ps 2>&1";
    int status = 0;
    const std::string output = runProgram(command, &status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    EXPECT_EQ(occurrences(output, "KV-PLACED\n"), 2u) << output;
    // The stored file held the form's drawing, and is gone.
    const size_t stored = output.find("KV-STORED ");
    ASSERT_NE(stored, std::string::npos) << output;
    EXPECT_GT(std::strtol(output.c_str() + stored + 10, nullptr, 10), 0) << output;
    EXPECT_TRUE(std::filesystem::is_empty(disk / "KV_VDP1.0"));

    const std::optional<PageRaster> page = readPpm(directory.path() / "page-001.ppm");
    ASSERT_TRUE(page);
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "page-002.ppm"));
    // The bar where it was drawn (the printable area starts 100 dots in)
    // and where the second placing moved it, white between and beside them.
    for (const auto& [x, y, grey] : std::vector<std::tuple<int, int, int>> {{600, 350, 0}, {150, 150, 0},
             {1000, 550, 0}, {600, 800, 255}, {1400, 350, 255}, {1800, 1850, 0}, {1350, 1650, 0}, {2200, 2050, 0},
             {1800, 1300, 255}, {1800, 2400, 255}, {600, 1850, 255}, {2600, 1850, 255}})
        EXPECT_EQ(page->grayAtDots(x, y, 36) < 128 ? 0 : 255, grey) << x << "," << y;
}

}  // namespace
}  // namespace kv::test
