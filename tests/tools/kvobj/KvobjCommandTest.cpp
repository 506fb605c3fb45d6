#include "tools/kvobj/KvobjCommand.h"

#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/GSelectionString.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWpostream.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

class KvobjCommandTest : public ::testing::Test {
protected:
    KvobjCommandTest() {
        m_tree.setSerialNumber(3);
        auto* number = new GPersistableLong(-3);
        number->setKey(5);
        number->setSerialNumber(7);
        auto* text = new GSelectionString("PCL XL", 2, 246);
        text->setSerialNumber(8);
        m_tree.insert(number);
        m_tree.insert(text);
        m_tree.MPersistentComposite::insert(number);
    }

    std::string file(const char* name) const { return (m_root.path() / name).string(); }

    std::string read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void write(const std::string& path, const std::string& bytes) const {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::string portable() const {
        std::ostringstream out;
        RWpostream stream(out);
        stream << &m_tree;
        return out.str();
    }

    int run(std::vector<std::string> args) {
        m_out.str("");
        m_err.str("");
        return runKvobj(args, m_out, m_err);
    }

    kv::test::TempStateRoot m_root;
    GConfiguration m_tree{198};
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(KvobjCommandTest, DumpsATreeOneObjectPerLine) {
    write(file("tree.txt"), portable());
    ASSERT_EQ(run({"dump", file("tree.txt")}), 0) << m_err.str();
    EXPECT_EQ(m_out.str(),
              "GConfiguration (759) #1 key 198 serial 3 version 1: 1 3 {#2} {#3} @2 1\n"
              "  GPersistableLong (777) #2 key 5 serial 7 version 1: 1 -3\n"
              "  GSelectionString (1008) #3 key 246 serial 8 version 1: 1 \"PCL XL\" 2\n");
}

TEST_F(KvobjCommandTest, ConvertsPortableToBinaryAndBackByteForByte) {
    const std::string original = portable();
    write(file("a.txt"), original);
    ASSERT_EQ(run({"convert", "--to", "binary", file("a.txt"), file("b.bin")}), 0) << m_err.str();
    EXPECT_NE(read(file("b.bin")), original);
    ASSERT_EQ(run({"convert", "--to", "endian", file("b.bin"), file("c.bin")}), 0) << m_err.str();
    EXPECT_EQ(read(file("c.bin")).substr(0, 2), "es");
    ASSERT_EQ(run({"convert", "--to", "portable", file("c.bin"), file("d.txt")}), 0) << m_err.str();
    EXPECT_EQ(read(file("d.txt")), original);

    // A file save is read too.
    {
        RWFile out(file("e.rw").c_str(), "wb");
        out << &m_tree;
    }
    ASSERT_EQ(run({"convert", "--to", "portable", file("e.rw"), file("f.txt")}), 0) << m_err.str();
    EXPECT_EQ(read(file("f.txt")), original);
    ASSERT_EQ(run({"dump", file("e.rw")}), 0);
}

TEST_F(KvobjCommandTest, ABadFileGivesOneLineNamingTheOffset) {
    const std::string original = portable();
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"truncated", original.substr(0, 40), ": unexpected end of data at offset 40\n"},
        {"unknown class", ":999\n\\[\\]", ": [NOCREATE] RWFactory: no create function for class with ID 999 (0x3e7) at offset 7\n"},
        {"not a stored object", "hello", ": not a stored object at offset 0\n"},
        {"file save cut short", std::string("\x88\x88\x00\x00\x09\x03\x01\x00", 8), ": unexpected end of data at offset 8\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(file("bad"), c.bytes);
        EXPECT_EQ(run({"dump", file("bad")}), 1);
        EXPECT_EQ(m_err.str(), "kvobj: " + file("bad") + c.message);
        EXPECT_EQ(run({"convert", "--to", "binary", file("bad"), file("out")}), 1);
    }
    EXPECT_EQ(run({"dump", file("missing")}), 1);
    EXPECT_EQ(run({"convert", "--to", "xml", file("bad"), file("out")}), 2);
    EXPECT_EQ(run({"frobnicate"}), 2);
}

}  // namespace
