#include "tests/platform/gdi/GdiTestSupport.h"

#include "tools/gdisim/GdisimCommand.h"
#include "tests/support/FileBytes.h"

#include <cairo.h>

#include <fstream>

namespace kv::test {
namespace {

class GdisimTest : public GdiTest {
protected:
    int run(std::vector<std::string> args)
    {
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
    ASSERT_FALSE(expected.empty());
    auto job = fileBytes(output);
    ASSERT_EQ(job.size(), expected.size());
    EXPECT_TRUE(job == expected);

    // Three bands of 16 rows per 64 x 48 page; each band image is those rows of the page.
    auto captured = kv::gdi::EngineControl::capturedBands();
    ASSERT_EQ(captured.size(), 6u);
    const size_t header = std::string("P6\n64 48\n255\n").size(), pageBytes = header + 64 * 48 * 3;
    for (size_t i = 0; i < captured.size(); ++i) {
        SCOPED_TRACE(captured[i]);
        cairo_surface_t* png = cairo_image_surface_create_from_png(captured[i].c_str());
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(png), 64);
        ASSERT_EQ(cairo_image_surface_get_height(png), 16);
        const unsigned char* data = cairo_image_surface_get_data(png);
        int stride = cairo_image_surface_get_stride(png);
        size_t page = i / 3, firstRow = (i % 3) * 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) {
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
    EXPECT_NE(out.find("printer data BandRows type=4 bytes=10000000"), std::string::npos);
}

TEST_F(GdisimTest, ReportsTheFailingLineAndBadUsage)
{
    auto script = m_root.path() / "bad.gdi";
    std::ofstream(script) << "printer \"GDI Test Printer\"\nenable\nstartpage\n";
    EXPECT_EQ(run({"--driver", "kvgditestdriver", script.string()}), 1);
    EXPECT_NE(m_err.str().find("bad.gdi:3: startpage: not in a document"), std::string::npos) << m_err.str();
    EXPECT_EQ(run({script.string()}), 2);
    EXPECT_EQ(run({"--driver", "no-such-driver", script.string()}), 2);
}

}  // namespace
}  // namespace kv::test
