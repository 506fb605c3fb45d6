// The process's font table: the fonts folder under the state root and the
// files added, as fontconfig's application fonts.
#include "platform/dc/FontTable.h"

#include "platform/host/HostConfig.h"
#include "tests/support/TempStateRoot.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// The tests copy their fonts from here, so these files must be installed; without them copy_file
// throws and the test fails before its first check.
const std::filesystem::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

// Asks fontconfig rather than the table under test. A null configuration means the current one,
// and FcSetApplication leaves out the system's own fonts, so exact comparisons hold whatever else
// is installed. The std::set folds several faces of one file into a single path.
std::set<std::string> applicationFonts()
{
    std::set<std::string> files;
    FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    // The set can be null when no application font is present; that gives an empty result, which
    // the test relies on after the removals.
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        // The string belongs to the pattern, so it is copied and not freed.
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            files.insert(reinterpret_cast<const char*>(file));
    }
    return files;
}

struct Seen {
    std::vector<std::string> fullNames;
    std::vector<DWORD> types;
    int stopAfter = 1000;
};

// lParam carries the Seen to fill. The answer turns to 0 once stopAfter names are held: with 2,
// the first call returns 1 and the second 0.
int collectFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM lParam)
{
    auto* seen = reinterpret_cast<Seen*>(lParam);
    // The enumeration passes an ENUMLOGFONTEXA whose first member is the LOGFONTA, so the wider
    // view reaches the full name.
    const auto* face = reinterpret_cast<const ENUMLOGFONTEXA*>(font);
    seen->fullNames.push_back(reinterpret_cast<const char*>(face->elfFullName));
    seen->types.push_back(type);
    return static_cast<int>(seen->fullNames.size()) < seen->stopAfter ? 1 : 0;
}

TEST(FontTableTest, TheFontsFolderAndAddedFilesAreInTheFontSet)
{
    kv::test::TempStateRoot root;
    std::filesystem::path fonts = kv::platform::HostConfig::windowsDirectory() / "fonts";
    std::filesystem::create_directories(fonts);
    // This font lies in the fonts folder and is never added by call, while the serif one lies
    // outside it and must stay unknown until AddFontResourceA.
    std::filesystem::copy_file(kDejaVu / "DejaVuSansMono.ttf", fonts / "DejaVuSansMono.ttf");
    std::filesystem::copy_file(kDejaVu / "DejaVuSerif.ttf", root.path() / "DejaVuSerif.ttf");
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // file is offered as a font.
    std::ofstream(root.path() / "notafont.ttf") << "plain text";

    LOGFONTA wanted {};
    // Lower case on purpose: the family must be matched without regard to case.
    std::snprintf(wanted.lfFaceName, LF_FACESIZE, "dejavu sans mono");
    Seen seen;
    // The result is the callback's last answer, so 1 means the enumeration ran to its end.
    EXPECT_EQ(EnumFontFamiliesExA(nullptr, &wanted, collectFace, reinterpret_cast<LPARAM>(&seen), 0), 1);
    auto regular = std::find(seen.fullNames.begin(), seen.fullNames.end(), "DejaVu Sans Mono");
    ASSERT_NE(regular, seen.fullNames.end());
    // Both vectors grow by one in each callback, so the name's index also finds its type.
    EXPECT_EQ(seen.types[regular - seen.fullNames.begin()], TRUETYPE_FONTTYPE);
    EXPECT_EQ(applicationFonts(), std::set<std::string> {(fonts / "DejaVuSansMono.ttf").string()});

    std::string added = (root.path() / "DejaVuSerif.ttf").string();
    // The answer is the number of fonts added, hence 0 for the text file and for the missing one.
    EXPECT_EQ(AddFontResourceA(added.c_str()), 1);
    EXPECT_EQ(applicationFonts().count(added), 1u);
    EXPECT_EQ(AddFontResourceA((root.path() / "notafont.ttf").c_str()), 0);
    EXPECT_EQ(AddFontResourceA((root.path() / "none.ttf").c_str()), 0);

    EXPECT_TRUE(RemoveFontResourceA(added.c_str()));
    EXPECT_TRUE(RemoveFontResourceA((fonts / "DejaVuSansMono.ttf").c_str()));
    EXPECT_TRUE(applicationFonts().empty());
    // The file was already removed above, so a second removal has nothing to take out.
    EXPECT_FALSE(RemoveFontResourceA(added.c_str()));

    // A callback's 0 ends the enumeration.
    wanted.lfFaceName[0] = 0;
    // The earlier names must go as well, since stopAfter is compared with the whole length of the
    // list.
    seen = {};
    seen.stopAfter = 2;
    EXPECT_EQ(EnumFontFamiliesExA(nullptr, &wanted, collectFace, reinterpret_cast<LPARAM>(&seen), 0), 0);
    EXPECT_EQ(seen.fullNames.size(), 2u);
}

