// The stored forms of the leaf attribute classes, byte for byte, with
// binaryStoreSize agreeing with what a file save writes.
#include "engine/attributes/GColorSmartAttribute.h"
#include "engine/attributes/GDisplayString.h"
#include "engine/attributes/GDisplayStringAttribute.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValue32Attribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GBookletComposite.h"
#include "engine/device/GCustomMediaSize.h"
#include "tests/engine/attributes/AttributeTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace kv::test;

// One object and the bytes it must be stored as. Each call of make gives a new object that the
// caller owns.
struct Case {
    const char* name;
    std::function<MPersistentObject*()> make;
    std::string body;  // after the class ID
    uint16_t classID;
};

// Turns a maker of one class into a maker of the base class and gives the object serial number 7,
// the 7 found in the expected bytes. The class has to be named at the call, since it cannot be
// deduced from a lambda.
template <class T>
std::function<MPersistentObject*()> made(std::function<T*()> make)
{
    return [make] {
        T* object = make();
        object->setSerialNumber(7);
        return object;
    };
}

std::vector<Case> cases()
{
    // The two append calls add two values each, so the stored count is 4: it counts values, not
    // pairs. The second value of the constructor, -3, is stored in 16 bits as 0xFFFD.
    auto booklet = [] {
        auto* b = new GBookletComposite(26, -3);
        b->setKey(909);
        b->appendEntries(1, 2);
        b->appendEntryPair(-1, 300);
        return b;
    };
    // An attribute begins with its key, serial number and changed flag, then the version word of
    // its class, then its own values. The display string is no attribute, so it has no key in
    // front.
    return {
        {"value", made<GValueAttribute>([] { return new GValueAttribute(-2, 291); }),
            attributePart(291, 7, 1) + u32(1) + u16(0xFFFE), 763},
        {"value under a key this build does not name",
            made<GValueAttribute>([] { return new GValueAttribute(1, 100000); }),
            attributePart(100000, 7, 1) + u32(1) + u16(1), 763},
        {"value32", made<GValue32Attribute>([] { return new GValue32Attribute(0x12345678, 202); }),
            attributePart(202, 7, 1) + u32(1) + u32(0x12345678), 789},
        {"range", made<GRangeAttribute>([] { return new GRangeAttribute(1, 99, 2, 5, 199); }),
            attributePart(199, 7, 1) + u32(1) + u16(1) + u16(99) + u16(2) + u16(5), 762},
        {"string", made<GStringAttribute>([] { return new GStringAttribute("A\\b\"\xE9", 240); }),
            attributePart(240, 7, 1) + u32(1) + text("A\\b\"\xE9"), 776},
        {"display string", made<GDisplayString>([] { return new GDisplayString(12111, "Tray 1", "kvres.dll"); }),
            u32(1) + u32(0) + u32(7) + u32(1) + text("kvres.dll") + text("Tray 1") + u16(12111), 786},
        {"display string attribute", made<GDisplayStringAttribute>([] {
             // The display string inside is stored as an object with a class ID and serial number
             // of its own. The wrapper numbers only the outer object, so the inner one is set to 8
             // here to keep the bytes fixed.
             auto* a = new GDisplayStringAttribute(232, 5, "Bin", "");
             a->displayString().setSerialNumber(8);
             return a;
         }),
            attributePart(232, 7, 1) + u32(1) +
                object(786, u32(1) + u32(0) + u32(8) + u32(1) + text("") + text("Bin") + u16(5)),
            787},
        {"booklet", made<GBookletComposite>(booklet),
            attributePart(909, 7, 1) + u32(2) + u16(26) + u16(0xFFFD) + u32(4) + u16(1) + u16(2) + u16(0xFFFF) +
                u16(300),
            794},
        {"colour smart", made<GColorSmartAttribute>([] { return new GColorSmartAttribute(295, 1, 2, 3, 4, 5, 255); }),
            attributePart(295, 7, 1) + u32(1) + u16(1) + u16(2) + u16(3) + u16(4) + u16(5) + u16(255), 792},
        {"custom size", made<GCustomMediaSize>([] { return new GCustomMediaSize(0x4001, "Card", 1, 127, 254, 190); }),
            attributePart(190, 7, 1) + u32(1) + u16(0x4001) + text("Card") + u32(1) + u32(127) + u32(254), 775},
    };
}

