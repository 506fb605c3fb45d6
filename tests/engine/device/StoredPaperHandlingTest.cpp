// The stored forms of media, trays, bins, paper-handling devices and the
// form-to-tray database, byte for byte, and the older versions they read.
#include "engine/attributes/GAttributeComposite.h"
#include "engine/device/GBin.h"
#include "engine/device/GFormToTrayAssociation.h"
#include "engine/device/GFormToTrayDatabase.h"
#include "engine/device/GMedia.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/device/GTray.h"
#include "tests/engine/attributes/AttributeTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace kv::test;

// A display string with serial number 8, and its stored object.
GDisplayString displayString(uint16_t id, const char* text)
{
    // The serial number is not a constructor argument here, so it is set separately. It has to be
    // fixed because it is part of the stored bytes.
    GDisplayString value(id, text, "kvres.dll");
    value.setSerialNumber(8);
    return value;
}
std::string displayObject(uint16_t id, const std::string& shown)
{
    // The third word is the serial number 8 that displayString sets. The ID comes first in the
    // constructor but is stored last, as 16 bits after both texts.
    return object(786, u32(1) + u32(0) + u32(8) + u32(1) + text("kvres.dll") + text(shown) + u16(id));
}

GMedia* letter(int32_t serial)
{
    // The constructor order is not the stored order. Of the numbers 90, 2, 600, 300, 190, 3,
    // letterBody puts 190 into the attribute part as the key, writes 90, 600, 300 and 3 in
    // sequence, and leaves the 2 for the very end, after both texts.
    auto* media = new GMedia("Letter", {5100, 6600}, {4900, 6400}, {100, 100}, 90, 2, 600, 300, 190, 3, "L", "Plain");
    media->setSerialNumber(serial);
    return media;
}
std::string letterBody(int32_t serial)
{
    // The three size pairs are stored as 16-bit words, while the 90 after them takes 32 bits. This
    // is a body without a class ID, so it serves both as a case of its own and, wrapped by
    // object(), as the medium inside a tray.
    return attributePart(190, serial, 1) + u32(1) + text("Letter") + u16(5100) + u16(6600) + u16(4900) + u16(6400) +
        u16(100) + u16(100) + u32(90) + u16(600) + u16(300) + u16(3) + text("L") + text("Plain") + u16(2);
}

// An entry of a paper-handling device: an empty attribute composite.
GAttributeComposite* entryObject(int32_t serial)
{
    // Entries have no content to tell them apart, so the serial number is what shows which entry
    // landed where in the device's bytes.
    auto* entry = new GAttributeComposite(0);
    entry->setSerialNumber(serial);
    return entry;
}
std::string entryBytes(int32_t serial) { return object(757, attributePart(0, serial, 1) + u32(1) + u32(0)); }

// One row of the byte comparison. The body leaves out the file marker and the class ID, which the
// test adds from classID, so a wrong class ID shows up as a byte difference too.
struct StoredCase {
    const char* name;
    // Builds a fresh object that the caller takes over. When it is null, the test restores the
    // object from the golden bytes instead.
    std::function<MPersistentObject*()> make;
    std::string body;  // after the class ID
    uint16_t classID;
};

