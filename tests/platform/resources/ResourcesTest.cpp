/*
 * Checks how resources compiled for the test module are found, loaded and parsed, from the
 * Win32-style calls down to the file that holds them. The fixture tests load the module, find a
 * resource by type, name and language, and compare its bytes or hand them to the template parsers.
 * The tests without the fixture work on the bytes of the compiled file or of written templates,
 * and cut or patch them to show that the readers refuse damage. One of them puts a damaged file
 * beside a copy of the module and follows the error up to the find calls.
 */
#include "platform/resources/Resources.h"

#include "platform/host/HostConfig.h"
#include "platform/modules/Modules.h"
#include "platform/resources/ResourceFile.h"
#include "platform/resources/Templates.h"
#include "tests/platform/modules/TestModuleIds.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The handle must be a found one: callers assert that it is not null before they come here.
std::vector<uint8_t> bytesOf(HMODULE module, HRSRC resource)
{
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, resource)));
    return std::vector<uint8_t>(data, data + SizeofResource(module, resource));
}

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_module = LoadLibraryA("kvtestmodule");
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override { FreeLibrary(m_module); }

    kv::test::TempStateRoot m_root;  // the driver directory is searched first
    HMODULE m_module = nullptr;
};

TEST_F(ResourcesTest, FindsByTypeIdAndLanguageFallingBackToNeutral)
{
    const std::vector<uint8_t> neutral = {1, 0, 2, 0, 0, 0, 'a', 'b'};
    const std::vector<uint8_t> french = {3, 0};
    const std::vector<uint8_t> frenchOnly = {4, 0};
    // The search goes from the exact language to its primary language, then to neutral. MAKELANGID
    // puts the sublanguage above bit 10, so French (France) is 0x01 << 10 | 0x0C = 0x040C and
    // falls back to 0x000C.
    const struct {
        WORD id;
        WORD language;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {IDR_TABLE, MAKELANGID(0x0C, 0x01), french},  // French (France): French neutral
        {IDR_TABLE, MAKELANGID(0x0C, 0x00), french},
        {IDR_TABLE, MAKELANGID(0x07, 0x01), neutral},  // German: the neutral one
        {IDR_TABLE, LANG_NEUTRAL, neutral},            // as FindResource
        {IDR_FRENCH_ONLY, LANG_NEUTRAL, frenchOnly},   // any language as last resort
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " language " << c.language);
        // The Ex calls take the type before the name, the reverse of FindResource.
        HRSRC found = FindResourceExW(m_module, RT_RCDATA, MAKEINTRESOURCEW(c.id), c.language);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(bytesOf(m_module, found), c.bytes);
    }
    HRSRC plain = FindResourceA(m_module, MAKEINTRESOURCEA(IDR_TABLE), RT_RCDATA);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(bytesOf(m_module, plain), neutral);
    // Cleared first, so that an error left by an earlier call cannot satisfy the check below.
    SetLastError(0);
    // Taking any language at all is kept for a neutral request. 0x0407 names German (Germany), so
    // a resource that exists in French alone is not found.
    EXPECT_EQ(FindResourceExA(m_module, RT_RCDATA, MAKEINTRESOURCEA(IDR_FRENCH_ONLY), 0x0407), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
}

TEST_F(ResourcesTest, FindsNamesAndCustomTypes)
{
    // Empty bytes mark a lookup that must fail. "#100" is read as the number 100 and finds the
    // same data as the ID would. "Job" exists under "pcljob" but not under type 2830, so a name
    // counts only within its type.
    const struct {
        LPCSTR name;
        LPCSTR type;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"capdata", RT_RCDATA, {0x56, 0x4B, 0, 0}},
        {"#100", RT_RCDATA, {1, 0, 2, 0, 0, 0, 'a', 'b'}},
        {MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(2830), {'@', 'P', 'J', 'L'}},
        {"JOB", "#2830", {}},
        {"Job", "pcljob", {'H', 0, 'i', 0}},
    };
    for (const auto& c : cases) {
        // An integer name is a small number inside a pointer. Printed as a string, 101 would be
        // read as an address.
        SCOPED_TRACE(IS_INTRESOURCE(c.name) ? "id" : c.name);
        HRSRC found = FindResourceA(m_module, c.name, c.type);
        if (c.bytes.empty()) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(bytesOf(m_module, found), c.bytes);
    }
    // A bitmap keeps its info header and bits, not the file header.
    HRSRC bitmap = FindResourceW(m_module, MAKEINTRESOURCEW(IDB_PIXEL), RT_BITMAP);
    ASSERT_NE(bitmap, nullptr);
    // 40 bytes of info header and 4 of bits, as bitmap rows are padded to a multiple of 4. With
    // the 14-byte file header it would be 58.
    EXPECT_EQ(SizeofResource(m_module, bitmap), 44u);
}