TEST(StoredAttributeTest, EveryClassIsStoredByteForByteAndRestoresEquivalent)
{
    FileForm file;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<MPersistentObject> original(c.make());
        const std::string bytes = file.save(original.get());
        // Compared as hex, so that a difference in unprintable bytes can be read in the failure
        // message.
        EXPECT_EQ(hex(bytes), hex(kFileMarker + object(c.classID, c.body)));
        // The store size of the object leaves out six bytes of the file, while the recursive size
        // covers all of it. This also holds for the display string attribute with its nested
        // object.
        EXPECT_EQ(original->binaryStoreSize() + 6, bytes.size());
        EXPECT_EQ(recursiveStoreSize(original.get()), bytes.size());

        const auto restored = file.restore<MPersistentObject>(bytes);
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->isA(), c.classID);
        EXPECT_TRUE(restored->isEquivalent(original.get()));
        EXPECT_EQ(restored->serialNumber(), 7u);
        // Saving the restored object again shows any stored field that was lost, even one that the
        // equivalence check might not look at.
        EXPECT_EQ(hex(file.save(restored.get())), hex(bytes));
    }
}

TEST(StoredAttributeTest, EveryTruncationFailsCleanly)
{
    FileForm file;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<MPersistentObject> original(c.make());
        const std::string bytes = file.save(original.get());
        // Cuts the file at each length from nothing to one byte short. Each cut must give no
        // object and a reason; the full length is left out because it is valid.
        for (size_t n = 0; n < bytes.size(); ++n) {
            std::string reason;
            EXPECT_EQ(file.restore(bytes.substr(0, n), &reason), nullptr) << n;
            EXPECT_FALSE(reason.empty()) << n;
        }
    }
}

// The stored object ends right after the version word. A reader that went on to the value would
// run out of bytes and fail, so getting an object back shows that it stopped. Key and changed flag
// come from the part before the version word, and the value stays at 0.
TEST(StoredAttributeTest, AnotherVersionKeepsTheConstructedValue)
{
    FileForm file;
    // A value attribute whose own version word is 2: the value is not read.
    const std::string stored = kFileMarker + object(763, attributePart(291, 7, 0) + u32(2));
    const auto restored = file.restore<GValueAttribute>(stored);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->key(), 291);
    EXPECT_EQ(restored->isChanged(), 0);
    EXPECT_EQ(restored->value(), 0);
}

// Each value takes 16 bits in the file but only the low 8 count: 0x1234 is read as 0x34 and 0xFFFF
// as 0xFF. The object compared with has key 0 and the stored one 295, so equality does not depend
// on the key.
TEST(StoredAttributeTest, ColourSmartKeepsTheLowByteOfEachStoredValue)
{
    FileForm file;
    const std::string stored = kFileMarker +
        object(792, attributePart(295, 7, 1) + u32(1) + u16(0x1234) + u16(2) + u16(3) + u16(4) + u16(5) + u16(0xFFFF));
    const auto restored = file.restore<GColorSmartAttribute>(stored);
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(*restored == GColorSmartAttribute(0, 0x34, 2, 3, 4, 5, 0xFF));
}

TEST(StoredAttributeTest, BookletReadsOlderVersionsAndKeepsItsListForNewerOnes)
{
    FileForm file;
    // A count of 2 and the two values 8 and 9.
    const std::string list = u32(2) + u16(8) + u16(9);
    const struct {
        uint32_t version;
        int32_t entries;
    } cases[] = {{1, 2}, {2, 2}, {3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        GBookletComposite target(1, 1);
        target.appendEntries(7, 7);
        const std::string body = attributePart(909, 7, 1) + u32(c.version) + u16(26) + u16(4);
        // A newer version stops after the two values; its list is not read.
        const std::string stored = kFileMarker + object(794, c.version <= 2 ? body + list : body);
        const auto restored = file.restore<GBookletComposite>(stored);
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->paperSize(), 26);
        EXPECT_EQ(restored->secondValue(), 4);
        // Versions 1 and 2 give both list values. Version 3 gives the two leading values and an
        // empty list, and still counts as a good restore.
        EXPECT_EQ(restored->entryCount(), c.version <= 2 ? 2u : 0u);
    }
}

TEST(StoredAttributeTest, ADisplayStringAttributeMustHoldADisplayString)
{
    FileForm file;
    // Correct up to the place of the display string, so only the member that follows can make the
    // restore fail.
    const std::string body = attributePart(232, 7, 1) + u32(1);
    // Reference 0 stands for no object. The value attribute is well formed but of the wrong class.
    // Reference 1 points back to the first object of the file, which is the attribute still being
    // read.
    const struct {
        const char* name;
        std::string member;
    } cases[] = {
        {"nil", reference(0)},
        {"a value attribute", object(763, attributePart(0, 1, 1) + u32(1) + u16(0))},
        {"a reference to itself", reference(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        // The whole restore fails with a reason; no attribute without its display string is handed
        // out.
        EXPECT_EQ(file.restore(kFileMarker + object(787, body + c.member), &reason), nullptr);
        EXPECT_FALSE(reason.empty());
    }
}

}  // namespace
