/*
 * Calls runKvobj directly and compares its exit status, its two output streams and the files it
 * reads or writes with fixed expectations. One fixture holds a tree in memory, which is saved as
 * input for dump and convert; a second builds on it and stores an on-disk file for ls. Damaged
 * inputs are short handmade strings or good bytes cut or patched. Status 0 stands for success, 1
 * for a file that cannot be read and 2 for wrong arguments.
 */
#include "tools/kvobj/KvobjCommand.h"

#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/GSelectionString.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/foundation/MPersistentCompositeOnDisk.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWpostream.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using kv::test::fileBytes;
using kv::test::writeFileBytes;

// Builds a tree whose keys, serials and values differ from one another, so a listing that swaps
// two fields cannot match by chance.
class KvobjCommandTest : public ::testing::Test {
protected:
    KvobjCommandTest()
    {
        m_tree.setSerialNumber(3);
        auto* number = new GPersistableLong(-3);
        number->setKey(5);
        number->setSerialNumber(7);
        auto* text = new GSelectionString("PCL XL", 2, 246);
        text->setSerialNumber(8);
        m_tree.insert(number);
        m_tree.insert(text);
        // The number goes in a second time, through the base class's insert, so the saved tree has
        // three children but two distinct objects. The dump shows the repeat as @2, and a
        // conversion has to keep it as a reference.
        m_tree.MPersistentComposite::insert(number);
    }

    std::string file(const char* name) const { return (m_root.path() / name).string(); }

    std::string portable() const
    {
        std::ostringstream out;
        RWpostream stream(out);
        stream << &m_tree;
        return out.str();
    }

    // Both streams are emptied first, so an expectation sees the text of the latest run and
    // nothing from the one before.
    int run(std::vector<std::string> args)
    {
        m_out.str("");
        m_err.str("");
        return runKvobj(args, m_out, m_err);
    }

    kv::test::TempStateRoot m_root;
    GConfiguration m_tree {198};
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(KvobjCommandTest, DumpsATreeOneObjectPerLine)
{
    writeFileBytes(file("tree.txt"), portable());
    ASSERT_EQ(run({"dump", file("tree.txt")}), 0) << m_err.str();
    // The tree's own line reads: three children, of which #2 and #3 are given in full below it,
    // and then @2 for the number met again.
    EXPECT_EQ(m_out.str(),
        "GConfiguration (759) #1 key 198 serial 3 version 1: 1 3 {#2} {#3} @2 1\n"
        "  GPersistableLong (777) #2 key 5 serial 7 version 1: 1 -3\n"
        "  GSelectionString (1008) #3 key 246 serial 8 version 1: 1 \"PCL XL\" 2\n");
}

// The tree goes from portable to binary to endian and back to portable. The command line names the
// target form alone, so convert has to recognise the form of its input from the bytes.
TEST_F(KvobjCommandTest, ConvertsPortableToBinaryAndBackByteForByte)
{
    const std::string original = portable();
    writeFileBytes(file("a.txt"), original);
    ASSERT_EQ(run({"convert", "--to", "binary", file("a.txt"), file("b.bin")}), 0) << m_err.str();
    // Guards against a convert that merely copies its input, which would pass the final comparison
    // too.
    EXPECT_NE(fileBytes(file("b.bin")), original);
    ASSERT_EQ(run({"convert", "--to", "endian", file("b.bin"), file("c.bin")}), 0) << m_err.str();
    EXPECT_EQ(fileBytes(file("c.bin")).substr(0, 2), "es");
    ASSERT_EQ(run({"convert", "--to", "portable", file("c.bin"), file("d.txt")}), 0) << m_err.str();
    EXPECT_EQ(fileBytes(file("d.txt")), original);

    // A file save is read too.
    {
        // The block closes the file save before convert opens it.
        RWFile out(file("e.rw").c_str(), "wb");
        out << &m_tree;
    }
    ASSERT_EQ(run({"convert", "--to", "portable", file("e.rw"), file("f.txt")}), 0) << m_err.str();
    EXPECT_EQ(fileBytes(file("f.txt")), original);
    ASSERT_EQ(run({"dump", file("e.rw")}), 0);
}

// The offset is where reading stopped. For the unknown class, the colon, 999, the newline and the
// two characters of the opening bracket take up bytes 0 to 6, hence offset 7. The file save has an
// explicit length of 8 because its zero bytes would otherwise end the string early.
TEST_F(KvobjCommandTest, ABadFileGivesOneLineNamingTheOffset)
{
    const std::string original = portable();
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"truncated", original.substr(0, 40), ": unexpected end of data at offset 40\n"},
        {"unknown class", ":999\n\\[\\]",
            ": [NOCREATE] RWFactory: no create function for class with ID 999 (0x3e7) at offset 7\n"},
        {"not a stored object", "hello", ": not a stored object at offset 0\n"},
        {"file save cut short", std::string("\x88\x88\x00\x00\x09\x03\x01\x00", 8),
            ": unexpected end of data at offset 8\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(file("bad"), c.bytes);
        EXPECT_EQ(run({"dump", file("bad")}), 1);
        EXPECT_EQ(m_err.str(), "kvobj: " + file("bad") + c.message);
        EXPECT_EQ(run({"convert", "--to", "binary", file("bad"), file("out")}), 1);
    }
    EXPECT_EQ(run({"dump", file("missing")}), 1);
    // The file named bad would give status 1 by itself; status 2 shows that the unknown format
    // takes precedence.
    EXPECT_EQ(run({"convert", "--to", "xml", file("bad"), file("out")}), 2);
    EXPECT_EQ(run({"frobnicate"}), 2);
}

