// Text through the DDI device: realisation of the engine's fonts per font
// object and slot, and glyph runs as text commands, taken at the job
// context's send.
#include "engine/commands/GDownloadFace.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/commands/GTextGraphic.h"
#include "engine/commands/GTextStringGraphic.h"
#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GFont.h"
#include "engine/fonts/GTextString.h"
#include "engine/foundation/GCountedPtrVector.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/osfactry.h"
#include "render/DdiEntries.h"
#include "render/winnt/GFontConsumerRecord.h"
#include "render/winnt/GFontRegistryNT.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/render/TrueTypeImages.h"

#include <cstring>

namespace kv::test {
namespace {

// A printer device that keeps every command it is asked to send.
class TextRecordingDevice : public GPrinterDeviceNT {
public:
    using GPrinterDeviceNT::GPrinterDeviceNT;
    // Stores the command in a counted handle instead of passing it on, so its parts can still be
    // examined after textOut has returned. With the answer 0, textOut reports TRUE.
    uint16_t sendDrawingCommand(GCommand* command) override
    {
        sent.emplace_back(command);
        return 0;
    }
    // Sets the job and page state directly, without starting a document. Text is dropped while the
    // device is not in a page, so without this no run would reach `sent`.
    void openPage()
    {
        setJobState(eJob_InDocument);
        setInPage(1);
    }
    std::vector<MHandle<GCommand>> sent;
};

// The pointers belong to the command and last only as long as it does. Anything but a text command
// gives an empty list, which the callers' size checks then report.
std::vector<MPersistentObject*> partsOf(GCommand* command)
{
    std::vector<MPersistentObject*> parts;
    auto* text = dynamic_cast<GTextGraphic*>(command);
    if (text == nullptr) return parts;
    const GCountedPtrVector& list = text->children().children();
    for (uint32_t i = 0; i < list.length(); ++i)
        parts.push_back(list.at(i).get());
    return parts;
}

class TextOutputTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // Built by hand with newDevice's arguments, since newDevice would make a plain
        // GPrinterDeviceNT that does not record. The driver data must be loaded before the PDEV is
        // enabled.
        device = std::make_unique<TextRecordingDevice>(
            m_printer, RWWString(kQuillmark), RWWString(kQuillmark), RWWString(u"FILE:"), newHdev());
        ASSERT_EQ(GDriverServer::instance()->loadDriver(device.get()), 1);
        // Both axes are set to 600 dpi to match the resolution the font is opened with.
        ASSERT_TRUE(enable(*device, m_pdev, publicDevMode({{DM_PRINTQUALITY, 600}, {DM_YRESOLUTION, 600}})));
        device->openPage();
        std::string problem;
        // 92 pixels at 600 dpi are 92 * 72 / 600 = 11.04 points, which lies above the size where
        // this model starts to download fonts.
        font = kv::gdi::openFont("DejaVuSans.ttf", 92, 600, &problem);
        ASSERT_TRUE(font) << problem;
    }
    void TearDown() override
    {
        // The font's record is tied to this device's registry, so it is destroyed while the device
        // still exists. A test that has already destroyed its font resets the pointer, and this
        // step is then skipped.
        if (font) DrvDestroyFont(font.get());
        device.reset();
        RenderTest::TearDown();
    }
    // Each run starts at (100, 200). `accel` carries the string's flags, such as
    // SO_GLYPHINDEX_TEXTOUT.
    std::unique_ptr<kv::gdi::String> run(const std::u16string& text, FLONG accel = 0)
    {
        return kv::gdi::makeString(*font, text, {100, 200}, true, 8, accel);
    }
    // Goes straight to the device with no surface, clip or brushes. The mix 0x0D is R2_COPYPEN,
    // which writes the pen's colour as it is.
    BOOL textOut(STROBJ* string, RECTL* extra = nullptr, RECTL* opaque = nullptr)
    {
        return device->textOut(nullptr, string, font.get(), nullptr, extra, opaque, nullptr, nullptr, nullptr, 0x0D);
    }

    // enablePDEV is given the address of this record, so it lives in the fixture and not in SetUp.
    GPdevNT m_pdev {};
    std::unique_ptr<TextRecordingDevice> device;
    std::unique_ptr<kv::gdi::Font> font;
};

