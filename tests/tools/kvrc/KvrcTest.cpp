/*
 * Checks the resource script compiler both inside the process and as a finished tool. The compiler
 * tests pass script text through a Lexer to compileScript, then compare the bytes of the entries
 * or read the file and line from the text of the error thrown. The tool tests write a script to a
 * temporary directory, run the program on it through the shell, and judge it by its exit status
 * and by the output file. The last one joins the two: the tool's file is read back and must hold
 * the same bytes that compiling in the process gives.
 */
#include "platform/resources/ResourceFile.h"
#include "tools/kvrc/Compiler.h"
#include "tools/kvrc/Lexer.h"

#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The lexer gets the file name that error messages begin with, so the tests can look for
// "test.rcx:" and a line number. A kvrc::Error passes through to the caller.
std::vector<kv::platform::ResourceEntry> compile(const std::string& script)
{
    kvrc::Lexer lexer(script, "test.rcx");
    return kvrc::compileScript(lexer);
}

TEST(KvrcCompilerTest, WritesEachResourceAsItsGoldenBytes)
{
    // String 17 goes to block 17 / 16 + 1 = 2, which is the entry's name, and to slot 1. Slot 0 is
    // therefore a zero count, then come the count 2 and "Hi", and fourteen zero counts fill the
    // block: 36 bytes. In the raw data a plain number takes two bytes, one with the suffix L four,
    // and neither string gets a terminator.
    const struct {
        const char* script;
        uint16_t type;
        uint16_t name;
        Bytes bytes;
    } cases[] = {
        // A block of 16 strings, each a 16-bit count of UTF-16 units.
        {"STRINGTABLE BEGIN 17 \"Hi\" END", 6, 2,
            {0, 0, 2, 0, 'H', 0, 'i', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                0, 0}},
        {"#define ID 5\nID RCDATA BEGIN 1, 0x12345678L, \"ab\", L\"c\" END", 10, 5,
            {0x01, 0x00, 0x78, 0x56, 0x34, 0x12, 'a', 'b', 'c', 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const auto entries = compile(c.script);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].type.id, c.type);
        EXPECT_EQ(entries[0].name.id, c.name);
        EXPECT_EQ(entries[0].data, c.bytes);
    }
}

// A node: its length, its value's length and type, the key with its
// terminator aligned to four bytes, then the value and the child nodes.
TEST(KvrcCompilerTest, VersionNodesAreLengthPrefixedAndAligned)
{
    const auto entries = compile("1 VERSIONINFO FILEVERSION 1,2,3,4 BEGIN BLOCK \"VarFileInfo\" BEGIN "
                                 "VALUE \"T\", 0x409 END END");
    ASSERT_EQ(entries.size(), 1u);
    const Bytes& data = entries[0].data;
    ASSERT_GE(data.size(), 6u);
    // Words are stored low byte first. The root node's length covers the whole resource, children
    // included.
    EXPECT_EQ(data[0] | data[1] << 8, static_cast<int>(data.size()));
    EXPECT_EQ(data[2] | data[3] << 8, 52);  // the fixed part: 13 words
    EXPECT_EQ(data[4] | data[5] << 8, 0);
    // "VS_VERSION_INFO" and its terminator end at 6 + 32 = 38, aligned to 40.
    EXPECT_EQ(data[6], 'V');
    // The fixed part begins with its signature 0xFEEF04BD and the structure version 0x00010000,
    // each stored low byte first.
    EXPECT_EQ(Bytes(data.begin() + 40, data.begin() + 48), (Bytes {0xBD, 0x04, 0xEF, 0xFE, 0x00, 0x00, 0x01, 0x00}));
    // The four version numbers are packed in pairs, the first of a pair in the high half: 1,2 is
    // 0x00010002 and is stored as 02 00 01 00, and 3,4 follows in the same way.
    EXPECT_EQ(Bytes(data.begin() + 48, data.begin() + 56), (Bytes {0x02, 0x00, 0x01, 0x00, 0x04, 0x00, 0x03, 0x00}));
    // The last node: "T" holds one word.
    EXPECT_EQ(Bytes(data.end() - 2, data.end()), (Bytes {0x09, 0x04}));
}