struct Families {
    std::vector<std::u16string> names;
    std::vector<BYTE> characterSets;
    std::vector<DWORD> types;
    int stopAfter = 1000;
};

int collectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM lParam)
{
    auto* seen = reinterpret_cast<Families*>(lParam);
    seen->names.emplace_back(font->lfFaceName);
    seen->characterSets.push_back(font->lfCharSet);
    seen->types.push_back(type);
    return static_cast<int>(seen->names.size()) < seen->stopAfter ? 1 : 0;
}

// One entry per family, whatever its number of faces, named or not; outline
// fonts carry the TrueType bit and a family covering Latin letters the ANSI
// character set.
TEST(FontTableTest, EachOutlineFamilyIsEnumeratedOnceWithItsCharacterSet)
{
    kv::test::TempStateRoot root;
    std::filesystem::path fonts = kv::platform::HostConfig::windowsDirectory() / "fonts";
    std::filesystem::create_directories(fonts);
    // Two faces of one family: an enumeration by face would report the name twice.
    for (const char* file : {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"})
        std::filesystem::copy_file(kDejaVu / file, fonts / file);

    Families all;
    EXPECT_EQ(EnumFontFamiliesW(nullptr, nullptr, collectFamily, reinterpret_cast<LPARAM>(&all)), 1);
    EXPECT_EQ(std::count(all.names.begin(), all.names.end(), u"DejaVu Sans Mono"), 1);
    // A set drops duplicates, so equal sizes prove that no family came twice.
    EXPECT_EQ(std::set<std::u16string>(all.names.begin(), all.names.end()).size(), all.names.size());
    EXPECT_TRUE(std::all_of(all.types.begin(), all.types.end(), [](DWORD type) { return type == TRUETYPE_FONTTYPE; }));

    // "DejaVu Sans Mono Bold" is the full name of a face, not a family, and so finds nothing.
    const struct {
        const char16_t* family;
        size_t found;
    } cases[] = {{u"dejavu sans MONO", 1}, {u"DejaVu Sans Mono Bold", 0}, {u"No Such Family", 0}};
    for (const auto& c : cases) {
        Families named;
        // The answer is 1 even where no family matches and the callback never runs.
        EXPECT_EQ(EnumFontFamiliesW(nullptr, c.family, collectFamily, reinterpret_cast<LPARAM>(&named)), 1);
        ASSERT_EQ(named.names.size(), c.found);
        if (c.found) {
            EXPECT_EQ(named.names[0], u"DejaVu Sans Mono");
            EXPECT_EQ(named.characterSets[0], ANSI_CHARSET);
        }
    }
    Families first;
    first.stopAfter = 1;
    EXPECT_EQ(EnumFontFamiliesW(nullptr, nullptr, collectFamily, reinterpret_cast<LPARAM>(&first)), 0);
    EXPECT_EQ(first.names.size(), 1u);
    EXPECT_EQ(EnumFontFamiliesW(nullptr, nullptr, nullptr, 0), 0);
}

}  // namespace
