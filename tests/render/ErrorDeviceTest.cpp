// The error device stands for a device and refuses the engine's calls with
// last error 14; the calls that tear a job down still reach the device it
// stands for.
#include "tests/render/RenderTestSupport.h"

#include "render/GErrorDeviceNT.h"

#include <functional>
#include <memory>

namespace kv::test {
namespace {

class ErrorDeviceTest : public RenderTest { };

TEST_F(ErrorDeviceTest, EveryRefusalLeavesLastErrorFourteen)
{
    auto device = newDevice();
    GPdevNT pdev {};
    ASSERT_TRUE(enable(*device, pdev, publicDevMode()));
    GErrorDeviceNT error(device.release());
    EXPECT_EQ(error.deviceStatus(), GErrorDeviceNT::kRefusingStatus);
    EXPECT_EQ(error.key(), nullptr);
    EXPECT_EQ(error.serverHandle(), error.wrapped()->serverHandle());

    struct Case {
        const char* call;
        std::function<BOOL()> run;
        BOOL answer;
    };
    GPdevNT other {};
    char16_t name[] = u"Refused";
    const Case cases[] = {
        {"enablePDEV",
            [&] {
                return error.enablePDEV(
                    &other, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
            },
            FALSE},
        {"resetPDEV", [&] { return error.resetPDEV(*error.wrapped()); }, FALSE},
        {"startDoc", [&] { return error.startDoc(name, 1); }, FALSE},
        {"startPage", [&] { return error.startPage(nullptr); }, FALSE},
        {"startBanding", [&] { return error.startBanding(nullptr); }, FALSE},
        {"nextBand", [&] { return error.nextBand(nullptr); }, FALSE},
        {"textOut",
            [&] {
                return error.textOut(
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D);
            },
            FALSE},
        // The path calls answer the engine's error value.
        {"strokePath",
            [&] { return error.strokePath(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D); },
            GDeviceNT::kDdiError},
        {"fillPath", [&] { return error.fillPath(nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D, 0); },
            GDeviceNT::kDdiError},
        {"strokeAndFillPath",
            [&] {
                return error.strokeAndFillPath(
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D, 0);
            },
            GDeviceNT::kDdiError},
        {"paint", [&] { return error.paint(nullptr, nullptr, nullptr, nullptr, 0x0D0D); }, FALSE},
        {"bitBlt",
            [&] {
                return error.bitBlt(
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0xCCCC);
            },
            FALSE},
        {"stretchBlt",
            [&] {
                return error.stretchBlt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, COLORONCOLOR);
            },
            FALSE},
        {"copyBits", [&] { return error.copyBits(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, FALSE},
        {"stretchBltOnBitmap",
            [&] {
                return error.stretchBltOnBitmap(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, COLORONCOLOR);
            },
            FALSE},
        {"realizeBrush", [&] { return error.realizeBrush(nullptr, nullptr, nullptr, nullptr, 0); }, FALSE},
        {"escape", [&] { return BOOL(error.escape(0x1000, 0, nullptr, 0, nullptr)); }, 0},
        {"drawEscape", [&] { return BOOL(error.drawEscape(0x1000, nullptr, nullptr, 0, nullptr)); }, 0},
        {"fontManagement", [&] { return BOOL(error.fontManagement(nullptr, 0x1000, 0, nullptr, 0, nullptr)); }, 0},
        // The calls only an error device offers.
        {"textOutOnBitmap",
            [&] {
                return error.textOutOnBitmap(
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D);
            },
            FALSE},
        {"paintOnBitmap", [&] { return error.paintOnBitmap(nullptr, nullptr, nullptr, nullptr, 0x0D0D); }, FALSE},
        {"strokePathOnBitmap",
            [&] {
                return error.strokePathOnBitmap(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D);
            },
            GDeviceNT::kDdiError},
        {"fillPathOnBitmap",
            [&] { return error.fillPathOnBitmap(nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D, 0); },
            GDeviceNT::kDdiError},
        {"strokeAndFillPathOnBitmap",
            [&] {
                return error.strokeAndFillPathOnBitmap(
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D, 0);
            },
            GDeviceNT::kDdiError},
        {"lineTo", [&] { return error.lineTo(nullptr, nullptr, nullptr, 0, 0, 10, 10, nullptr, 0x0D0D); }, FALSE},
        {"transparentBlt",
            [&] { return error.transparentBlt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0); }, FALSE},
        {"plgBlt",
            [&] {
                return error.plgBlt(
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, HALFTONE);
            },
            FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EngSetLastError(0);
        EXPECT_EQ(c.run(), c.answer);
        EXPECT_EQ(EngGetLastError(), GErrorDeviceNT::kRefusal);
    }
}

// The error device keeps no fonts: its font registry and its font database
// are deleted as it is made, while the device it stands for keeps its own.
TEST_F(ErrorDeviceTest, KeepsNoFonts)
{
    auto device = newDevice();
    ASSERT_NE(device->fontRegistry(), nullptr);
    GFontRegistryNT* wrappedFonts = device->fontRegistry();
    GErrorDeviceNT error(device.release());
    EXPECT_EQ(error.fontRegistry(), nullptr);
    EXPECT_EQ(error.fontDatabase(), nullptr);
    EXPECT_EQ(error.contextHelper(), nullptr);
    EXPECT_EQ(error.wrapped()->fontRegistry(), wrappedFonts);
    EXPECT_NE(error.wrapped()->fontDatabase(), nullptr);
}

// Ending the document and the page reach the device it stands for, which
// answers; the last error is 14 all the same. Disabling leaves the last error
// to that device.
TEST_F(ErrorDeviceTest, TearingDownReachesTheDeviceItStandsFor)
{
    auto device = newDevice();
    GPdevNT pdev {};
    ASSERT_TRUE(enable(*device, pdev, publicDevMode()));
    ASSERT_NE(device->enableSurface(), nullptr);
    char16_t name[] = u"Pending";
    ASSERT_TRUE(device->startDoc(name, 1));
    GErrorDeviceNT error(device.release());

    // No page yet: the device ends its pending document and answers TRUE.
    EngSetLastError(0);
    EXPECT_EQ(error.endDoc(0), TRUE);
    EXPECT_EQ(EngGetLastError(), GErrorDeviceNT::kRefusal);
    EXPECT_EQ(error.wrapped()->jobState(), uint32_t(GDeviceNT::eJob_Idle))
        << "the device it stands for ended the document";

    // Outside a page the device refuses the page end.
    EngSetLastError(0);
    EXPECT_EQ(error.sendPage(), FALSE);
    EXPECT_EQ(EngGetLastError(), GErrorDeviceNT::kRefusal);

    EngSetLastError(777);
    error.disableSurface();
    (void)error.disablePDEV();
    EXPECT_NE(EngGetLastError(), GErrorDeviceNT::kRefusal);
}

}  // namespace
}  // namespace kv::test
