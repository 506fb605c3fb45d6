// The version information of resource libraries compiled by kvrc: the
// translations, the texts of the current one, the fixed information and its
// place, and files without a readable version resource.
#include "platform/modules/Modules.h"
#include "platform/resources/ResourceFile.h"
#include "platform/resources/Resources.h"
#include "platform/text/TextConversion.h"
#include "tests/support/TempStateRoot.h"
#include "uiplugin/sheet/GFileVersionInfo.h"
#include "uiplugin/sheet/GVersionStrings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Checks the reading of version resources against a library with two translations, 0x409 and
// 0x407, and against damaged or missing resource files. An info object loads its block from a path
// or a module handle, and its text queries then follow the currently selected translation. Most
// queries return 1 or 0 and empty the caller's text on failure, so several tests fill the text
// with "old" beforehand. The broken files are made by reading the good resource file, cutting it
// and writing it to a temporary directory.
std::string utf8(const RWWString& text) { return kv::platform::utf16ToUtf8(text.str()); }

RWWString wide(const std::string& path) { return RWWString(kv::platform::utf8ToUtf16(path)); }

// A file that cannot be opened gives an empty vector and no error, so a caller has to notice the
// failure from the bytes.
std::vector<uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held before. With no bytes it still creates an empty file, which the
// damaged-file test uses to make a library that merely exists.
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class FileVersionInfoTest : public ::testing::Test {
protected:
    const std::string m_library = KV_TEST_TWO_LANGUAGES_PATH;
    kv::test::TempStateRoot m_root;
};

TEST_F(FileVersionInfoTest, TwoTranslationsAndTheTextsOfTheCurrentOne)
{
    GFileVersionInfo info(wide(m_library));
    ASSERT_EQ(info.hasBlock(), 1);
    EXPECT_EQ(info.translationCount(), 2u);
    EXPECT_EQ(info.currentIndex(), 0u);
    // 1200 is 0x04B0, so language and code page together give the 040904B0 used in the query for
    // the texts.
    EXPECT_EQ(info.currentTranslation(), GVersionTranslation(0x409, 1200));
    RWWString text;
    // The query "\StringFileInfo\040904B0\FileVersion".
    EXPECT_EQ(info.fileVersion(text), 1);
    EXPECT_EQ(utf8(text), "3.1.0.7");
    EXPECT_EQ(info.comments(text), 1);
    EXPECT_EQ(utf8(text), "");
    // Only the other translation has it.
    text = RWWString(u"old");
    EXPECT_EQ(info.legalCopyright(text), 0);
    EXPECT_EQ(utf8(text), "");

    // With two translations only 0 and 1 can be selected. A refused index leaves the current one
    // as it was, and -1 is refused here although translationAt accepts it.
    EXPECT_EQ(info.selectTranslation(2), 0);
    EXPECT_EQ(info.selectTranslation(-1), 0);
    EXPECT_EQ(info.currentIndex(), 0u);
    EXPECT_EQ(info.selectTranslation(1), 1);
    EXPECT_EQ(info.currentTranslation(), GVersionTranslation(0x407, 1252));
    EXPECT_EQ(info.fileVersion(text), 1);
    EXPECT_EQ(utf8(text), "3.1.0.7 (de)");
    EXPECT_EQ(info.legalCopyright(text), 1);
    EXPECT_EQ(utf8(text), "Korvane Druck");
    EXPECT_EQ(info.companyName(text), 0);

    GVersionTranslation pair;
    // Here -1 means the current translation, which is index 1 by now.
    EXPECT_EQ(info.translationAt(pair, -1), 1);
    EXPECT_EQ(pair, GVersionTranslation(0x407, 1252));
    EXPECT_EQ(info.translationAt(pair, 0), 1);
    EXPECT_EQ(pair, GVersionTranslation(0x409, 1200));
    EXPECT_EQ(info.translationAt(pair, 2), 0);

    // The pair of the index with the texts of the current translation.
    GVersionStrings strings;
    // Index 0 decides only the pair that is reported, while the texts come from translation 1,
    // which is still selected. The call succeeds even though the company name is missing there,
    // and that field is left empty.
    EXPECT_EQ(info.allStrings(strings, 0), 1);
    EXPECT_EQ(strings.translation, GVersionTranslation(0x409, 1200));
    EXPECT_EQ(utf8(strings.fileVersion), "3.1.0.7 (de)");
    EXPECT_EQ(utf8(strings.legalCopyright), "Korvane Druck");
    EXPECT_EQ(utf8(strings.companyName), "");
    EXPECT_EQ(info.allStrings(strings, 5), 0);
}

TEST_F(FileVersionInfoTest, TheFixedInformationOfALibrarySitsAtByteForty)
{
    GFileVersionInfo info(wide(m_library));
    ASSERT_EQ(info.hasBlock(), 1);
    EXPECT_EQ(info.kind(), GFileVersionInfo::eKind_32Bit);
    EXPECT_EQ(info.is32BitBlock(), 1);
    // The block's header has three 16-bit fields, 6 bytes, followed by the key VS_VERSION_INFO
    // with its terminator, 16 UTF-16 units or 32 bytes. That makes 38, which is padded to the next
    // multiple of 4, giving 40.
    EXPECT_EQ(info.fixedInfoOffset(), 40u);
    VS_FIXEDFILEINFO fixed {};
    ASSERT_EQ(info.copyFixedInfo(fixed), 1);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00030001u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00000007u);
    EXPECT_EQ(fixed.dwFileType, 2u);
    ASSERT_NE(info.fixedInfo(), nullptr);
    EXPECT_EQ(info.fixedInfo()->dwProductVersionMS, 0x00030001u);
}

