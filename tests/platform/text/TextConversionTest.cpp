/*
 * Pins down narrow-to-UTF-16 conversion at two levels: string helpers that take a charset name or
 * a fixed encoding, and the Win32-style calls that take a code page number, a length and a buffer.
 * With replaceable text, the charset helpers return false yet still fill the output, so the tests
 * check result and text separately. The Win32-style calls answer a count, with 0 for failure and
 * the reason in the last error. The ANSI helpers take their code page from the environment, which
 * one test changes and restores.
 */
#include "platform/text/TextConversion.h"

#include "platform/text/CodePage.h"

#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

using namespace kv::platform;

TEST(TextConversionTest, CodePagesRoundTripThroughUtf16)
{
    // The bytes D6 D0 in 936 and A4 A4 in 950 both give 中, so a row passes only if its own code
    // page is used. The last row passes a length of 3 because a plain literal would end at the
    // embedded NUL.
    const struct {
        UINT codePage;
        std::string narrow;
        std::u16string wide;
    } cases[] = {
        {1252, "Caf\xE9 \x80", u"Café €"},
        {1250, "\x8A\xE8", u"Šč"},
        {1251, "\xCF\xF0\xE8", u"При"},
        {932, "\x93\xFA\x96\x7B", u"日本"},
        {936, "\xD6\xD0", u"中"},
        {949, "\xC7\xD1", u"한"},
        {950, "\xA4\xA4", u"中"},
        {874, "\xA1", u"ก"},
        {CP_UTF8, "\xE2\x82\xAC", u"€"},
        {1252, std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        std::string charset = charsetOfCodePage(c.codePage);
        std::u16string wide;
        ASSERT_TRUE(toUtf16(c.narrow, charset.c_str(), wide));
        EXPECT_EQ(wide, c.wide);
        std::string narrow;
        ASSERT_TRUE(fromUtf16(c.wide, charset.c_str(), narrow));
        EXPECT_EQ(narrow, c.narrow);
    }
}

TEST(TextConversionTest, UnconvertibleTextIsReplacedAndReported)
{
    std::string narrow;
    EXPECT_FALSE(fromUtf16(u"a日b", "CP1252", narrow));
    EXPECT_EQ(narrow, "a?b");
    std::u16string wide;
    // The literal is split because a hex escape takes every hex digit after it: "\xFFb" would be
    // read as one escape. The expected text below is split for the same reason.
    EXPECT_FALSE(toUtf16("a\xFF"
                         "b",
        "UTF-8", wide));
    EXPECT_EQ(wide,
        u"a\xFFFD"
        u"b");
    // The output still holds the previous result here, so the empty check proves that an unknown
    // charset clears it.
    EXPECT_FALSE(toUtf16("abc", "NO-SUCH-SET", wide));
    EXPECT_TRUE(wide.empty());
    // A lone surrogate cannot go to UTF-8.
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "?");
}

// ASCII text is widened and narrowed without a converter: the answers are
// the converter's, for ASCII and for text with any other byte in it.
TEST(TextConversionTest, Utf8AndUtf16AgreeWithTheConverterWithOrWithoutAscii)
{
    const std::string texts[] = {"", "KV Quillmark Q30/Q80", std::string("a\0b", 3), "\x7F~", "Caf\xC3\xA9",
        "\xE4\xB8\xAD", "tail \xFF", "\xC3"};
    // Results are ignored because the rows with invalid bytes return false; only the text must
    // agree. The way back starts from the converted text, so a bad byte is compared as an encoded
    // U+FFFD, not as the original byte.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::u16string converted;
        (void)toUtf16(text, "UTF-8", converted);
        EXPECT_EQ(utf8ToUtf16(text), converted);
        std::string back;
        (void)fromUtf16(converted, "UTF-8", back);
        EXPECT_EQ(utf16ToUtf8(converted), back);
    }
    EXPECT_EQ(utf16ToUtf8(u"Q80 \u20AC"), "Q80 \xE2\x82\xAC");
    EXPECT_EQ(utf8ToUtf16(std::string("x\0", 2)), std::u16string(u"x\0", 2));
}

