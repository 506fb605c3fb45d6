/*
 * Checks how device font descriptions, the lists that hold them and the composite that holds lists
 * by key are stored, copied, searched and merged. For descriptions and lists the expected bytes
 * are put together by hand from the helpers below, compared with a save, then restored, along with
 * older layouts and cut-off data. Data that is cut short or of the wrong kind gives a null
 * pointer, while a version the reader does not take still gives an object, left empty. courier()
 * and courierFields() describe the same font and must be changed together.
 */
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GPersistableULong.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "tests/engine/attributes/AttributeTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kv::test;

// The values differ from a default object's where the tests depend on it: height 12, mapping ID 7
// and selection kind 2, so a field lost in a store shows up. The serial number is set because it
// is part of the stored bytes.
GDeviceFontDescription courier(std::vector<int32_t> codes = {4, 16})
{
    GDeviceFontDescription d("Courier", "\x1B(s3T", 16, codes, 400, 0, 48, 1, 1, 12, 7, 2);
    d.setSerialNumber(3);
    return d;
}

// The stored fields of courier() up to the height.
std::string courierFields(const std::vector<int32_t>& codes = {4, 16})
{
    // The code count goes before the codes, so {4, 16} is stored as 2, 4, 16. The mapping ID and
    // selection kind are left out, which lets the same helper serve both the old and the current
    // layout.
    std::string out = text("Courier") + text("\x1B(s3T") + u32(16) + u32(static_cast<uint32_t>(codes.size()));
    for (int32_t code : codes)
        out += u32(static_cast<uint32_t>(code));
    return out + u16(400) + u32(0) + u32(48) + u32(1) + u32(1) + u16(12);
}

// The 12 bytes that open a stored description or list: the constant 1, the key, then the serial
// number. The layout version of the class itself comes after them.
std::string root(uint32_t key, uint32_t serial) { return u32(1) + u32(key) + u32(serial); }

// Makes a mapping table with one entry, from a number to a text. The tests pass the result
// straight to a setter and do not delete it themselves.
MAssociationList* table(uint32_t id, const char* text)
{
    auto* list = new MAssociationList;
    list->addAssociation(new MPersistentAssociation(new GPersistableULong(id), new GStringAttribute(text, 0), 0));
    return list;
}

class GDeviceFontListTest : public ::testing::Test {
protected:
    FileForm m_form;
};

TEST_F(GDeviceFontListTest, DescriptionStoredFormAndItsOlderVersion)
{
    const GDeviceFontDescription d = courier();
    // The 2 after the root is the layout version. Beyond the fields of courierFields() it adds the
    // mapping ID in 16 bits and the selection kind in 32.
    const std::string body = root(0, 3) + u32(2) + courierFields() + u16(7) + u32(2);
    const std::string bytes = m_form.save(&d);
    EXPECT_EQ(hex(bytes), hex(kFileMarker + object(ClassID::GDeviceFontDescription, body)));
    // The store size counts the body alone, without the file marker and the class ID in front of
    // it.
    EXPECT_EQ(d.binaryStoreSize(), body.size());
    const auto restored = m_form.restore<GDeviceFontDescription>(bytes);
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->isEquivalent(&d));
    EXPECT_EQ(m_form.save(restored.get()), bytes);

    // Version 1 ends at the height: no mapping ID and no selection kind.
    const auto old = m_form.restore<GDeviceFontDescription>(
        kFileMarker + object(ClassID::GDeviceFontDescription, root(0, 3) + u32(1) + courierFields()));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(std::string(old->faceName().data()), "Courier");
    EXPECT_EQ(old->characterSets(), (std::vector<int32_t> {4, 16}));
    EXPECT_EQ(old->height(), 12);
    EXPECT_EQ(old->mappingId(), 0);
    EXPECT_EQ(old->selectionKind(), 0);

    // Version 0 stops the read: the object keeps its defaults.
    const auto none = m_form.restore<GDeviceFontDescription>(
        kFileMarker + object(ClassID::GDeviceFontDescription, root(0, 3) + u32(0)));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->faceName().length(), 0u);

    // Each proper prefix, from no bytes at all to all but the last one, must give null and not a
    // half-filled description.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_EQ(m_form.restore<GDeviceFontDescription>(bytes.substr(0, length)), nullptr) << length;
    // A code count larger than the data is refused before anything is made.
    std::string huge = kFileMarker +
        object(ClassID::GDeviceFontDescription,
            root(0, 3) + u32(2) + text("Courier") + text("") + u32(16) + u32(0x40000000));
    EXPECT_EQ(m_form.restore<GDeviceFontDescription>(huge), nullptr);
}