TEST_F(TextOutputTest, ARunBecomesOneTextCommandWithItsBoxAndLines)
{
    auto string = run(u"Hi");
    RECTL opaque {300, 250, 100, 150};  // right to left and bottom to top
    // An empty rectangle ends the list, so (1,1)-(2,2) behind it must not be drawn. One box, one
    // run and two lines make the four parts expected.
    RECTL extra[] = {{100, 210, 300, 215}, {100, 180, 300, 184}, {0, 0, 0, 0}, {1, 1, 2, 2}};
    ASSERT_EQ(textOut(string.get(), extra, &opaque), TRUE);
    ASSERT_EQ(device->sent.size(), 1u);
    const std::vector<MPersistentObject*> parts = partsOf(device->sent[0].get());
    ASSERT_EQ(parts.size(), 4u) << "the box, the run and two lines; the terminator ends the list";
    auto* box = dynamic_cast<GRectangleGraphic*>(parts[0]);
    ASSERT_NE(box, nullptr);
    // The corners come out ordered although the opaque rectangle was given as (300,250)-(100,150).
    EXPECT_EQ(box->boundingBox(), GRect(100, 150, 300, 250));
    auto* glyphs = dynamic_cast<GTextStringGraphic*>(parts[1]);
    ASSERT_NE(glyphs, nullptr);
    EXPECT_EQ(glyphs->x(), 100);
    EXPECT_EQ(glyphs->y(), 200);
    ASSERT_NE(glyphs->font(), nullptr);
    auto* underline = dynamic_cast<GRectangleGraphic*>(parts[2]);
    ASSERT_NE(underline, nullptr);
    EXPECT_EQ(underline->boundingBox(), GRect(100, 210, 300, 215));
    EXPECT_NE(dynamic_cast<GRectangleGraphic*>(parts[3]), nullptr);
}

// Two runs of one font share a realisation, so the registry counts 1. A run of glyph indices falls
// into another slot and makes it 2. Destroying the font removes both and clears the pointer the
// font object held.
TEST_F(TextOutputTest, EachFontIsRealisedOncePerObjectAndSlotAndDestroyedWithIt)
{
    auto first = run(u"one");
    auto second = run(u"two");
    ASSERT_EQ(textOut(first.get()), TRUE);
    ASSERT_EQ(textOut(second.get()), TRUE);
    EXPECT_EQ(device->fontRegistry()->countB(), 1u);
    auto glyphs = run(u"ab", SO_GLYPHINDEX_TEXTOUT);
    // The flag says the string already holds glyph indices, so it cannot share the slot used for
    // character text.
    EXPECT_EQ(device->selectFontSlot(font.get(), glyphs.get()), GDeviceNT::kGlyphIndexSlot);
    ASSERT_EQ(textOut(glyphs.get()), TRUE);
    EXPECT_EQ(device->fontRegistry()->countB(), 2u);
    DrvDestroyFont(font.get());
    EXPECT_EQ(device->fontRegistry()->countB(), 0u);
    EXPECT_EQ(font->pvConsumer, nullptr);
    // The record is already destroyed; with the pointer empty, TearDown does not call
    // DrvDestroyFont a second time.
    font.reset();
}

// The two answers differ in meaning: FALSE refuses the run, while TRUE between pages accepts it
// and sends nothing.
TEST_F(TextOutputTest, CallsThatCannotDrawAnswerAsTheyMust)
{
    auto string = run(u"x");
    font->flFontType = FO_TYPE_DEVICE;
    EXPECT_EQ(textOut(string.get()), FALSE) << "a device font's run";
    // Back to TrueType, so that the page state alone decides the next answer.
    font->flFontType = FO_TYPE_TRUETYPE;
    device->setInPage(0);
    EXPECT_EQ(textOut(string.get()), TRUE) << "text between pages";
    EXPECT_TRUE(device->sent.empty());
}

TEST_F(TextOutputTest, SimulatedBoldRaisesTheRequestedWeight)
{
    std::string problem;
    // The fixture's font can simply be replaced here, as nothing has yet made a record for it.
    font = kv::gdi::openFont("DejaVuSans-Bold.ttf", 92, 600, &problem);
    ASSERT_TRUE(font) << problem;
    // The face is already bold at 700. The simulation leaves that weight alone and adds 300 to the
    // requested one, giving 1000.
    font->flFontType |= FO_SIM_BOLD;
    // The record has to exist before realizeFont is called directly.
    ASSERT_NE(device->prepareFontRecord(font.get()), nullptr);
    std::unique_ptr<GFont> realised(device->realizeFont(font.get(), GDeviceNT::kGeneralSlot, 0));
    ASSERT_NE(realised, nullptr);
    EXPECT_EQ(realised->weight(), 700);
    EXPECT_EQ(realised->requestedWeight(), 1000);
}