TEST(TextConversionTest, AnsiFollowsTheHostCodePage)
{
    kv::test::TempStateRoot root;
    EXPECT_EQ(ansiToUtf16("\xE9"), u"é");
    // The same byte E9 now reads as й instead of é, so the setting must take effect even after an
    // earlier conversion in this process.
    setenv("KV_HOST_ANSI_CODEPAGE", "WINDOWS-1251", 1);
    EXPECT_EQ(ansiToUtf16("\xE9"), u"й");
    EXPECT_EQ(utf16ToAnsi(u"й"), "\xE9");
    unsetenv("KV_HOST_ANSI_CODEPAGE");
}

TEST(TextConversionTest, CaseFoldingComparesNamesAsWindowsDoes)
{
    EXPECT_TRUE(equalsIgnoreCase(u"Software\\Korvane", u"SOFTWARE\\korvane"));
    EXPECT_TRUE(equalsIgnoreCase(u"Ärger", u"äRGER"));
    EXPECT_TRUE(equalsIgnoreCase(u"Привет", u"ПРИВЕТ"));
    EXPECT_FALSE(equalsIgnoreCase(u"abc", u"abd"));
    EXPECT_FALSE(equalsIgnoreCase(u"abc", u"ab"));
    // A plain code unit comparison would give the opposite sign, as 'a' (0x61) is above 'B'
    // (0x42).
    EXPECT_LT(compareIgnoreCase(u"alpha", u"BETA"), 0);
    EXPECT_GT(compareIgnoreCase(u"beta", u"ALPHA"), 0);
    EXPECT_LT(compareIgnoreCase(u"ab", u"ABC"), 0);
}

TEST(CodePageTest, MultiByteToWideCharFollowsTheSizeProtocol)
{
    // -1 counts the terminating NUL; a zero size asks for the size.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "Caf\xE9", -1, nullptr, 0), 5);
    char16_t buffer[8] = {};
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "Caf\xE9", -1, buffer, 8), 5);
    EXPECT_EQ(std::u16string(buffer), u"Café");
    // An explicit length counts just those bytes, so no terminator is included in the 2.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "Caf\xE9", 2, buffer, 8), 2);

    char16_t small[3] = {u'x', u'x', u'x'};
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "Caf\xE9", -1, small, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(small[0], u'x');  // nothing written on failure
}

TEST(CodePageTest, ConversionFailuresSetTheLastError)
{
    char16_t wide[8];
    char narrow[8];
    const struct {
        const char* what;
        std::function<int()> call;
        LONG error;
    } cases[] = {
        {"unknown code page", [&] { return MultiByteToWideChar(437, 0, "a", 1, wide, 8); }, ERROR_INVALID_PARAMETER},
        {"zero length", [&] { return MultiByteToWideChar(1252, 0, "a", 0, wide, 8); }, ERROR_INVALID_PARAMETER},
        {"null input", [&] { return MultiByteToWideChar(1252, 0, nullptr, 1, wide, 8); }, ERROR_INVALID_PARAMETER},
        {"invalid UTF-8, strict",
            [&] { return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3", 1, wide, 8); },
            ERROR_NO_UNICODE_TRANSLATION},
        {"default char with UTF-8", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 8, "?", nullptr); },
            ERROR_INVALID_PARAMETER},
        {"output too small", [&] { return WideCharToMultiByte(1252, 0, u"abc", 3, narrow, 2, nullptr, nullptr); },
            ERROR_INSUFFICIENT_BUFFER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Several rows in a row expect the same error, so without this reset one left by an
        // earlier row could pass for the current one.
        SetLastError(0);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(GetLastError(), DWORD(c.error));
    }
    // Without the strict flag the bad byte becomes U+FFFD.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3", 1, wide, 8), 1);
    EXPECT_EQ(wide[0], char16_t(0xFFFD));
}

TEST(CodePageTest, WideCharToMultiByteUsesTheDefaultChar)
{
    char narrow[8] = {};
    BOOL usedDefault = FALSE;
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"a日", -1, narrow, 8, "#", &usedDefault), 3);
    EXPECT_STREQ(narrow, "a#");
    EXPECT_EQ(usedDefault, TRUE);
    // The two characters take two bytes each, hence 4. The flag is still TRUE from the call above,
    // so this also shows that a size query resets it.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"日本", 2, nullptr, 0, nullptr, &usedDefault), 4);
    EXPECT_EQ(usedDefault, FALSE);
}

}  // namespace
