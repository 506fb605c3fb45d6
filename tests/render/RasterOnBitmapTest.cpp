// Block transfers onto bitmap surfaces the graphics engine manages: the
// device hands them back to the engine, converting a source or mask that
// has another format or extent than the target first.
#include "tests/render/RenderTestSupport.h"

#include "render/GErrorDeviceNT.h"

#include <string>
#include <vector>

namespace kv::test {
namespace {

using kv::gdi::EngineControl;

// A bitmap the engine made, locked for the test and deleted with it.
class EngineBitmap {
public:
    // A zero stride and null bits leave the row size and the pixel memory to the engine, and
    // top-down order puts row 0 first. If the bitmap or the lock fails, get() returns null, so the
    // tests assert on get() before they use a bitmap.
    EngineBitmap(LONG width, LONG height, ULONG format)
    {
        m_handle = EngCreateBitmap({width, height}, 0, format, BMF_TOPDOWN, nullptr);
        m_surface = m_handle != nullptr ? EngLockSurface(reinterpret_cast<HSURF>(m_handle)) : nullptr;
    }
    // A copy would unlock and delete the same surface a second time, so the handle has one owner.
    EngineBitmap(const EngineBitmap&) = delete;
    EngineBitmap& operator=(const EngineBitmap&) = delete;
    // The pointer from the lock is released before the surface behind it is deleted. Each step is
    // skipped if its half of the construction failed.
    ~EngineBitmap()
    {
        if (m_surface != nullptr) EngUnlockSurface(m_surface);
        if (m_handle != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(m_handle));
    }
    SURFOBJ* get() const { return m_surface; }
    // Every pixel from the value of its position.
    template <class F>
    void fill(F valueAt)
    {
        // Needs a locked surface. The value goes to setPixel as it is, so it must suit the format:
        // 0 or 1 for a 1-bit bitmap, a colour such as 0x606060 for a 24-bit one.
        for (LONG y = 0; y < m_surface->sizlBitmap.cy; ++y)
            for (LONG x = 0; x < m_surface->sizlBitmap.cx; ++x)
                kv::gdi::setPixel(m_surface, x, y, valueAt(x, y));
    }

private:
    HBITMAP m_handle = nullptr;
    SURFOBJ* m_surface = nullptr;
};

class RasterOnBitmapTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // Made after the base set-up, because newDevice uses the printer handle opened there.
        m_device = newDevice();
    }
    void TearDown() override
    {
        // The device goes first: the base class then disables the driver and closes the printer
        // handle the device was made with.
        m_device.reset();
        RenderTest::TearDown();
    }
    std::unique_ptr<GPrinterDeviceNT> m_device;
};

