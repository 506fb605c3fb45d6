/*
 * Runs the gdisim command inside the test process and checks its exit status, its two text streams
 * and the files and bands it leaves. One test replays a two-page script and compares the job with
 * stored bytes and with the captured band images. The others feed it failing lines, drawing at the
 * coordinate limits and paths that are not readable scripts, while the gradient function is tested
 * alone, without the fixture. Status 1 stands for a script line that failed; status 2 for bad
 * usage, a driver that does not load or a script that cannot be read.
 */
#include "tests/platform/gdi/GdiTestSupport.h"

#include "tools/gdisim/GdisimCommand.h"
#include "tools/gdisim/GradientSource.h"
#include "tests/support/FileBytes.h"

#include <cairo.h>

#include <fstream>

namespace kv::test {
namespace {

class GdisimTest : public GdiTest {
protected:
    int run(std::vector<std::string> args)
    {
        // Emptied first so that checks after a run see that run's text only, which the loops over
        // cases depend on.
        m_out.str("");
        m_err.str("");
        return kv::gdi::runGdisim(args, m_out, m_err);
    }
    std::ostringstream m_out, m_err;
};

TEST_F(GdisimTest, ReplaysATwoPageJobIntoTheExpectedBytesAndBands)
{
    auto output = m_root.path() / "job.ppm";
    auto bands = m_root.path() / "bands";
    ASSERT_EQ(run({"--driver", "kvgditestdriver", "--output", output.string(), "--bands", bands.string(), "--trace",
                  "--devinfo", "--printer-data", KV_GDI_TEST_DATA "/twopage.gdi"}),
        0)
        << m_err.str();
    auto expected = fileBytes(KV_GDI_TEST_DATA "/twopage.ppm");
    // Without this, a missing data file could match an equally empty job.
    ASSERT_FALSE(expected.empty());
    auto job = fileBytes(output);
    // Must stop the test on a mismatch, because the band loop below indexes the job by computed
    // offsets.
    ASSERT_EQ(job.size(), expected.size());
    EXPECT_TRUE(job == expected);

    // Three bands of 16 rows per 64 x 48 page; each band image is those rows of the page.
    auto captured = kv::gdi::EngineControl::capturedBands();
    ASSERT_EQ(captured.size(), 6u);
    // The header is 13 bytes, so a page is 13 + 9216 = 9229 bytes and the second page's pixels
    // start at 9229 + 13 = 9242.
    const size_t header = std::string("P6\n64 48\n255\n").size(), pageBytes = header + 64 * 48 * 3;
    for (size_t i = 0; i < captured.size(); ++i) {
        SCOPED_TRACE(captured[i]);
        cairo_surface_t* png = cairo_image_surface_create_from_png(captured[i].c_str());
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(png), 64);
        ASSERT_EQ(cairo_image_surface_get_height(png), 16);
        const unsigned char* data = cairo_image_surface_get_data(png);
        int stride = cairo_image_surface_get_stride(png);
        // Bands come in page order, top to bottom: i = 4 is page 1, rows 16 to 31.
        size_t page = i / 3, firstRow = (i % 3) * 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) {
                // Cairo keeps a pixel as one 32-bit word with red above green above blue, so the
                // top byte is masked off and the job's three separate bytes are packed the same
                // way. Rows are stepped by stride, which may exceed the width.
                uint32_t pixel = reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
                auto* rgb = reinterpret_cast<const uint8_t*>(
                    &job[page * pageBytes + header + ((firstRow + size_t(y)) * 64 + size_t(x)) * 3]);
                ASSERT_EQ(pixel, uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]) << x << "," << y;
            }
        cairo_surface_destroy(png);
    }

    std::string out = m_out.str();
    EXPECT_NE(out.find("trace: DrvStartBanding"), std::string::npos);
    EXPECT_NE(out.find("GDIINFO ulVersion=0x500"), std::string::npos);
    // The bytes are the DWORD 16 in little-endian order, the band height that the six captures
    // above rest on.
    EXPECT_NE(out.find("printer data BandRows type=4 bytes=10000000"), std::string::npos);
}

TEST_F(GdisimTest, ReportsTheFailingLineAndBadUsage)
{
    auto script = m_root.path() / "bad.gdi";
    // The script has no startdoc, so its third line is the one that fails. The temporary stream
    // closes at the end of the statement, before the run reads the file.
    std::ofstream(script) << "printer \"GDI Test Printer\"\nenable\nstartpage\n";
    EXPECT_EQ(run({"--driver", "kvgditestdriver", script.string()}), 1);
    EXPECT_NE(m_err.str().find("bad.gdi:3: startpage: not in a document"), std::string::npos) << m_err.str();
    EXPECT_EQ(run({script.string()}), 2);
    EXPECT_EQ(run({"--driver", "no-such-driver", script.string()}), 2);
}