TEST_F(GDeviceFontListTest, DescriptionsDifferingInCodeOrderAreNotEquivalent)
{
    // The character set codes are compared as a sequence: {4, 16} and {16, 4} hold the same codes
    // but do not match.
    const GDeviceFontDescription a = courier({4, 16}), b = courier({16, 4}), c = courier({4, 16});
    EXPECT_FALSE(a.isEquivalent(&b));
    EXPECT_TRUE(a.isEquivalent(&c));
    GDeviceFontDescription copy;
    copy = a;
    EXPECT_TRUE(copy.isEquivalent(&a));
}

TEST_F(GDeviceFontListTest, ListStoredFormAndItsOlderVersions)
{
    GDeviceFontList list(eAttr_DiskFonts1);
    list.setSerialNumber(5);
    list.append(courier());
    list.setStorageValue(0x1234);
    const std::string description =
        object(ClassID::GDeviceFontDescription, root(0, 3) + u32(2) + courierFields() + u16(7) + u32(2));
    const std::string head = root(eAttr_DiskFonts1, 5);
    // Version 3 stores the number of descriptions, the descriptions, the storage value and then
    // the two mapping tables. Neither table was set, so both are written as null references.
    const std::string body = head + u32(3) + u32(1) + description + u32(0x1234) + reference(0) + reference(0);
    const std::string bytes = m_form.save(&list);
    EXPECT_EQ(hex(bytes), hex(kFileMarker + object(ClassID::GDeviceFontList, body)));
    EXPECT_EQ(list.binaryStoreSize(), body.size());

    // Each row gives what follows the descriptions in that version. Version 2 ends with the
    // storage value and version 1 has nothing there, so its storage value reads back as 0. Neither
    // has tables, so looking up ID 7 finds nothing.
    const struct {
        uint32_t version;
        std::string after;
        uint32_t storageValue;
    } older[] = {
        {2, u32(0x1234), 0x1234},
        {1, "", 0},
    };
    for (const auto& c : older) {
        SCOPED_TRACE(c.version);
        const auto restored = m_form.restore<GDeviceFontList>(
            kFileMarker + object(ClassID::GDeviceFontList, head + u32(c.version) + u32(1) + description + c.after));
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->entries(), 1u);
        EXPECT_EQ(restored->storageValue(), c.storageValue);
        EXPECT_EQ(restored->mappingById(7), nullptr);
    }
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_EQ(m_form.restore<GDeviceFontList>(bytes.substr(0, length)), nullptr) << length;
    // A description in place of a table is refused.
    std::string wrong =
        kFileMarker + object(ClassID::GDeviceFontList, head + u32(3) + u32(0) + u32(0) + description + reference(0));
    EXPECT_EQ(m_form.restore<GDeviceFontList>(wrong), nullptr);
}