// The Quillmark's text table lacks bit 20 (stretched fonts) and its
// alternative table has bit 21 (downloads from about ten points up).
TEST_F(TextOutputTest, WhatTheFontsTransformAndNameAskForDecidesItsKind)
{
    // Destroys the record and prepares a new one, so that changes a step made to the font's
    // transform or metrics are read afresh. The realised font belongs to the caller.
    const auto realised = [&]() -> std::unique_ptr<GFont> {
        DrvDestroyFont(font.get());
        if (device->prepareFontRecord(font.get()) == nullptr) return nullptr;
        return std::unique_ptr<GFont>(device->realizeFont(font.get(), GDeviceNT::kGeneralSlot, 0));
    };
    std::unique_ptr<GFont> plain = realised();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->fontKind(), 3) << "11 points at 600 dpi are downloaded";

    std::string problem;
    DrvDestroyFont(font.get());  // frees the record the font had
    // 75 pixels at 600 dpi are 75 * 72 / 600 = 9 points, below the limit of about ten.
    font = kv::gdi::openFont("DejaVuSans.ttf", 75, 600, &problem);
    ASSERT_TRUE(font) << problem;
    std::unique_ptr<GFont> small = realised();
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->fontKind(), 1) << "9 points at 600 dpi are bitmap glyphs";

    DrvDestroyFont(font.get());  // frees the record the font had
    font = kv::gdi::openFont("DejaVuSans.ttf", 92, 600, &problem);
    ASSERT_TRUE(font) << problem;
    // Only the horizontal scale is doubled, so the font is stretched and not just larger. Its size
    // alone would have made it a download.
    font->xform.m11 *= 2;
    std::unique_ptr<GFont> stretched = realised();
    ASSERT_NE(stretched, nullptr);
    EXPECT_EQ(stretched->fontKind(), 1) << "a stretched font without bit 20";
    EXPECT_FLOAT_EQ(stretched->xScale(), 2.0f);

    DrvDestroyFont(font.get());  // frees the record the font had
    font = kv::gdi::openFont("DejaVuSans.ttf", 92, 600, &problem);
    ASSERT_TRUE(font) << problem;
    auto* metrics = reinterpret_cast<IFIMETRICS*>(font->ifi.data());
    // The family name is found by its byte offset in the metrics. Writing one byte replaces the
    // low half of the first UTF-16 unit, turning 'D' (0x44) into '@' (0x40).
    font->ifi[metrics->dpwszFamilyName] = '@';  // "@ejaVu Sans": a vertical face
    std::unique_ptr<GFont> vertical = realised();
    ASSERT_NE(vertical, nullptr);
    EXPECT_EQ(vertical->fontKind(), 1);
    EXPECT_EQ(vertical->isVertical(), 1);
    ASSERT_NE(vertical->faceName(), nullptr);
    // The '@' only marks the vertical face and is taken off the stored name.
    EXPECT_STREQ(vertical->faceName()->data(), "ejaVu Sans");
}

TEST_F(TextOutputTest, FaceNamesAndDownloadsForFontManagement)
{
    char name[16] {};
    // "F001000" takes 7 characters and a NUL, 8 bytes in all. With room for 3 the call answers 0
    // and leaves the buffer untouched instead of cutting the name short.
    EXPECT_EQ(device->fontManagement(font.get(), GDeviceNT::kGetFaceName, 0, nullptr, 3, name), 0u)
        << "a name that does not fit with its NUL";
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(device->fontManagement(font.get(), GDeviceNT::kGetFaceName, 0, nullptr, sizeof name, name), 1u);
    EXPECT_STREQ(name, "F001000");
    // The second request also answers 1, but the face is already with the printer and no further
    // command is sent.
    EXPECT_EQ(device->fontManagement(font.get(), GDeviceNT::kDownloadFace, 0, nullptr, 0, nullptr), 1u);
    EXPECT_EQ(device->fontManagement(font.get(), GDeviceNT::kDownloadFace, 0, nullptr, 0, nullptr), 1u);
    ASSERT_EQ(device->sent.size(), 1u) << "one download for two requests";
    auto* download = dynamic_cast<GDownloadFace*>(device->sent[0].get());
    ASSERT_NE(download, nullptr);
    // The same number as in the face name F001000, so the name and the download refer to one face.
    EXPECT_EQ(download->fontNumber(), 1);

    // The next font object takes the registry's next face number: 7 after
    // five more.
    for (int i = 0; i < 5; ++i)
        device->fontRegistry()->nextGeneration();
    std::string problem;
    auto seventh = kv::gdi::openFont("DejaVuSans.ttf", 100, 600, &problem);
    ASSERT_TRUE(seventh) << problem;
    EXPECT_EQ(device->fontManagement(seventh.get(), GDeviceNT::kGetFaceName, 0, nullptr, sizeof name, name), 1u);
    EXPECT_STREQ(name, "F007000");
    // TearDown looks after the fixture's font only, so this one is destroyed here, while the
    // device is still there.
    DrvDestroyFont(seventh.get());
}