std::vector<StoredCase> storedCases()
{
    return {
        {"media", [] { return letter(7); }, letterBody(7), 1002},
        {"tray with a medium",
            [] {
                // A medium is stored as the word 1 followed by the whole media object; without one
                // the word is 0 and nothing follows. The medium has serial 9 and the tray 7, so
                // swapped serial numbers would be noticed. Key 92, the last argument, moves to the
                // front, into the attribute part.
                auto* tray = new GTray("Tray 2", 3, 11, -12, 500, 250, letter(9), 92);
                tray->setSerialNumber(7);
                tray->setDisplayString(displayString(12, "Tray 2"));
                return tray;
            },
            attributePart(92, 7, 1) + u32(2) + text("Tray 2") + u16(3) + u32(11) + u32(-12) + u32(500) + u32(250) +
                u32(1) + object(1002, letterBody(9)) + displayObject(12, "Tray 2"),
            1001},
        {"tray without a medium",
            [] {
                // The short constructor shows the defaults: key 0, no medium, and -1 for both
                // capacity and level, which are stored as such.
                auto* tray = new GTray("Manual", 4, 0);
                tray->setSerialNumber(7);
                tray->setDisplayString(displayString(0, ""));
                return tray;
            },
            attributePart(0, 7, 1) + u32(2) + text("Manual") + u16(4) + u32(0) + u32(0) + u32(-1) + u32(-1) + u32(0) +
                displayObject(0, ""),
            1001},
        {"bin",
            [] {
                // The fields are stored in constructor order, apart from key 93, which goes into
                // the attribute part. The first number takes 16 bits and the six after it 32 bits
                // each.
                auto* bin = new GBin("Face down", 1, 5, 6, 250, -1, 1, 7, 93);
                bin->setSerialNumber(7);
                bin->setDisplayString(displayString(13, "Face down"));
                return bin;
            },
            attributePart(93, 7, 1) + u32(2) + text("Face down") + u16(1) + u32(5) + u32(6) + u32(250) + u32(-1) +
                u32(1) + u32(7) + displayObject(13, "Face down"),
            1009},
        {"paper-handling device",
            [] {
                // Entries are added as 2 then 17 but stored as 17 then 2, so adding order does not
                // decide the bytes. The 16-bit 2 before the entry count is the selected entry. The
                // two rule words, 2 and 1, come after the entries, just before the display string.
                auto* device = new GPaperHandlingDevice("Lower", 0, 1, 1, 2, 1, 90);
                device->setSerialNumber(7);
                device->setDisplayString(displayString(14, "Lower"));
                (void)device->addEntry(2, entryObject(20));
                (void)device->addEntry(17, entryObject(21));
                return device;
            },
            // Entry 17 (bucket 1) comes before entry 2 (bucket 2).
            attributePart(90, 7, 1) + u32(2) + text("Lower") + u32(0) + u32(1) + u32(1) + u16(2) + u32(2) + u16(17) +
                entryBytes(21) + u16(2) + entryBytes(20) + u32(2) + u32(1) + displayObject(14, "Lower"),
            1010},
        // The embedded codes and composite keep their own serial numbers, so
        // these two start from their stored form.
        {"form-to-tray association", nullptr,
            attributePart(0, 7, 1) + u32(1) + object(763, attributePart(0, 41, 1) + u32(1) + u16(9)) +
                object(763, attributePart(0, 42, 1) + u32(1) + u16(7)) +
                object(763, attributePart(0, 43, 1) + u32(1) + u16(11913)),
            1013},
        {"form-to-tray database", nullptr,
            // The embedded composite's own part, not framed as an object.
            attributePart(510, 7, 1) + u32(1) + attributePart(0, 44, 1) + u32(1) + u32(1) +
                object(1013,
                    attributePart(0, 30, 1) + u32(1) + object(763, attributePart(0, 45, 1) + u32(1) + u16(26)) +
                        object(763, attributePart(0, 46, 1) + u32(1) + u16(3)) +
                        object(763, attributePart(0, 47, 1) + u32(1) + u16(5))),
            1012},
    };
}

TEST(StoredPaperHandlingTest, EveryClassIsStoredByteForByteAndRestoresEquivalent)
{
    FileForm file;
    for (const StoredCase& c : storedCases()) {
        SCOPED_TRACE(c.name);
        const std::string golden = kFileMarker + object(c.classID, c.body);
        // The handle takes over the object on both paths: make returns a raw pointer, and
        // release() gives up the restored one. For a row without make, the save below therefore
        // checks that reading and writing again loses nothing.
        MHandle<MPersistentObject> original(c.make ? c.make() : file.restore<MPersistentObject>(golden).release());
        ASSERT_NE(original.get(), nullptr);
        const std::string bytes = file.save(original.get());
        EXPECT_EQ(hex(bytes), hex(kFileMarker + object(c.classID, c.body)));
        // The size worked out in advance must match the bytes written exactly, including the file
        // marker and nested objects.
        EXPECT_EQ(recursiveStoreSize(original.get()), bytes.size());

        std::string reason;
        const auto restored = file.restore<MPersistentObject>(bytes, &reason);
        // A failed ASSERT leaves the whole test, not just this pass, so the rows after a failing
        // one are not run.
        ASSERT_NE(restored, nullptr) << reason;
        EXPECT_EQ(restored->isA(), c.classID);
        EXPECT_TRUE(restored->isEquivalent(original.get()));
        // Saving again catches a field that is stored but that isEquivalent does not compare.
        EXPECT_EQ(hex(file.save(restored.get())), hex(bytes));
        // Tries each proper prefix, from the empty string to one byte short. A cut file must give
        // null, never a partly filled object.
        for (size_t n = 0; n < bytes.size(); ++n)
            EXPECT_EQ(file.restore(bytes.substr(0, n)), nullptr) << n;
    }
}