TEST_F(FileVersionInfoTest, ACopyHasItsOwnBlock)
{
    // Declared outside the inner block so that it outlives its source. If the two shared one
    // block, the reads below would use memory that has already been released.
    GFileVersionInfo copy;
    {
        GFileVersionInfo info(wide(m_library));
        // Selecting the second translation first shows that the copy takes over the selection as
        // well as the block.
        ASSERT_EQ(info.selectTranslation(1), 1);
        copy = info;
    }
    EXPECT_EQ(copy.hasBlock(), 1);
    EXPECT_EQ(copy.translationCount(), 2u);
    EXPECT_EQ(copy.currentTranslation(), GVersionTranslation(0x407, 1252));
    RWWString text;
    EXPECT_EQ(copy.legalCopyright(text), 1);
    EXPECT_EQ(utf8(text), "Korvane Druck");
    GFileVersionInfo again(copy);
    EXPECT_EQ(again.fixedInfoOffset(), 40u);
}

TEST_F(FileVersionInfoTest, FilesWithoutAReadableVersionGiveNoBlock)
{
    namespace fs = std::filesystem;
    // A resource file without a version resource, one whose version block is
    // cut short, one that is itself cut short, and no file at all.
    const std::vector<uint8_t> compiled = fileBytes(kv::platform::resourceFileFor(m_library));
    const auto resources = kv::platform::readResourceFile(compiled.data(), compiled.size());
    ASSERT_TRUE(resources);
    auto cutBlock = *resources;
    ASSERT_FALSE(cutBlock.empty());
    // Halves the data of the first resource only. The file written from it is well formed as a
    // container, so the damage is met when the version block itself is read.
    cutBlock.front().data.resize(cutBlock.front().data.size() / 2);
    const std::vector<uint8_t> whole = kv::platform::writeResourceFile(*resources);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } files[] = {
        {"none.dll", kv::platform::writeResourceFile({})},
        {"cutblock.dll", kv::platform::writeResourceFile(cutBlock)},
        {"cutfile.dll", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2))},
        {"absent.dll", {}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const fs::path path = m_root.path() / f.name;
        // Empty bytes stand for the absent file, for which nothing is written at all. The others
        // get an empty library file plus the resource file that belongs to its path.
        if (!f.bytes.empty()) {
            writeBytes(path, {});
            writeBytes(kv::platform::resourceFileFor(path.string()), f.bytes);
        }
        GFileVersionInfo info(wide(path.string()));
        EXPECT_EQ(info.hasBlock(), 0);
        EXPECT_EQ(info.translationCount(), 0u);
        EXPECT_EQ(info.currentTranslation(), GVersionTranslation());
        EXPECT_EQ(info.kind(), GFileVersionInfo::eKind_Unknown);
        EXPECT_EQ(info.blockKind(), 0);
        EXPECT_EQ(info.fixedInfo(), nullptr);
        RWWString text(u"old");
        EXPECT_EQ(info.fileVersion(text), 0);
        EXPECT_EQ(utf8(text), "");
        // Copying an object that has no block must also work and leave the copy without one.
        GFileVersionInfo copy;
        copy = info;
        EXPECT_EQ(copy.hasBlock(), 0);
        EXPECT_EQ(copy.fixedInfo(), nullptr);
    }
}

TEST_F(FileVersionInfoTest, TheNamesOfLanguagesAndCodePages)
{
    const struct {
        uint16_t language, codePage;
        int languageKnown;
        const char* languageName;
        int codePageKnown;
        const char* codePageName;
    } cases[] = {
        {0x409, 1252, 1, "English (United States)", 1, "Windows, Multilingual"},
        {0x407, 1200, 1, "German (Germany)", 1, "Unicode"},
        {0x411, 932, 1, "Japanese", 1, "Windows, Japan (Shift - JIS X-0208)"},
        {0x000, 0, 1, "Language Neutral", 1, "7-bit ASCII"},
        {0x7FFF, 1257, 0, "", 0, ""},
    };
    // An unknown language or code page returns 0 and empties the text, which is why it is refilled
    // with "old" for each case. Zero counts as known for both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const GVersionTranslation translation(c.language, c.codePage);
        RWWString text(u"old");
        EXPECT_EQ(translation.languageName(text), c.languageKnown);
        EXPECT_EQ(utf8(text), c.languageName);
        EXPECT_EQ(translation.codePageName(text), c.codePageKnown);
        EXPECT_EQ(utf8(text), c.codePageName);
    }
}

TEST_F(FileVersionInfoTest, AModuleIsReadThroughItsFile)
{
    // The library is opened as data, which is enough because the info object only needs to find
    // the file behind the handle. The path it reports must be the one that was loaded.
    HMODULE module = LoadLibraryExA(m_library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    GFileVersionInfo info(module);
    EXPECT_EQ(utf8(info.path()), m_library);
    EXPECT_EQ(info.translationCount(), 2u);
    FreeLibrary(module);
}

}  // namespace