// A run in a symbol font realised as TrueType (as a printer-resident one
// is) goes out in the symbol encoding: with glyph handles for codes on an
// engine of version 0x20000, and with its Unicode characters masked to 12
// bits on later ones. A bitmap font's run is glyph handles on either.
TEST_F(TextOutputTest, ASymbolFontsCodesFollowTheEngineVersion)
{
    auto* metrics = reinterpret_cast<IFIMETRICS*>(font->ifi.data());
    // Set before the record is prepared, so that the record is made from a symbol font's metrics.
    metrics->jWinCharSet = 2;  // symbol
    ASSERT_NE(device->prepareFontRecord(font.get()), nullptr);
    // Masked to 12 bits, 0x2192 becomes 0x192 and 0xF0A7 becomes 0x0A7, the codes expected from
    // the later engine.
    const std::u16string text = u"\u2192\uF0A7";  // an arrow; a symbol font's private-use code
    auto string = run(text);
    ASSERT_EQ(string->cGlyphs, 2u);
    const uint16_t handles[] = {uint16_t(string->pgp[0].hg), uint16_t(string->pgp[1].hg)};
    // If the handle happened to equal the masked character, the cases for the two engine versions
    // could not be told apart.
    ASSERT_NE(handles[0], 0x192) << "a handle that is not the masked character";

    // Encoding 3 is the symbol encoding and 1 stands for glyph handles. The engine version changes
    // the codes only where `bitmaps` is 0.
    const struct {
        ULONG engineVersion;
        int32_t bitmaps;
        int32_t encoding;
        uint16_t codes[2];
    } cases[] = {
        {ENGINE_VERSION_NT4, 0, 3, {handles[0], handles[1]}},
        {ENGINE_VERSION_NT5, 0, 3, {0x192, 0x0A7}},
        {ENGINE_VERSION_NT4, 1, 1, {handles[0], handles[1]}},
        {ENGINE_VERSION_NT5, 1, 1, {handles[0], handles[1]}},
    };
    GOSFactory* services = GOSFactory::instance();
    ASSERT_NE(services, nullptr);
    // Back to the engine the fixture enabled, whatever the cases leave.
    const std::unique_ptr<GOSFactory, void (*)(GOSFactory*)> restore(services, [](GOSFactory* enabled) {
        enabled->setOption(ENGINE_VERSION_NT5);
        GDeviceNT::forgetOsVersion();
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.engineVersion << (c.bitmaps ? " bitmaps" : ""));
        services->setOption(c.engineVersion);
        // The device class remembers the version it has read, so without this call the new option
        // would go unnoticed.
        GDeviceNT::forgetOsVersion();
        // Slot 0 is a character-set slot: a symbol font's character-set value there is 3.
        std::unique_ptr<GFont> realised(device->realizeFontForManagement(font.get(), 0, c.bitmaps));
        ASSERT_NE(realised, nullptr);
        EXPECT_EQ(realised->characterSet(), 3);
        // Kinds below 2 are the bitmap ones, so the kind must agree with the request.
        EXPECT_EQ(realised->fontKind() < 2, c.bitmaps != 0);
        // The run takes the font it is made in.
        const MHandle<GTextStringGraphic> glyphs(device->makeTextString(string.get(), realised.get()));
        ASSERT_NE(glyphs.get(), nullptr);
        (void)realised.release();
        const GTextString* codes = glyphs->textString();
        ASSERT_NE(codes, nullptr);
        EXPECT_EQ(codes->encoding(), c.encoding);
        ASSERT_EQ(codes->length(), 2u);
        EXPECT_EQ(codes->charAt(0), c.codes[0]);
        EXPECT_EQ(codes->charAt(1), c.codes[1]);
    }
}