TEST_F(ResourcesTest, MissingResourcesAnswerTheirErrors)
{
    // The type is judged before the name: where both are unknown, the error is the one for the
    // type. A null module means the program itself, while a value that is no module at all is an
    // invalid handle.
    const struct {
        HMODULE module;
        LPCWSTR name;
        LPCWSTR type;
        LONG error;
    } cases[] = {
        {m_module, MAKEINTRESOURCEW(999), RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {m_module, MAKEINTRESOURCEW(IDR_TABLE), RT_ICON, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {m_module, u"NOSUCH", u"NOSUCHTYPE", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {nullptr, MAKEINTRESOURCEW(1), RT_RCDATA, ERROR_RESOURCE_DATA_NOT_FOUND},  // the test program has none
        {reinterpret_cast<HMODULE>(uintptr_t {0x12345678}), MAKEINTRESOURCEW(1), RT_RCDATA, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        SetLastError(0);
        EXPECT_EQ(FindResourceW(c.module, c.name, c.type), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    }
    // The address of a local variable is no resource of the module. Both calls have to notice that
    // and answer null or 0 instead of reading through it.
    int notAResource = 0;
    EXPECT_EQ(LoadResource(m_module, reinterpret_cast<HRSRC>(&notAResource)), nullptr);
    EXPECT_EQ(SizeofResource(m_module, reinterpret_cast<HRSRC>(&notAResource)), 0u);
}

TEST_F(ResourcesTest, LoadStringFollowsTheBufferSizeProtocol)
{
    char16_t buffer[64];
    // The answer counts characters without the terminator: "One (US)" is 8.
    EXPECT_EQ(LoadStringW(m_module, IDS_ONE, buffer, 64), 8);  // US English first
    EXPECT_EQ(std::u16string(buffer), u"One (US)");
    // A string's block is ID / 16 + 1 and its index ID % 16. So 15 is index 15 of block 1, and 16
    // is index 0 of block 2.
    EXPECT_EQ(LoadStringW(m_module, IDS_FIFTEEN, buffer, 64), 7);  // last of block 1
    EXPECT_EQ(std::u16string(buffer), u"Fifteen");
    EXPECT_EQ(LoadStringW(m_module, IDS_SIXTEEN, buffer, 64), 7);  // first of block 2, neutral
    EXPECT_EQ(std::u16string(buffer), u"Sixteen");
    // Cut to the buffer, terminated.
    EXPECT_EQ(LoadStringW(m_module, IDS_FIFTEEN, buffer, 4), 3);
    // A size of 4 holds three characters and the terminator. With a size of 1, as next, only the
    // terminator fits and the count is 0.
    EXPECT_EQ(std::u16string(buffer), u"Fif");
    EXPECT_EQ(LoadStringW(m_module, IDS_FIFTEEN, buffer, 1), 0);
    EXPECT_EQ(buffer[0], u'\0');
    // A zero size answers a read-only pointer to the unterminated string.
    const char16_t* direct = nullptr;
    // With size 0 the buffer argument is really the address of a pointer, hence the cast. The call
    // stores the string's place there and answers its length, which is the only sign of where the
    // text ends.
    EXPECT_EQ(LoadStringW(m_module, IDS_SIXTEEN, reinterpret_cast<LPWSTR>(&direct), 0), 7);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(std::u16string(direct, 7), u"Sixteen");
    // Missing and empty strings, and IDs in blocks that do not exist.
    // IDS_EMPTY is empty; 2 is in the US block 1, which hides the neutral block.
    for (UINT id : {UINT {IDS_EMPTY}, UINT {2}, UINT {5000}, UINT {0x10000}}) {
        // The mark shows that a failed load still writes a terminator. 5000 would be in block 313,
        // which the module lacks. 0x10000 is past the 16-bit IDs and must not wrap round to 0.
        buffer[0] = u'x';
        EXPECT_EQ(LoadStringW(m_module, id, buffer, 64), 0) << id;
        EXPECT_EQ(buffer[0], u'\0');
    }
}

TEST_F(ResourcesTest, LoadStringAConvertsToTheAnsiCodePage)
{
    char buffer[16];
    EXPECT_EQ(LoadStringA(m_module, IDS_GREETING, buffer, sizeof buffer), 5);
    // The literal is split because a hex escape takes every hex digit that follows: "\xDFe" would
    // be one escape, not two characters.
    EXPECT_STREQ(buffer,
        "Gr\xFC\xDF"
        "e");
    EXPECT_EQ(LoadStringA(m_module, IDS_GREETING, buffer, 3), 2);
    EXPECT_STREQ(buffer, "Gr");
    // Size 0 gives the narrow call nothing to write to. It answers 0, not a pointer as the wide
    // call does.
    EXPECT_EQ(LoadStringA(m_module, IDS_ONE, buffer, 0), 0);
}

TEST_F(ResourcesTest, DialogAndMenuTemplatesReadBack)
{
    HRSRC found = FindResourceW(m_module, MAKEINTRESOURCEW(IDD_SETTINGS), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    const auto bytes = bytesOf(m_module, found);
    const auto dialog = kv::platform::parseDialogTemplate(bytes.data(), bytes.size());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->caption, u"Settings");
    EXPECT_EQ(dialog->fontFace, u"MS Shell Dlg");
    EXPECT_EQ(dialog->pointSize, 8);
    // The parts are popup, system menu, modal frame and caption, together 0x80C80080. The font bit
    // 0x40 is not among them although the dialog has a font: the parsed form tells of it through
    // fontFace and pointSize.
    EXPECT_EQ(dialog->style, 0x80000000u | 0x00080000u | 0x80u | 0x00C00000u);
    EXPECT_EQ(dialog->cx, 200);
    constexpr uint32_t kChild = 0x50000000u;
    // Controls come in template order, each with ID, style, position, size, class and text. Static
    // controls without an ID of their own carry 0xFFFFFFFF. The last one names its icon by number,
    // which the parser gives as the text "#300".
    const kv::platform::DialogControl expected[] = {
        {0xFFFFFFFFu, kChild | 0x00020000u, 0, 7, 9, 40, 8, u"Static", u"&Name:"},
        {IDC_NAME, kChild | 0x00010000u | 0x00800000u | 0x80u, 0, 50, 7, 140, 12, u"Edit", u""},
        {IDC_ENABLE, kChild | 0x00010000u | 3u, 0, 7, 30, 80, 10, u"Button", u"Enable"},
        {1, kChild | 1u, 0, 90, 80, 50, 14, u"Button", u"OK"},
        {0xFFFFFFFFu, kChild | 3u, 0, 150, 30, 0, 0, u"Static", u"#300"},
    };
    // The counts must agree before the loop, which indexes the parsed controls by the expected
    // ones.
    ASSERT_EQ(dialog->controls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(dialog->controls[i], expected[i]) << "control " << i;

    found = FindResourceW(m_module, MAKEINTRESOURCEW(IDM_TRAY), RT_MENU);
    ASSERT_NE(found, nullptr);
    const auto menuBytes = bytesOf(m_module, found);
    const auto menu = kv::platform::parseMenuTemplate(menuBytes.data(), menuBytes.size());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->size(), 1u);
    const auto& popup = menu->front();
    EXPECT_EQ(popup.text, u"&Printer");
    // The flags are compared whole. The stored format marks the last item of each level with an
    // end flag, and the parser must not pass that on, neither here nor for the last child below.
    EXPECT_EQ(popup.flags, kv::platform::MF_POPUP);
    ASSERT_EQ(popup.children.size(), 3u);
    EXPECT_EQ(popup.children[0].id, uint32_t {IDM_OPEN});
    EXPECT_EQ(popup.children[1].flags, kv::platform::MF_SEPARATOR);
    EXPECT_EQ(popup.children[2].flags, kv::platform::MF_GRAYED);
    EXPECT_EQ(popup.children[2].text, u"E&xit");
}

// A file that cannot be opened gives an empty vector, so callers check what they read.
std::vector<uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The module is built beside the test program, so its path comes from the running executable and
// not from the working directory.
fs::path compiledResources()
{
    return kv::platform::resourceFileFor(fs::canonical("/proc/self/exe").parent_path() / "libkvtestmodule.so");
}

TEST(ResourceFileTest, EveryTruncationIsRefused)
{
    const auto bytes = readFile(compiledResources());
    // The whole file must be readable first. Otherwise refusing its prefixes would prove nothing,
    // and with an empty file the loop would not run at all.
    ASSERT_TRUE(kv::platform::readResourceFile(bytes.data(), bytes.size()));
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(kv::platform::readResourceFile(bytes.data(), size)) << size;
}

TEST(ResourceFileTest, BadHeaderAndEntryFieldsAreRefused)
{
    const auto good = readFile(compiledResources());
    // Writes the value low byte first, as the file stores its numbers.
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Each case overwrites one 32-bit field. The file header takes bytes 0 to 15 and the first
    // entry starts at 16. The large data offset is a trap for 32-bit sums: 0xFFFFFFF0 + 0x20 wraps
    // round to 0x10, which looks like a place inside the file.
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"magic", 0, 0x53525645},
        {"version", 4, 2},
        {"entry count", 8, 0x0FFFFFFF},
        {"file size", 12, 4},
        {"type id 0", 16, 0},
        {"type string offset", 16, 0x8000FFFF},
        {"name id above 16 bits", 20, 0x10000},
        {"data offset", 28, 0xFFFFFFF0},
        {"data size", 32, 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        put32(bytes, c.at, c.value);
        EXPECT_FALSE(kv::platform::readResourceFile(bytes.data(), bytes.size()));
    }
}

TEST(ResourceFileTest, DamagedFileBesideAModuleFailsEveryCall)
{
    kv::test::TempStateRoot root;
    const fs::path dir = kv::platform::HostConfig::driverDirectory();
    fs::copy_file(KV_TEST_MODULE_PATH, dir / "libKvDamaged.so");
    auto bytes = readFile(compiledResources());
    // Half the file is gone, but its size field at byte 12 is set to match, so the damage has to
    // be found in the entries. Only the two low bytes are written: a half of 1000 bytes gives E8
    // 03. That is enough while the upper bytes of the field are 0, in files below 64 KiB.
    bytes.resize(bytes.size() / 2);
    bytes[12] = static_cast<uint8_t>(bytes.size());  // a file size that matches
    bytes[13] = static_cast<uint8_t>(bytes.size() >> 8);
    writeFile(kv::platform::resourceFileFor(dir / "libKvDamaged.so"), bytes);
    HMODULE module = LoadLibraryExA("KvDamaged", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // Loading the module still succeeds. The damage shows when a resource is asked for.
    ASSERT_NE(module, nullptr);
    SetLastError(0);
    EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(IDR_TABLE), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
    char16_t buffer[8];
    EXPECT_EQ(LoadStringW(module, IDS_ONE, buffer, 8), 0);
    FreeLibrary(module);
}

TEST(TemplatesTest, RoundTripAndDamage)
{
    kv::platform::DialogTemplate dialog;
    dialog.style = 0x80C80080u;
    dialog.cx = 120;
    dialog.caption = u"Caption";
    dialog.controls.push_back({7, 0x50010000u, 0, 1, 2, 3, 4, u"Button", u"Go"});
    const auto bytes = kv::platform::writeDialogTemplate(dialog);
    // The parser answers an optional, and an empty one equals no dialog, so this also checks that
    // parsing succeeded.
    EXPECT_EQ(kv::platform::parseDialogTemplate(bytes.data(), bytes.size()), dialog);
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(kv::platform::parseDialogTemplate(bytes.data(), size)) << size;

    std::vector<kv::platform::MenuItem> menu = {{kv::platform::MF_POPUP, 0, u"File", {{0, 5, u"Open", {}}}}};
    const auto menuBytes = kv::platform::writeMenuTemplate(menu);
    EXPECT_EQ(kv::platform::parseMenuTemplate(menuBytes.data(), menuBytes.size()), menu);
    for (size_t size = 0; size < menuBytes.size(); ++size)
        EXPECT_FALSE(kv::platform::parseMenuTemplate(menuBytes.data(), size)) << size;

    // Popups nested without end are refused, not followed.
    std::vector<kv::platform::MenuItem> deep = {{kv::platform::MF_POPUP, 0, u"0", {}}};
    // Each round wraps the menu so far in one more popup, 40 levels in the end. The writer sets no
    // bound on depth, the parser does.
    for (int depth = 1; depth < 40; ++depth)
        deep = {{kv::platform::MF_POPUP, 0, u"x", deep}};
    const auto deepBytes = kv::platform::writeMenuTemplate(deep);
    EXPECT_FALSE(kv::platform::parseMenuTemplate(deepBytes.data(), deepBytes.size()));
    // A null pointer is refused even with a size that claims bytes.
    EXPECT_FALSE(kv::platform::parseDialogTemplate(nullptr, 10));
}

}  // namespace
