/*
 * Runs font bodies against scripted metrics and against hand-built stored bytes. The fixture
 * installs a factory whose metrics services all answer from one script, so a test can change an
 * answer after the font exists. The metric tests ask a GBitmapFont for ranges and for the codes of
 * a text, and check when the default character's value is used. The remaining tests take
 * GBitmapFontImp directly: they change one request field at a time to see what counts for
 * equivalence, and compare the saved bytes with a field string before reading them back.
 */
#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GBitmapFontImp.h"
#include "engine/fonts/GElementBlock.h"
#include "engine/fonts/GFontMetrics.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GTextString.h"
#include "engine/host/HostOSFactory.h"
#include "tests/engine/attributes/AttributeTestSupport.h"
#include "tests/engine/graphics/StoredBytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kv::test::hex;
using kv::test::u16;
using kv::test::u32;

// The values a metrics service knows, shared by every service the factory
// below makes while a test runs.
struct MetricsScript {
    // A code missing here makes the single-code query answer 0, which is how a test says that the
    // font has no value for it.
    std::map<uint16_t, int16_t> values;
    bool rangeAnswers = false;
    int rangeCalls = 0;
};
// The services use this unchecked, so no metric may be asked for before SetUp has set it or after
// TearDown has cleared it.
MetricsScript* gMetricsScript = nullptr;

class ScriptedMetrics : public GFontMetrics {
public:
    int32_t valueRange(int32_t, uint16_t first, uint16_t last, int16_t* out) override
    {
        ++gMetricsScript->rangeCalls;
        if (!gMetricsScript->rangeAnswers) return 0;
        // The counter has 32 bits so that a last code of 0xFFFF still ends the loop, where a
        // 16-bit one would wrap to 0. Each value is ten times its code: 32 gives 320 and 126 gives
        // 1260, both within int16_t.
        for (uint32_t code = first; code <= last; ++code)
            out[code - first] = static_cast<int16_t>(code * 10);
        return 1;
    }
    int32_t value(int32_t, uint16_t code, int16_t& out) override
    {
        auto found = gMetricsScript->values.find(code);
        // A miss leaves out as it was, so the answer has to be checked before out is used.
        if (found == gMetricsScript->values.end()) return 0;
        out = found->second;
        return 1;
    }
    int32_t underlinePosition(int32_t, int32_t, int32_t&, int32_t&) override { return 0; }
    int32_t strikeOutPosition(int32_t, int32_t, int32_t&, int32_t&) override { return 0; }
};

class ScriptedMetricsFactory : public kv::host::HostOSFactory {
public:
    GFontMetrics* createFontService2() override { return new ScriptedMetrics; }
};

class FontBodyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gMetricsScript = &m_script;
        m_factory = std::make_unique<ScriptedMetricsFactory>();
        // A fatal failure here keeps the test body from running, while TearDown still runs.
        ASSERT_TRUE(GOSFactory::install(m_factory.get()));
    }
    void TearDown() override
    {
        // The factory goes while the script can still be reached; only then is the pointer
        // cleared.
        m_factory.reset();
        gMetricsScript = nullptr;
    }

    // A font of codes 32 to 126 whose default character is '?'.
    static GFontRequest asciiRequest()
    {
        GFontRequest request;
        request.fontId = 4;
        request.info.firstCharacter = 32;
        request.info.lastCharacter = 126;
        request.info.defaultCharacter = '?';
        return request;
    }

    MetricsScript m_script;
    std::unique_ptr<ScriptedMetricsFactory> m_factory;
};