TEST(KvrcCompilerTest, NamesTheFileAndLineOfAMistake)
{
    try {
        compile("1 RCDATA BEGIN 1 END\n2 MENU BEGIN MENUITEM \"x\" 5 END\n");
        FAIL() << "no error";
    } catch (const kvrc::Error& error) {
        EXPECT_NE(std::string(error.what()).find("test.rcx:2:"), std::string::npos) << error.what();
    }
    // A string's length is stored in 16 bits, so 65535 units are the limit. These 65536 must be
    // refused, as the count would wrap to 0.
    EXPECT_THROW(compile("STRINGTABLE BEGIN 1 \"" + std::string(0x10000, 'x') + "\" END"), kvrc::Error);
}

// A second definition would replace the first without a word: it is
// refused at its own line. The same id in another language or of another
// type is a resource of its own.
TEST(KvrcCompilerTest, RefusesAStringOrResourceDefinedTwice)
{
    // Strings 5 and 21 share slot 5, but in blocks 1 and 2, so they do not clash. "Name" and
    // "NAME" do, because names are compared without regard to case, and the message gives the
    // upper-case form.
    const struct {
        const char* script;
        const char* refusal;  // empty: compiled
    } cases[] = {
        {"STRINGTABLE BEGIN 5 \"a\" END\nSTRINGTABLE BEGIN 5 \"b\" END", "test.rcx:2: string 5"},
        {"STRINGTABLE BEGIN 21 \"a\"\n 21 \"b\"\nEND", "test.rcx:2: string 21"},
        {"7 RCDATA BEGIN 1 END\n7 RCDATA BEGIN 2 END", "test.rcx:2: resource 7 of type 10"},
        {"Name RCDATA BEGIN 1 END\nNAME RCDATA BEGIN 2 END", "test.rcx:2: resource 'NAME'"},
        {"3 MENU BEGIN MENUITEM \"x\", 1 END\n\n3 MENU BEGIN MENUITEM \"y\", 2 END",
            "test.rcx:3: resource 3 of type 4"},
        {"STRINGTABLE BEGIN 5 \"a\" 21 \"b\" END", ""},
        {"STRINGTABLE BEGIN 5 \"a\" END\nLANGUAGE 9, 1\nSTRINGTABLE BEGIN 5 \"b\" END", ""},
        {"7 RCDATA BEGIN 1 END\n7 MENU BEGIN MENUITEM \"x\", 1 END\nLANGUAGE 9, 1\n7 RCDATA BEGIN 2 END", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        try {
            compile(c.script);
            // Reached only if the script compiled, which is right just for the cases with an empty
            // refusal.
            EXPECT_STREQ(c.refusal, "") << "compiled";
        } catch (const kvrc::Error& error) {
            const std::string told = error.what();
            EXPECT_NE(c.refusal[0], '\0') << told;
            EXPECT_EQ(told.rfind(c.refusal, 0), 0u) << told;
            EXPECT_NE(told.find("first at line 1"), std::string::npos) << told;
        }
    }
}

TEST(KvrcToolTest, RefusesAScriptWithAnErrorAndWritesNothing)
{
    kv::test::TempStateRoot root;
    const fs::path script = root.path() / "bad.rcx";
    const fs::path output = root.path() / "bad.kvres";
    for (const char* text : {"1 DIALOG 0, 0, 10\nBEGIN\nEND\n", "STRINGTABLE\nBEGIN\n1 \"open\n",
             "1 BITMAP \"missing.bmp\"\n", "1 MENU BEGIN MENUITEM \"x\" 5 END\n"}) {
        SCOPED_TRACE(text);
        // The stream is a temporary, closed at the end of the statement, so the script is complete
        // on disk before the tool reads it. The same file is overwritten for each text.
        std::ofstream(script, std::ios::binary | std::ios::trunc) << text;
        const std::string command =
            std::string(KV_KVRC_PATH) + " " + script.string() + " " + output.string() + " 2>/dev/null";
        EXPECT_NE(std::system(command.c_str()), 0);
        EXPECT_FALSE(fs::exists(output));
    }
}

TEST(KvrcToolTest, WritesACompiledFileThatReadsBack)
{
    kv::test::TempStateRoot root;
    const fs::path script = root.path() / "good.rcx";
    const fs::path output = root.path() / "good.kvres";
    std::ofstream(script, std::ios::binary) << "STRINGTABLE BEGIN 1 \"one\" END\n";
    const std::string command = std::string(KV_KVRC_PATH) + " " + script.string() + " " + output.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(output, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. The empty
    // braces stand for the end-of-stream iterator.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    const auto entries = kv::platform::readResourceFile(bytes.data(), bytes.size());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].data, compile("STRINGTABLE BEGIN 1 \"one\" END")[0].data);
}

}  // namespace