// Script lines a person or a script may write: each hostile one fails on
// one line "file:line: error" with exit 1, images and font files are
// bounded, and drawing at the ends of the coordinate range runs through.
TEST_F(GdisimTest, HostileScriptLinesFailOnOneLineAndExtremeDrawingRunsThrough)
{
    const auto script = m_root.path() / "hostile.gdi";
    // Exactly five lines, which makes the tested line the sixth, as lineSix expects.
    const std::string prelude =
        "printer \"GDI Test Printer\"\nsetdata BandRows 16\nenable width=64 height=48 bpp=24\nstartdoc\nstartpage\n";
    const std::string lineSix = script.string() + ":6: ";
    // The second oversized image is 2147483647 - (-2147483648) = 4294967295 pixels wide, which
    // would be -1 in 32 bits and slip under a limit of 2^24. The rect value does not fit a LONG,
    // so it counts as a missing coordinate.
    const struct {
        std::string line;
        int status;
        std::string err;
    } cases[] = {
        {"escape 4 zz", 1, lineSix + "escape data must be pairs of hex digits"},
        {"escape 4 abc", 1, lineSix + "escape data must be pairs of hex digits"},
        {"text 0 10 \"x\" font=/usr", 1, lineSix + "text: cannot open the font /usr: it is a directory"},
        {"text 0 10 \"x\" font=/dev/zero", 1,
            lineSix + "text: cannot open the font /dev/zero: it is not a regular file"},
        {"text 0 10 \"x\" size=5000", 1,
            lineSix + "text: cannot open the font DejaVuSans.ttf: the size 5000 is out of range 1 to 4096"},
        {"image 0 0 100000 100000", 1, lineSix + "image is larger than 16777216 pixels"},
        {"image -2147483648 0 2147483647 1", 1, lineSix + "image is larger than 16777216 pixels"},
        {"rect 0 0 99999999999 10", 1, lineSix + "rect needs L T R B"},
        // The ends of the LONG range.
        {"stretch -2147483648 -2147483648 2147483647 2147483647", 0, ""},
        {"stretch 2147483647 2147483647 -2147483648 -2147483648 halftone", 0, ""},
        {"rect -2147483648 -2147483648 2147483647 2147483647 colour=0xFF", 0, ""},
        {"image -2147483648 -2147483648 -2147483640 -2147483640", 0, ""},
        {"stroke width=2100000000 0,0 10,10", 0, ""},
        {"stroke width=2100000000 -2147483648,0 2147483647,40", 0, ""},
        {"fill -2147483648,-2147483648 2147483647,0 0,2147483647", 0, ""},
        {"text 2147483000 20 \"far to the right\" opaque=0xFF", 0, ""},
        {"text -2147483648 -2147483648 \"far up\" opaque=0xFF", 0, ""},
    };
    // Drawn at once, and journaled and replayed band by band.
    for (const bool banded : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.line + (banded ? " in bands" : ""));
            std::string lines = prelude;
            // Those 19 characters become a script comment instead of being removed, which keeps
            // the tested line at number six.
            if (!banded) lines.replace(lines.find("setdata BandRows 16"), 19, "# at once");
            std::ofstream(script) << lines << c.line << "\nsendpage\nenddoc\ndisable\n";
            EXPECT_EQ(run({"--driver", "kvgditestdriver", script.string()}), c.status);
            // The whole text is compared, so a second line of error output fails, as does any
            // output from a case that should succeed.
            EXPECT_EQ(m_err.str(), c.err.empty() ? "" : c.err + "\n");
        }
}

// What is not a script is refused without reading it, and the name of a
// script is told on one line.
TEST_F(GdisimTest, ScriptsThatCannotBeReadAreRefusedOnOneLine)
{
    // In the last case the name holds a real newline, while the message must show a backslash and
    // an n.
    const struct {
        std::string script;
        std::string err;
    } cases[] = {
        {m_root.path().string(), "gdisim: cannot read " + m_root.path().string() + ": it is a directory"},
        {"/dev/zero", "gdisim: cannot read /dev/zero: it is not a regular file"},
        {(m_root.path() / "two\nlines.gdi").string(),
            "gdisim: cannot read " + m_root.path().string() + "/two\\nlines.gdi: no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(run({"--driver", "kvgditestdriver", c.script}), 2);
        EXPECT_EQ(m_err.str(), c.err + "\n");
    }
}

// The widest image a line takes is 2^24 pixels: its right column is full
// red, not what a 32-bit product wrapped to.
TEST(GdisimGradientTest, EveryColumnOfTheWidestImageHasItsLevel)
{
    const int64_t widest = int64_t(1) << 24;
    // The levels are x * 255 / (width - 1), rounded down: the middle column gives 127.5 and so
    // 127, and column 65793 * 128 gives exactly 128. Dividing by the width would make that last
    // one 127. A width of 1 has no span to divide by and gives 0.
    const struct {
        int64_t x, width;
        uint32_t red;
    } cases[] = {
        {0, widest, 0},
        {widest - 1, widest, 255},
        {widest / 2, widest, 127},
        {(widest - 1) / 255 * 128, widest, 128},
        {0, 1, 0},
        {7, 8, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(kv::gdi::gradientPixel(c.x, 0, c.width, 1), c.red << 16 | 0x80);
    }
    // The same along the other axis: the bottom row has full green, and a width of 1 leaves red at
    // 0.
    EXPECT_EQ(kv::gdi::gradientPixel(0, widest - 1, 1, widest), 0xFF80u);
}

}  // namespace
}  // namespace kv::test