// Which transfers convert their source (or mask) and how: the engine's calls
// in order. The target rectangle is 8 x 4 at (4, 2); the 16 x 8 source is
// read from (2, 1), the mask from (1, 0).
TEST_F(RasterOnBitmapTest, ConvertsWhatDoesNotSuitTheTarget)
{
    // `extent` is the size read from the source and, if there is one, from the mask. `copy` picks
    // copyBitsOnBitmap over bitBltOnBitmap, and `calls` is the complete log expected, in order.
    struct Case {
        const char* name;
        bool copy;
        ULONG sourceFormat;
        ULONG targetFormat;
        SIZEL extent;
        bool masked;
        std::vector<std::string> calls;
    };
    // In a ROP4 the low byte applies where the mask is 1 and the high byte where it is 0. So
    // 0xCCCC copies the source everywhere, while 0xAACC copies it under set mask bits and keeps
    // the target elsewhere.
    const std::string blt = "EngBitBlt rop4=0xCCCC trg=(4,2)-(12,6) src=";
    const std::string masked = "EngBitBlt rop4=0xAACC trg=(4,2)-(12,6) src=";
    const std::string copy = "EngCopyBits rop4=0xCCCC trg=(4,2)-(12,6) src=";
    // A conversion draws into a temporary bitmap of the target rectangle's size, 12 - 4 = 8 by 6 -
    // 2 = 4, so its destination and clip start at (0,0) and not at (4,2).
    const std::string into = " dest=(0,0)-(8,4) ";
    const std::string wholeClip = " clip=rect(0,0)-(8,4)";
    // A stretch comes first when the formats differ or the extent is not 8 x 4. Its source
    // rectangle is the start point plus the extent: (2,1) and 16 x 8 give (2,1)-(18,9). Mode 1
    // (BLACKONWHITE) goes with 1-bit input and mode 4 (HALFTONE) with deeper input. The final call
    // then logs "plain" instead of "xlate", since the converted bitmap already has the target's
    // format. With a mask to convert, the mask is stretched before the source.
    const Case cases[] = {
        {"same format and extent", false, BMF_24BPP, BMF_24BPP, {8, 4}, false, {blt + "xlate clip=none"}},
        {"24 bits onto 1 bit", false, BMF_24BPP, BMF_1BPP, {8, 4}, false,
            {"EngStretchBlt mode=4" + into + "src=(2,1)-(10,5)" + wholeClip, blt + "plain clip=none"}},
        {"1 bit onto 24 bits", false, BMF_1BPP, BMF_24BPP, {8, 4}, false,
            {"EngStretchBlt mode=1" + into + "src=(2,1)-(10,5)" + wholeClip, blt + "plain clip=none"}},
        {"8 bits onto 4 bits", false, BMF_8BPP, BMF_4BPP, {8, 4}, false,
            {"EngStretchBlt mode=4" + into + "src=(2,1)-(10,5)" + wholeClip, blt + "plain clip=none"}},
        {"same format, twice the extent", false, BMF_24BPP, BMF_24BPP, {16, 8}, false,
            {"EngStretchBlt mode=4" + into + "src=(2,1)-(18,9)" + wholeClip, blt + "plain clip=none"}},
        {"1 bit, half the extent", false, BMF_1BPP, BMF_1BPP, {4, 2}, false,
            {"EngStretchBlt mode=1" + into + "src=(2,1)-(6,3)" + wholeClip, blt + "plain clip=none"}},
        {"a mask of the extent stays", false, BMF_24BPP, BMF_24BPP, {8, 4}, true, {masked + "xlate clip=none"}},
        // A mask stays 1-bit whatever the target's format.
        {"a mask of another extent", false, BMF_24BPP, BMF_24BPP, {4, 4}, true,
            {"EngStretchBlt mode=1" + into + "src=(1,0)-(5,4)" + wholeClip,
                "EngStretchBlt mode=4" + into + "src=(2,1)-(6,5)" + wholeClip, masked + "plain clip=none"}},
        {"copy, same format and extent", true, BMF_8BPP, BMF_8BPP, {8, 4}, false, {copy + "xlate clip=none"}},
        {"copy, 8 bits onto 24 bits", true, BMF_8BPP, BMF_24BPP, {8, 4}, false,
            {"EngStretchBlt mode=4" + into + "src=(2,1)-(10,5)" + wholeClip, copy + "plain clip=none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineBitmap target(32, 16, c.targetFormat);
        EngineBitmap source(16, 8, c.sourceFormat);
        EngineBitmap mask(16, 8, BMF_1BPP);
        ASSERT_NE(target.get(), nullptr);
        ASSERT_NE(source.get(), nullptr);
        ASSERT_NE(mask.get(), nullptr);
        mask.fill([](LONG x, LONG) { return ULONG(x & 1); });
        const auto translation = kv::gdi::makeXlate({}, {});
        // Counted after the test's own three bitmaps exist, so a different count later can only
        // come from the transfer.
        const size_t surfaces = EngineControl::liveSurfaces();
        const int64_t clips = EngineControl::liveClips();
        // Empties the call log, so that the comparison below sees this transfer alone.
        EngineControl::reset();

        RECTL targetRect {4, 2, 12, 6};
        POINTL sourcePoint {2, 1};
        POINTL maskPoint {1, 0};
        // No clip is passed to either call, hence "clip=none" in the final transfers. The
        // translation is passed in every case, so whether it reaches the last call is the device's
        // choice.
        const BOOL done = c.copy ? m_device->copyBitsOnBitmap(target.get(), source.get(), nullptr, translation.get(),
                                       &targetRect, &sourcePoint, c.extent.cx, c.extent.cy)
                                 : m_device->bitBltOnBitmap(target.get(), source.get(), c.masked ? mask.get() : nullptr,
                                       nullptr, translation.get(), &targetRect, &sourcePoint, c.extent.cx, c.extent.cy,
                                       &maskPoint, nullptr, nullptr, c.masked ? 0xAACC : 0xCCCC);
        EXPECT_TRUE(done);
        // The whole list is compared, so a needless conversion fails the case just as a missing
        // one does.
        EXPECT_EQ(EngineControl::drawingCalls(), c.calls);
        // The caller's arguments are as they were.
        EXPECT_EQ(targetRect.left, 4);
        EXPECT_EQ(sourcePoint.x, 2);
        EXPECT_EQ(maskPoint.x, 1);
        // The temporary bitmaps and clips are gone.
        EXPECT_EQ(EngineControl::liveSurfaces(), surfaces);
        EXPECT_EQ(EngineControl::liveClips(), clips);
    }
}

// The converted pixels are the ones the engine draws when it makes the
// transfer itself: a dark grey 24-bit source halftoned onto a 1-bit target
// at an offset that is no multiple of the dither's size, and a 1-bit
// checkerboard shrunk onto a 24-bit target.
TEST_F(RasterOnBitmapTest, ConvertedSourcesDrawAsTheEngineDrawsThem)
{
    // The pixel source is a plain function pointer, so the lambdas in the table cannot capture
    // anything.
    struct Case {
        const char* name;
        ULONG sourceFormat;
        ULONG targetFormat;
        ULONG (*sourcePixel)(LONG, LONG);
    };
    // Grey 0x60 is 96 of 255, which a halftone must render as a mix of black and white. The
    // checkerboard has cells of 2 x 2 pixels; shrinking 16 x 8 to 8 x 4 puts one whole cell on
    // each target pixel, so both colours survive.
    const Case cases[] = {
        {"grey halftoned", BMF_24BPP, BMF_1BPP, [](LONG, LONG) { return ULONG(0x606060); }},
        {"1-bit checkerboard", BMF_1BPP, BMF_24BPP, [](LONG x, LONG y) { return ULONG((x / 2 + y / 2) & 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineBitmap source(16, 8, c.sourceFormat);
        EngineBitmap target(32, 16, c.targetFormat);
        // Has the target's size and format, so the two surfaces can be compared whole. That also
        // shows up anything drawn outside the rectangle.
        EngineBitmap reference(32, 16, c.targetFormat);
        ASSERT_NE(reference.get(), nullptr);
        source.fill(c.sourcePixel);
        // Starts at (5,3) on purpose: a temporary bitmap has its own corner at (0,0), and a dither
        // counted from there would be shifted against one counted from the target's corner.
        RECTL targetRect {5, 3, 13, 7};
        POINTL sourcePoint {0, 0};
        ASSERT_TRUE(m_device->bitBltOnBitmap(target.get(), source.get(), nullptr, nullptr, nullptr, &targetRect,
            &sourcePoint, 16, 8, nullptr, nullptr, nullptr, 0xCCCC));

        RECTL whole {0, 0, 16, 8};
        POINTL origin {0, 0};
        // The direct stretch must use the mode the device picks for its conversion, BLACKONWHITE
        // for a 1-bit source and HALFTONE otherwise, or the pixels could differ for that reason
        // alone.
        ASSERT_TRUE(EngStretchBlt(reference.get(), source.get(), nullptr, nullptr, nullptr, nullptr, &origin,
            &targetRect, &whole, nullptr, c.sourceFormat == BMF_1BPP ? BLACKONWHITE : HALFTONE));
        const std::vector<uint32_t> drawn = kv::gdi::surfaceRgb(target.get());
        EXPECT_EQ(drawn, kv::gdi::surfaceRgb(reference.get()));
        // Inside the rectangle both black and white show.
        size_t white = 0;
        // The rectangle covers 8 x 4 = 32 pixels, and a row of the target is 32 pixels long.
        for (LONG y = 3; y < 7; ++y)
            for (LONG x = 5; x < 13; ++x)
                white += drawn[size_t(y) * 32 + size_t(x)] == 0xFFFFFF ? 1 : 0;
        // Two surfaces left blank would be equal as well; a count strictly between 0 and 32 rules
        // that out.
        EXPECT_GT(white, 0u);
        EXPECT_LT(white, 32u);
    }
}

// A conversion that cannot be made fails the transfer, draws nothing and
// leaves nothing behind.
TEST_F(RasterOnBitmapTest, AFailedConversionDrawsNothing)
{
    // The conversion needs both a temporary bitmap and a clip, so each is made to fail in turn.
    for (const auto kind : {kv::gdi::AllocKind::eBitmap, kv::gdi::AllocKind::eClip}) {
        SCOPED_TRACE(int(kind));
        EngineBitmap target(32, 16, BMF_1BPP);
        EngineBitmap source(16, 8, BMF_24BPP);
        ASSERT_NE(source.get(), nullptr);
        source.fill([](LONG, LONG) { return ULONG(0xFFFFFF); });
        const size_t surfaces = EngineControl::liveSurfaces();
        const int64_t clips = EngineControl::liveClips();
        // The order matters: the test's bitmaps are made before the failure is armed, or they
        // would use it up, and the reset comes before the arming because it returns the controls
        // to their defaults.
        EngineControl::reset();
        EngineControl::failAllocation(kind, 1);
        RECTL targetRect {0, 0, 8, 4};
        POINTL sourcePoint {0, 0};
        // The extent equals the target rectangle, so the step from 24 bits to 1 bit is what forces
        // a conversion here.
        EXPECT_FALSE(m_device->bitBltOnBitmap(target.get(), source.get(), nullptr, nullptr, nullptr, &targetRect,
            &sourcePoint, 8, 4, nullptr, nullptr, nullptr, 0xCCCC));
        EXPECT_TRUE(EngineControl::drawingCalls().empty());
        // Holds for both failures: whichever of the two objects was made before the other failed
        // has to be released again.
        EXPECT_EQ(EngineControl::liveSurfaces(), surfaces);
        EXPECT_EQ(EngineControl::liveClips(), clips);
    }
}

// A rectangle clip is narrowed to the target rectangle for the stretch and
// restored after it; the caller's mode holds only between equal formats.
TEST_F(RasterOnBitmapTest, StretchNarrowsARectangleClipForTheCall)
{
    struct Case {
        const char* name;
        BYTE complexity;
        BYTE shape;
        RECTL bounds;
        RECTL targetRect;
        ULONG sourceFormat;
        std::string call;
    };
    // Narrowing is an intersection: bounds (8,0)-(32,4) and target (4,2)-(12,6) give (8,2)-(12,4).
    // It happens only when the clip is DC_RECT and FC_RECT together; a complex clip or an FC_RECT4
    // one reaches the engine with its own bounds. A flipped target is put in order before it
    // narrows the clip. Mode 3 is the COLORONCOLOR passed below, and an 8-bit source on the 24-bit
    // target turns it into mode 4, HALFTONE.
    const Case cases[] = {
        {"rectangle", DC_RECT, FC_RECT, {0, 0, 32, 16}, {4, 2, 12, 6}, BMF_24BPP,
            "EngStretchBlt mode=3 dest=(4,2)-(12,6) src=(0,0)-(16,8) clip=rect(4,2)-(12,6)"},
        {"rectangle, partly outside", DC_RECT, FC_RECT, {8, 0, 32, 4}, {4, 2, 12, 6}, BMF_24BPP,
            "EngStretchBlt mode=3 dest=(4,2)-(12,6) src=(0,0)-(16,8) clip=rect(8,2)-(12,4)"},
        {"flipped target", DC_RECT, FC_RECT, {0, 0, 32, 16}, {12, 6, 4, 2}, BMF_24BPP,
            "EngStretchBlt mode=3 dest=(4,2)-(12,6) src=(0,0)-(16,8) clip=rect(4,2)-(12,6)"},
        {"complex", DC_COMPLEX, FC_RECT, {0, 0, 32, 16}, {4, 2, 12, 6}, BMF_24BPP,
            "EngStretchBlt mode=3 dest=(4,2)-(12,6) src=(0,0)-(16,8) clip=complex(0,0)-(32,16)"},
        {"four rectangles", DC_RECT, FC_RECT4, {0, 0, 32, 16}, {4, 2, 12, 6}, BMF_24BPP,
            "EngStretchBlt mode=3 dest=(4,2)-(12,6) src=(0,0)-(16,8) clip=rect(0,0)-(32,16)"},
        {"other format", DC_RECT, FC_RECT, {0, 0, 32, 16}, {4, 2, 12, 6}, BMF_8BPP,
            "EngStretchBlt mode=4 dest=(4,2)-(12,6) src=(0,0)-(16,8) clip=rect(4,2)-(12,6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineBitmap target(32, 16, BMF_24BPP);
        EngineBitmap source(16, 8, c.sourceFormat);
        // The test owns this clip and sets its shape by hand; it is deleted at the end of each
        // round.
        CLIPOBJ* clip = EngCreateClip();
        ASSERT_NE(clip, nullptr);
        clip->iDComplexity = c.complexity;
        clip->iFComplexity = c.shape;
        clip->rclBounds = c.bounds;
        EngineControl::reset();
        RECTL targetRect = c.targetRect;
        RECTL sourceRect {0, 0, 16, 8};
        EXPECT_TRUE(m_device->stretchBltOnBitmap(target.get(), source.get(), nullptr, clip, nullptr, nullptr, nullptr,
            &targetRect, &sourceRect, nullptr, COLORONCOLOR));
        EXPECT_EQ(EngineControl::drawingCalls(), std::vector<std::string> {c.call});
        // The device changes the caller's own clip object during the call, so each edge is
        // checked. In the partly outside case the top goes from 0 to 2 and the right from 32 to 12
        // meanwhile.
        EXPECT_EQ(clip->rclBounds.left, c.bounds.left);
        EXPECT_EQ(clip->rclBounds.top, c.bounds.top);
        EXPECT_EQ(clip->rclBounds.right, c.bounds.right);
        EXPECT_EQ(clip->rclBounds.bottom, c.bounds.bottom);
        EngDeleteClip(clip);
    }
}

}  // namespace
}  // namespace kv::test