TEST_F(GDeviceFontListTest, ListsKeepTheirMappingTablesThroughCopiesAndStores)
{
    GDeviceFontList list(eAttr_DimmFonts1);
    list.append(courier());
    list.setMappingsById(table(7, "PC-8"));
    list.setMappingsByKey(table(0x10000, "Roman-8"));
    EXPECT_STREQ(list.mappingById(7), "PC-8");
    EXPECT_EQ(list.mappingById(8), nullptr);
    EXPECT_STREQ(list.mappingByKey(0x10000), "Roman-8");

    // The copy is taken before the list drops its table. It must still find "PC-8" afterwards, so
    // dropping a table in one list may not disturb another.
    const GDeviceFontList copy(list);
    list.setMappingsById(nullptr);
    EXPECT_STREQ(copy.mappingById(7), "PC-8");

    const auto restored = m_form.restore<GDeviceFontList>(m_form.save(&copy));
    ASSERT_NE(restored, nullptr);
    EXPECT_STREQ(restored->mappingById(7), "PC-8");
    EXPECT_STREQ(restored->mappingByKey(0x10000), "Roman-8");
    // The 2 is the class ID and the 4 the file marker, which a saved file has on top of the store
    // size.
    EXPECT_EQ(restored->binaryStoreSize() + 2 + 4, m_form.save(restored.get()).size());

    list.clear();
    EXPECT_EQ(list.entries(), 0u);
    EXPECT_EQ(list.storageValue(), 0u);
    EXPECT_EQ(list.mappingByKey(0x10000), nullptr);
}

TEST_F(GDeviceFontListTest, LookupsAnswerNothingWhenNothingMatches)
{
    GDeviceFontList list(eAttr_FlashFonts1);
    list.append(courier());
    list.append(GDeviceFontDescription("Helvetica", "", 4, {4}, 700, 1, 32, 0, 1, 0, 0, 3));
    // The odd code 9 marks the output object: a failed at() must leave it as it was. With two
    // entries, index 2 is the first one out of range and index 1 the last valid one.
    GDeviceFontDescription out = courier({9});
    EXPECT_EQ(list.at(2, out), 0);
    EXPECT_EQ(out.characterSets(), (std::vector<int32_t> {9}));
    EXPECT_EQ(list.at(1, out), 1);
    EXPECT_EQ(std::string(out.faceName().data()), "Helvetica");

    const GDeviceFontDescription* found = nullptr;
    // Courier has weight 400 and is passed over; Helvetica, at exactly 700, is the first match.
    // The result points to the description found, in contrast to at(), which fills in the caller's
    // object.
    const auto bold = [](const GDeviceFontDescription& d, void*) { return d.weight() >= 700 ? 1 : 0; };
    EXPECT_EQ(list.findIf(bold, nullptr, found), 1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found->faceName().data()), "Helvetica");
    const auto never = [](const GDeviceFontDescription&, void*) { return 0; };
    EXPECT_EQ(list.findIf(never, nullptr, found), 0);
}