TEST(StoredPaperHandlingTest, VersionOneTraysAndBinsEndBeforeTheDisplayString)
{
    FileForm file;
    // The version word is 1 and the object ends with the 0 for no medium. A reader expecting the
    // version 2 display string would run past the end and fail.
    const auto tray = file.restore<GTray>(kFileMarker +
        object(1001,
            attributePart(92, 7, 1) + u32(1) + text("Tray 1") + u16(2) + u32(0) + u32(0) + u32(100) + u32(40) +
                u32(0)));
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->name(), RWCString("Tray 1"));
    EXPECT_EQ(tray->trayCode(), 2);
    EXPECT_EQ(tray->capacity(), 100);
    EXPECT_EQ(tray->level(), 40);
    EXPECT_EQ(tray->media(), nullptr);
    // The display string missing from version 1 must equal a default-constructed one.
    const GDisplayString empty;
    EXPECT_TRUE(tray->displayString().isEquivalent(&empty));

    // The bin number is the 16-bit 1 after the name, and the mode is the 32-bit 1 after the -1.
    const auto bin = file.restore<GBin>(kFileMarker +
        object(1009,
            attributePart(93, 7, 1) + u32(1) + text("Top") + u16(1) + u32(0) + u32(0) + u32(250) + u32(-1) + u32(1) +
                u32(0)));
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(bin->binNumber(), 1);
    EXPECT_EQ(bin->mode(), 1);
    EXPECT_EQ(bin->displayString().text(), RWCString(""));

    // A newer version keeps every field as constructed.
    const auto newer = file.restore<GTray>(kFileMarker + object(1001, attributePart(92, 7, 1) + u32(3)));
    // A version above 2 is not a failure. The object comes back, but with the constructor's
    // values: capacity -1 and an empty name.
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(newer->capacity(), -1);
    EXPECT_EQ(newer->name(), RWCString(""));
}

TEST(StoredPaperHandlingTest, VersionOneDevicesImplyTheirRules)
{
    FileForm file;
    // Builds a device whose entries have keys 5, 6, 7 and so on, with serial numbers from 20. The
    // body ends after the last entry, without the rule words and display string that version 2
    // adds.
    const auto device = [](uint32_t version, int entries) {
        std::string body = attributePart(90, 7, 1) + u32(version) + text("Lower") + u32(0) + u32(1) + u32(1) + u16(5) +
            u32(static_cast<uint32_t>(entries));
        for (int i = 0; i < entries; ++i)
            body += u16(static_cast<uint16_t>(5 + i)) + entryBytes(20 + i);
        return kFileMarker + object(1010, body);
    };
    // With no rule words to read, the entry rule follows from the entry count: three entries give
    // 1, a single one gives 0. The detection rule is 1 in both cases.
    const struct {
        int entries;
        int32_t entryRule;
    } cases[] = {{3, 1}, {1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        const auto restored = file.restore<GPaperHandlingDevice>(device(1, c.entries));
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->entryCount(), uint32_t(c.entries));
        EXPECT_EQ(restored->detectionRule(), 1);
        EXPECT_EQ(restored->entryRule(), c.entryRule);
        // Read from the 16-bit 5 before the entry count, which is also the key of the first entry.
        EXPECT_EQ(restored->selectedEntry(), 5);
    }
    // Version 3 stops after the version word: the device stays as made.
    const auto newer = file.restore<GPaperHandlingDevice>(kFileMarker + object(1010, attributePart(90, 7, 1) + u32(3)));
    ASSERT_NE(newer, nullptr);
    // The key is still restored because the attribute part comes before the version word.
    EXPECT_EQ(newer->key(), 90);
    EXPECT_EQ(newer->isOptional(), 1);
    EXPECT_EQ(newer->entryCount(), 0u);
    // A newly made device has detection rule 0, so the 1 seen above comes from reading version 1
    // and not from the constructor.
    EXPECT_EQ(newer->detectionRule(), 0);
}

}  // namespace