TEST(FontRealisationTest, AnglesInWholeDegrees)
{
    // Angles start at the positive y axis and grow towards positive x: (0, 5760) is 0, (5760, 0)
    // is 90 and (0, -5760) is 180. For the first half-degree limit, 285 / 32767 is about 570 /
    // 65536, just under 571, and stays 0; 286 / 32767 is about 572 / 65536 and rounds up to 1.
    const struct {
        int32_t x, y, degrees;
    } cases[] = {
        {0, 5760, 0}, {5760, 0, 90}, {1, 1, 45}, {1, -1, 135}, {-1, -1, 225}, {-1, 1, 315}, {0, -5760, 180},
        {100, 5760, 1},  // atan(100 / 5760) is 0.99 degrees
        // Either side of the first half-degree tangent, 571 / 65536, and of
        // the last, 7509681 / 65536.
        {285, 32767, 0}, {286, 32767, 1}, {32657, 285, 89}, {32658, 285, 90},
        {70000, 70000, 45},  // halved until both fit 16 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(GDeviceNT::vectorAngle(c.x, c.y), c.degrees);
    }
    // 9 + 16 = 25 has the exact root 5, so nothing is rounded up here.
    EXPECT_EQ(GDeviceNT::vectorLength(3, 4), 5u);
    EXPECT_EQ(GDeviceNT::vectorLength(1, 1), 2u) << "the smallest integer whose square is not below";
}

TEST(FontRealisationTest, CodePagesCharacterSetsAndSymbolSets)
{
    // Each row is followed through both functions: the code page gives the character set, and that
    // gives the symbol set. Code pages 0 and 437 fall back to character set 255 and symbol set 0.
    const struct {
        uint32_t codePage, charSet;
        int32_t symbolSet;
    } cases[] = {
        {932, 128, 17},
        {936, 134, 19},
        {949, 129, 21},
        {950, 136, 23},
        {1250, 238, 5},
        {1251, 204, 14},
        {1252, 0, 4},
        {1253, 161, 7},
        {1254, 162, 6},
        {1255, 177, 8},
        {1256, 178, 9},
        {1257, 186, 12},
        {874, 222, 15},
        {1361, 130, 22},
        {0, 255, 0},
        {437, 255, 0},
    };
    // The family name offset stays 0, so these results rest on the character set alone.
    IFIMETRICS metrics {};
    metrics.cjThis = sizeof metrics;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(GDeviceNT::charSetForCodePage(c.codePage), c.charSet);
        EXPECT_EQ(GDeviceNT::symbolSetForCharSet(c.charSet, metrics), c.symbolSet);
    }
    // A GB2312 family in character set 134 is simplified Chinese of that set.
    std::vector<uint8_t> record(sizeof(IFIMETRICS) + 32, 0);
    auto* named = reinterpret_cast<IFIMETRICS*>(record.data());
    named->cjThis = static_cast<ULONG>(record.size());
    named->dpwszFamilyName = sizeof(IFIMETRICS);
    const std::u16string family = u"@Kai GB2312";
    std::memcpy(record.data() + sizeof(IFIMETRICS), family.data(), family.size() * 2);
    // The same character set gave 19 in the table above; the GB2312 in the family name turns it
    // into 18.
    EXPECT_EQ(GDeviceNT::symbolSetForCharSet(134, *named), 18);
}

TEST(FontRealisationTest, DoubleByteLanguagesOfTheNamingTable)
{
    using namespace kv::test::truetype;
    // One code page can serve several languages: 0x0404 and 0x0C04 both give 950, and 0x0804 and
    // 0x1004 both give 936. English, 0x0409, is no double-byte language and gives 0.
    const struct {
        uint16_t language;
        uint32_t codePage;
    } cases[] = {{0x0411, 932}, {0x0404, 950}, {0x0C04, 950}, {0x0804, 936}, {0x1004, 936}, {0x0412, 949}, {0x0409, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        std::vector<uint8_t> image;
        // The image holds nothing but a naming table, so the language of its one name is all there
        // is to go by.
        appendFont(image, {{tagOf("name"), nameTableOf(u"Kestrel", c.language)}});
        // Starts at 1, a value no case expects, to show that the function also writes its result
        // when it finds no such language and answers 0.
        uint32_t codePage = 1;
        EXPECT_EQ(GDeviceNT::codePageFromNameTable(image.data(), static_cast<uint32_t>(image.size()), codePage),
            c.codePage != 0 ? 1 : 0);
        EXPECT_EQ(codePage, c.codePage);
    }
}

}  // namespace
}  // namespace kv::test