TEST_F(GDeviceFontListTest, CompositeMergesInsertsAndStoresItsLists)
{
    const auto listOf = [](int32_t key, uint32_t storage) {
        auto* list = new GDeviceFontList(key);
        list->setStorageValue(storage);
        return list;
    };
    GDeviceFontListComposite fonts;
    EXPECT_EQ(fonts.key(), eAttr_DeviceFontLists);
    fonts.insert(listOf(eAttr_DiskFonts1, 1));
    fonts.insert(listOf(eAttr_DiskFonts2, 2));

    GDeviceFontListComposite other;
    other.insert(listOf(eAttr_DiskFonts2, 20));
    other.insert(listOf(eAttr_DimmFonts1, 30));
    // DiskFonts2 is in both composites and takes the value 20 from the other one; DimmFonts1 is
    // new. Two lists plus one new one makes three.
    fonts.mergeFrom(other);
    // The list with a known key is replaced; the new one goes in front.
    ASSERT_EQ(fonts.entries(), 3u);
    EXPECT_EQ(fonts.find(eAttr_DiskFonts2)->storageValue(), 20u);
    // The merge copies the lists, so the two composites do not share an object.
    EXPECT_NE(fonts.find(eAttr_DiskFonts2), other.find(eAttr_DiskFonts2));
    GDeviceFontListComposite order;
    order.insertAll(fonts);
    EXPECT_EQ(order.entries(), 3u);
    EXPECT_EQ(order.find(eAttr_RomAddOnFonts1), nullptr);

    FileForm form;
    const auto restored = form.restore<GDeviceFontListComposite>(form.save(&fonts));
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->isEquivalent(&fonts));
    EXPECT_EQ(restored->find(eAttr_DimmFonts1)->storageValue(), 30u);
    EXPECT_EQ(form.save(restored.get()), form.save(&fonts));

    // The replacement stays owned by this pointer, because replaceByKey() stores a copy. An object
    // that is not a list is turned down with 0, and the value 9 set just before survives.
    const std::unique_ptr<GDeviceFontList> replacement(listOf(eAttr_DiskFonts1, 9));
    EXPECT_EQ(fonts.replaceByKey(eAttr_DiskFonts1, replacement.get()), 1);
    EXPECT_NE(fonts.find(eAttr_DiskFonts1), replacement.get());
    const GDeviceFontDescription notAList;
    EXPECT_EQ(fonts.replaceByKey(eAttr_DiskFonts1, &notAList), 0);
    // This object lives on the stack, so insert() must ignore it without taking hold of it. The
    // count stays at three.
    GDeviceFontDescription stranger;
    fonts.insert(&stranger);
    EXPECT_EQ(fonts.entries(), 3u);
    EXPECT_EQ(fonts.find(eAttr_DiskFonts1)->storageValue(), 9u);
    EXPECT_EQ(fonts.remove(eAttr_DimmFonts1), 1);
    EXPECT_EQ(fonts.remove(eAttr_DimmFonts1), 0);
    EXPECT_EQ(fonts.entries(), 2u);
    // The restored composite still has the three lists it was read with, so later changes to the
    // source make the two differ.
    EXPECT_FALSE(restored->isEquivalent(&fonts));
}

TEST_F(GDeviceFontListTest, CompositeFrontOrderAfterMerge)
{
    GDeviceFontListComposite fonts;
    fonts.insert(new GDeviceFontList(eAttr_DiskFonts1));
    GDeviceFontListComposite other;
    other.insert(new GDeviceFontList(eAttr_DimmFonts1));
    other.insert(new GDeviceFontList(eAttr_DimmFonts2));
    fonts.mergeFrom(other);
    // Each new list is added in front in turn: the last one ends up first.
    ASSERT_EQ(fonts.entries(), 3u);
    FileForm form;
    const std::string bytes = form.save(&fonts);
    // The place where a key's bytes first occur stands for the position of its list. This works as
    // long as those bytes do not turn up earlier as part of something else.
    const size_t dimm2 = bytes.find(u32(eAttr_DimmFonts2)), dimm1 = bytes.find(u32(eAttr_DimmFonts1)),
                 disk1 = bytes.find(u32(eAttr_DiskFonts1));
    EXPECT_LT(dimm2, dimm1);
    EXPECT_LT(dimm1, disk1);
}

TEST_F(GDeviceFontListTest, CompositeOfAnotherVersionOrKindIsNotRead)
{
    GDeviceFontListComposite fonts;
    fonts.insert(new GDeviceFontList(eAttr_DiskFonts1));
    std::string bytes = m_form.save(&fonts);
    // Offset 18 is the first byte of the version: 4 bytes of marker, 2 of class ID and 12 of root
    // come before it. The cut at 22 bytes keeps the version and drops the rest, so the read has to
    // stop there and leave the composite empty.
    bytes[4 + 2 + 12] = 2;
    const auto restored = m_form.restore<GDeviceFontListComposite>(bytes.substr(0, 4 + 2 + 16));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->entries(), 0u);
    // The composite is saved again here because bytes now carries the changed version; only its
    // length is still used.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_EQ(m_form.restore<GDeviceFontListComposite>(m_form.save(&fonts).substr(0, length)), nullptr) << length;
}

}  // namespace