TEST_F(FontBodyTest, RangesOutsideTheFontTakeTheDefaultCharactersValue)
{
    // Codes 64, 66 and 125 lie inside the font but have no value here, so they test the fallback
    // for a missing value apart from the one for a code out of range. For 125 to 128 the answers
    // are -7 for 125, its own 126 for '~', then -7 twice past the end.
    m_script.values = {{'?', -7}, {'A', 65}, {'~', 126}};
    GBitmapFont font(asciiRequest());
    const struct {
        const char* what;
        uint16_t first, last;
        std::vector<int16_t> expected;
    } cases[] = {
        {"wholly below", 20, 23, {-7, -7, -7, -7}},
        {"wholly above", 200, 202, {-7, -7, -7}},
        {"across both ends", 31, 32, {-7, -7}},
        {"ends above", 125, 128, {-7, 126, -7, -7}},
        {"inside, asked code by code", 64, 66, {-7, 65, -7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The slots start at 99, a value no case expects, so a slot left unwritten shows up.
        std::vector<int16_t> values(c.expected.size(), 99);
        EXPECT_EQ(font.metricValueRange(c.first, c.last, values), 1);
        EXPECT_EQ(values, c.expected);
    }
}

TEST_F(FontBodyTest, ARangeAcrossTheFontUsesTheServicesRangeForItsOwnCodes)
{
    // Of the inner codes only '?' has a single value, so a font that asked code by code would give
    // -7 at 32 instead of the range query's 320.
    m_script.values = {{'?', -7}};
    m_script.rangeAnswers = true;
    GBitmapFont font(asciiRequest());
    std::vector<int16_t> values(100, 99);
    EXPECT_EQ(font.metricValueRange(30, 129, values), 1);
    // One query serves all of 32 to 126; 30, 31 and 127 to 129 are filled without asking the
    // service for a range.
    EXPECT_EQ(m_script.rangeCalls, 1);
    for (uint16_t code = 30; code <= 129; ++code)
        EXPECT_EQ(values[code - 30], code < 32 || code > 126 ? -7 : code * 10) << code;
}

TEST_F(FontBodyTest, WithoutADefaultValueTheAnswerIsZeroAndWrittenValuesStay)
{
    // With no value for '?' there is nothing to fall back on, so one code without a value makes
    // the whole answer 0.
    m_script.values = {{'A', 65}};
    GBitmapFont font(asciiRequest());
    std::vector<int16_t> values(3, 99);
    EXPECT_EQ(font.metricValueRange(20, 22, values), 0);
    EXPECT_EQ(font.metricValueRange('A', 'C', values), 0);
    // 'A' was written before 'B' failed, and the slots without a value keep their 99.
    EXPECT_EQ(values, (std::vector<int16_t> {65, 99, 99}));

    const uint16_t text[] = {'A', 'B'};
    GTextString string(new GElementBlock(GElementBlock::eWidth_Word, 2, text), 2, 2, 16);
    std::vector<int16_t> perCharacter(2, 99);
    EXPECT_EQ(font.metricValues(string, perCharacter), 0);
    EXPECT_EQ(perCharacter[0], 65);
    // The font already exists and has just failed on 'B'; the new value reaches it through the
    // shared script, so the same call now succeeds and 'B' takes -7.
    m_script.values['?'] = -7;
    EXPECT_EQ(font.metricValues(string, perCharacter), 1);
    EXPECT_EQ(perCharacter, (std::vector<int16_t> {65, -7}));
}

TEST_F(FontBodyTest, EquivalenceIgnoresIdentityVersionFlagsAndTheAuxiliaryAngle)
{
    GFontRequest request = asciiRequest();
    request.info.faceName = "Courier";
    GBitmapFontImp a(request);
    GFontRequest same = request;
    same.fontId = 99;
    same.rendition.flags = 2;
    same.rendition.auxiliaryAngle = 45.0f;
    GBitmapFontImp b(same);
    // Id, flags, auxiliary angle and version now all differ at once, so the equality below clears
    // the four together.
    b.setFontVersion(12);
    EXPECT_TRUE(a.isEquivalent(&b));

    const struct {
        const char* what;
        // The lambdas capture nothing, which is what lets them convert to a plain function
        // pointer.
        void (*change)(GFontRequest&);
    } differences[] = {
        {"face name", [](GFontRequest& r) { r.info.faceName = "Helvetica"; }},
        {"x scale", [](GFontRequest& r) { r.info.xScale = 1.5f; }},
        {"escapement", [](GFontRequest& r) { r.rendition.escapement = 90.0f; }},
        {"requested weight", [](GFontRequest& r) { r.rendition.requestedWeight = 700; }},
        {"auxiliary word", [](GFontRequest& r) { r.rendition.auxiliaryWord = 1; }},
        {"units per em", [](GFontRequest& r) { r.info.unitsPerEm = 2048; }},
    };
    for (const auto& d : differences) {
        SCOPED_TRACE(d.what);
        // Each case starts from a fresh copy, so a mismatch can come from that one field alone.
        GFontRequest changed = request;
        d.change(changed);
        GBitmapFontImp other(changed);
        EXPECT_FALSE(a.isEquivalent(&other));
    }
}

// The body's stored fields, written out from the field list of the stored
// form; `metrics` is the nullable reference written in the metrics' place.
std::string bodyFields(uint32_t key, uint32_t version, const std::string& metrics)
{
    const auto f32 = [](float value) { return u32(std::bit_cast<uint32_t>(value)); };
    // The order is the test: swapping two fields of equal size would still give the right length.
    // Angles are cut to whole degrees, 45.7 to 45 and 329.5 to 329, and the auxiliary value -5
    // appears as its two's complement word 0xFFFFFFFB.
    return u32(1)                                          // version word
        + u16(600) + u16(300) + u16(15) + u16(3) + u16(2)  // y and x resolution, ascent, leadings
        + u32(1) + u32(0) + u32(1)                         // italic, underline, strike-out
        + u16(700) + u32(16) + f32(1.5f) + f32(2.0f)       // weight, character set, scales
        + u16(20) + u32(1) + u32(48) + u16(9) + u16(17)    // em, fixed pitch, family, widths
        + u16(32) + u16(255) + u16(63) + u16(32)           // first, last, default, break
        + u32(7) + u32(7) + "Courier"                      // face name, binary stream form
        + u32(0) + u16(2048)                               // vertical, units per em
        + u32(45) + u32(329)                               // escapement, orientation in degrees
        + u16(400) + u32(0) + u32(1) + u32(0) + u32(2)     // requested weight, italic, underline, strike-out; flags
        + u32(90) + u32(0xFFFFFFFB) + u32(0xABCD)          // auxiliary angle, value, word
        + metrics + u32(key) + u32(version);
}

// These values mirror the literals in bodyFields, so a change in one place needs the same change
// in the other. Fields not set here, such as the underline and vertical flags, are expected as 0.
GFontRequest storedRequest()
{
    GFontRequest r;
    r.fontId = 12;
    r.info.yResolution = 600;
    r.info.xResolution = 300;
    r.info.ascent = 15;
    r.info.internalLeading = 3;
    r.info.externalLeading = 2;
    r.info.isItalic = 1;
    r.info.isStrikeOut = 1;
    r.info.weight = 700;
    r.info.characterSet = 16;
    r.info.xScale = 1.5f;
    r.info.yScale = 2.0f;
    r.info.emSize = 20;
    r.info.isFixedPitch = 1;
    r.info.family = 48;
    r.info.averageCharWidth = 9;
    r.info.maxCharWidth = 17;
    r.info.firstCharacter = 32;
    r.info.lastCharacter = 255;
    r.info.defaultCharacter = 63;
    r.info.breakCharacter = 32;
    r.info.faceName = "Courier";
    r.info.unitsPerEm = 2048;
    r.rendition.escapement = 45.7f;
    r.rendition.orientation = -30.5f;  // 329.5
    r.rendition.requestedWeight = 400;
    r.rendition.requestedUnderline = 1;
    r.rendition.flags = 2;
    r.rendition.auxiliaryAngle = 90.0f;
    r.rendition.auxiliaryValue = -5;
    r.rendition.auxiliaryWord = 0xABCD;
    return r;
}

TEST(FontBodyStoredFormTest, BodyFieldsInStoredOrder)
{
    GBitmapFontImp body(storedRequest());
    body.setFontVersion(7);
    // The mark and the user value are set to non-zero so that the zeros read back show that
    // neither is stored.
    body.setSaveMark(1);
    (void)body.setUserValue32(5);
    // A null reference is this character and a zero word. The new body has neither metrics nor a
    // glyph store, so it occurs twice in the expected bytes.
    const std::string nil = std::string("@") + u32(0);
    // The bitmap body adds its version word and the glyph store reference.
    const std::string expected = bodyFields(body.databaseKey(), 7, nil) + u32(1) + nil;
    const std::string bytes = kv::test::savedGuts(body);
    // Only the tail is compared, which leaves open what stands before the body's fields. The size
    // is checked first because the unsigned difference below would wrap if the bytes were too few.
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(hex(bytes.substr(bytes.size() - expected.size())), hex(expected));

    GBitmapFontImp back;
    kv::test::restoreGutsFrom(back, bytes);
    // Angles come back as whole degrees.
    GAngle angle;
    EXPECT_EQ(back.escapement(angle).degrees(), 45.0f);
    EXPECT_EQ(back.orientation(angle).degrees(), 329.0f);
    EXPECT_EQ(*back.faceName(), RWCString("Courier"));
    EXPECT_EQ(back.xScale(), 1.5f);
    EXPECT_EQ(back.unitsPerEm(), 2048);
    EXPECT_EQ(back.databaseKey(), body.databaseKey());
    EXPECT_EQ(back.fontVersion(), 7u);
    EXPECT_EQ(back.fontId(), 0);
    EXPECT_EQ(back.saveMark(), 0);
    EXPECT_EQ(back.userValue32(), 0);
    // The cut angles are whole degrees already, so a second save changes nothing.
    EXPECT_EQ(kv::test::savedGuts(back), bytes);
}

TEST(FontBodyStoredFormTest, AnotherVersionWordKeepsTheDefaults)
{
    GBitmapFontImp body(storedRequest());
    std::string bytes = kv::test::savedGuts(body);
    // Built for its length alone, which locates the version word. The version is 0 here because
    // this body never had one set.
    const std::string fields = bodyFields(body.databaseKey(), 0, std::string("@") + u32(0)) + u32(1) + "@" + u32(0);
    // Overwrites the first byte of the version word, so that the word is no longer 1.
    bytes[bytes.size() - fields.size()] = 2;
    GBitmapFontImp back;
    kv::test::restoreGutsFrom(back, bytes);
    EXPECT_EQ(back.emSize(), 0);
    EXPECT_TRUE(back.faceName()->isNull());
    EXPECT_EQ(back.databaseKey(), 0u);
}

}  // namespace