// A closed on-disk file: a number, a composite with a child, and a composite
// kept in a file of its own.
class KvobjListTest : public KvobjCommandTest {
protected:
    // The disk object is local, so its destructor has run by the time a test reads the file.
    // Serials 16 to 19 differ from the record numbers 10 to 13 that the listing shows beside them.
    void makeFile()
    {
        const RWWString name(file("pages.dsk").c_str(), RWWString::ascii);
        const RWWString nested(file("nested.dsk").c_str(), RWWString::ascii);
        MPersistentCompositeOnDisk disk(name, 0, 0);
        auto* number = new GPersistableLong(50);
        number->setKey(5);
        number->setSerialNumber(16);
        disk.storeHandle(MHandle<MPersistentObject>(number));
        auto* page = new MPersistentComposite(1);
        page->setSerialNumber(17);
        auto* child = new GPersistableLong(-2);
        child->setSerialNumber(18);
        // The child is never stored by hand, yet it gets record 12 of its own, listed under its
        // page. It is given no key, so the listing shows key 0.
        page->insert(child);
        disk.storeHandle(MHandle<MPersistentObject>(page));
        // Its contents belong to nested.dsk, so the listing names that file in place of an object
        // line; the last argument, 9, is the key shown.
        auto* inner = new MPersistentCompositeOnDisk(nested, 1, 9);
        inner->setSerialNumber(19);
        disk.storeHandle(MHandle<MPersistentObject>(inner));
    }
};

TEST_F(KvobjListTest, ListsHeaderRecordsAndObjectsWithoutChangingTheFile)
{
    makeFile();
    // Taken before the run, to prove afterwards that listing leaves the file's bytes alone.
    const std::string before = fileBytes(file("pages.dsk"));
    ASSERT_EQ(run({"ls", file("pages.dsk")}), 0) << m_err.str();
    EXPECT_EQ(m_out.str(),
        "header: start 284, end of data 1148, free-list block 268 bytes, 1 free-list block(s), 0 free area(s)\n"
        "b-tree: header at 284, 5 entries, key length 16\n"
        "index: offset 984, 3 record(s)\n"
        "record 10 (serial 16): offset 328, size 28, GPersistableLong (777), key 5\n"
        "  GPersistableLong (777) #1 key 5 serial 16 version 1: 1 50\n"
        "record 11 (serial 17): offset 884, size 28, MPersistentComposite (752), key 1\n"
        "  MPersistentComposite (752) #1 key 1 serial 17 version 1: 1 0\n"
        "  record 12 (serial 18): offset 852, size 28, GPersistableLong (777), key 0\n"
        "    GPersistableLong (777) #1 key 0 serial 18 version 1: 1 -2\n"
        "record 13 (serial 19): offset 916, size 64, MPersistentCompositeOnDisk (781), key 9\n"
        "  kept in \"" +
            file("nested.dsk") + "\"\n");
    EXPECT_EQ(m_err.str(), "");
    EXPECT_EQ(fileBytes(file("pages.dsk")), before);
}

TEST_F(KvobjListTest, ABadFileGivesOneLineNamingTheOffset)
{
    makeFile();
    const std::string good = fileBytes(file("pages.dsk"));
    // Overwrites bytes in place and keeps the length, so the offsets behind the patch stay valid:
    // two bytes at 332 replace 332 and 333. The patch must end within the file, or the second
    // substr throws.
    auto patched = [&](size_t at, std::string bytes) {
        return good.substr(0, at) + bytes + good.substr(at + bytes.size());
    };
    // Patch positions follow from the good listing. The index starts at 984 and its class number
    // lies four bytes in, at 988; record 10 starts at 328, so its class number is at 332. Numbers
    // are stored low byte first: 09 03 is 9 + 3 * 256 = 777, and 0a 03 is 778.
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"empty", "", "empty file at offset 0"},
        {"no file of blocks", "hello world, not a file of blocks", "unknown free-list block size at offset 12"},
        {"index of another class", patched(988, std::string("\x09\x03", 2)),
            "index of records: not a record: class 777 at offset 988"},
        {"index of another version", patched(1004, std::string("\x02", 1)),
            "index of records: version 2 at offset 1004"},
        {"child record count too large", patched(1008, std::string("\x04", 1)),
            "index of records: unexpected end of data at offset 1148"},
        {"object of another class", patched(332, std::string("\x0a\x03", 2)),
            "record 10: block holds GPersistableULong (778) at offset 328"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(file("bad.dsk"), c.bytes);
        EXPECT_EQ(run({"ls", file("bad.dsk")}), 1);
        EXPECT_EQ(m_err.str(), "kvobj: " + file("bad.dsk") + ": " + c.message + "\n");
        EXPECT_EQ(fileBytes(file("bad.dsk")), c.bytes);
    }
    // Every truncation fails on one line, and the file stays as it was.
    for (size_t length = 1; length < good.size(); ++length) {
        // Lengths start at 1 because the empty file has its own message in the table above.
        SCOPED_TRACE(length);
        writeFileBytes(file("cut.dsk"), good.substr(0, length));
        EXPECT_EQ(run({"ls", file("cut.dsk")}), 1);
        const std::string message = m_err.str();
        EXPECT_NE(message.find(" at offset "), std::string::npos) << message;
        // The first newline must be the last character, which means exactly one line. With an
        // empty message both sides would be npos and compare equal, so the check for the offset
        // text before it is needed as well.
        EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
        EXPECT_EQ(fileBytes(file("cut.dsk")).size(), length);
    }
    EXPECT_EQ(run({"ls", file("missing.dsk")}), 1);
    EXPECT_EQ(run({"ls"}), 2);
}

}  // namespace
