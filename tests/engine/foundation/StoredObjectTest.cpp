/*
 * Checks the stored form of persistent objects in four sinks: the portable, binary and endian
 * streams and RWFile. The tests compare exact bytes, round trips, stored sizes, shared and nil
 * references, and the handling of cut or damaged input. Framed objects go through the fixture's
 * save and restore, while bare guts go through writtenTo and readFrom, which run a callback on a
 * writer or reader of the chosen sink. The file sink works on one path under the fixture's
 * temporary root, so a later write replaces the earlier content.
 */
#include "engine/foundation/GBinaryData.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/GCapabilities.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GLocaleInfo.h"
#include "engine/foundation/GPMDVersionInfo.h"
#include "engine/foundation/GPMLDescriptor.h"
#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/GPersistableULong.h"
#include "engine/foundation/GResourceMapping.h"
#include "engine/foundation/GResourceMappingList.h"
#include "engine/foundation/GSelectionString.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MPersistentObjectStreaming.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"
#include "platform/rw/RWeistream.h"
#include "platform/rw/RWeostream.h"
#include "platform/rw/RWpistream.h"
#include "platform/rw/RWpostream.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

// A new value needs its own branch in save, restore, writtenTo and readFrom: the stream pointer
// there starts null and is used without a default. It also has to be added to kSinks to be covered
// by the loops.
enum Sink {
    eSink_Portable,
    eSink_Binary,
    eSink_Endian,
    eSink_File
};
constexpr Sink kSinks[] = {eSink_Portable, eSink_Binary, eSink_Endian, eSink_File};

using kv::test::bin;

std::string hex(const std::string& bytes)
{
    std::string out;
    char buf[4];
    // Read as unsigned so that a byte such as 0xFD prints as FD; a negative char would widen to
    // FFFFFFFD and be cut to fit the buffer.
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

// Saves to and restores from each of the four sinks; the file sink goes
// through a file under a private state root.
class StoredObjectTest : public ::testing::Test {
protected:
    std::string save(Sink sink, const MPersistentObject* object)
    {
        if (sink == eSink_File) {
            {
                // The file lives in a block of its own so that it is closed before its bytes are
                // read back. Mode "wb+" empties what an earlier save left.
                RWFile file(path().c_str(), "wb+");
                file << object;
                EXPECT_FALSE(file.Error());
            }
            return kv::test::fileBytes(path());
        }
        std::ostringstream out;
        std::unique_ptr<RWvostream> stream;
        if (sink == eSink_Portable) stream = std::make_unique<RWpostream>(out);
        if (sink == eSink_Binary) stream = std::make_unique<RWbostream>(out);
        if (sink == eSink_Endian) stream = std::make_unique<RWeostream>(out);
        *stream << object;
        EXPECT_TRUE(stream->good());
        return out.str();
    }

    // The restored object (the caller's), or null with the failure in m_reason.
    std::unique_ptr<MPersistentObject> restore(Sink sink, const std::string& bytes)
    {
        // Starts null, so a load that delivers nothing gives the caller null instead of a stray
        // pointer.
        MPersistentObject* object = nullptr;
        if (sink == eSink_File) {
            kv::test::writeFileBytes(path(), bytes);
            RWFile file(path().c_str(), "rb");
            file >> object;
            m_reason = file.failReason();
            // Null alone is not a failure, as a stored nil reference also loads as null. The error
            // state has to be set exactly when there is no object and a reason is given.
            EXPECT_EQ(object == nullptr && !m_reason.empty(), file.Error());
            return std::unique_ptr<MPersistentObject>(object);
        }
        std::istringstream in(bytes);
        std::unique_ptr<RWvistream> stream;
        if (sink == eSink_Portable) stream = std::make_unique<RWpistream>(in);
        if (sink == eSink_Binary) stream = std::make_unique<RWbistream>(in);
        if (sink == eSink_Endian) stream = std::make_unique<RWeistream>(in);
        *stream >> object;
        m_reason = stream->failReason();
        EXPECT_EQ(object == nullptr && !m_reason.empty(), stream->fail());
        return std::unique_ptr<MPersistentObject>(object);
    }

    std::string path() const { return (m_root.path() / "object.rw").string(); }

    kv::test::TempStateRoot m_root;
    std::string m_reason;
};

// Key and serial number are set to fixed values because both are part of the stored bytes; without
// that the bytes could not be compared with literals.
std::unique_ptr<GPersistableLong> workedExample()
{
    auto number = std::make_unique<GPersistableLong>(-3);
    number->setKey(5);
    number->setSerialNumber(7);
    return number;
}

TEST_F(StoredObjectTest, WorkedExampleInEverySink)
{
    const auto number = workedExample();
    // Mark 3A, then class ID 777 as 09 03 (0x0309, low byte first) and an opening 7B. Five 4-byte
    // words follow: 1, key 5, serial number 7, the class's own version 1, and -3 as FD FF FF FF.
    // The closing 7D makes 4 + 20 + 1 = 25 bytes. The endian sink puts nine header bytes in front
    // of the same data.
    const std::string binary = bin({0x3A, 0x09, 0x03, 0x7B, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x07, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFD, 0xFF, 0xFF, 0xFF, 0x7D});
    const struct {
        Sink sink;
        std::string bytes;
    } cases[] = {
        {eSink_Portable, ":777\n\\[1\n5\n7\n1\n-3\n\\]"},
        {eSink_Binary, binary},
        {eSink_Endian, bin({0x65, 0x73, 0x01, 0x00, 0x02, 0x04, 0x04, 0x02, 0x04}) + binary},
        {eSink_File,
            bin({0x88, 0x88, 0x00, 0x00, 0x09, 0x03, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00,
                0x00, 0x01, 0x00, 0x00, 0x00, 0xFD, 0xFF, 0xFF, 0xFF})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sink);
        const std::string bytes = save(c.sink, number.get());
        EXPECT_EQ(bytes, c.bytes) << hex(bytes);
        // Restored from the literal and not from the bytes just saved, so a matching mistake in
        // writer and reader cannot hide.
        const auto back = restore(c.sink, c.bytes);
        ASSERT_NE(back, nullptr) << m_reason;
        EXPECT_EQ(back->isA(), 777);
        EXPECT_EQ(static_cast<GPersistableLong*>(back.get())->value(), -3);
        EXPECT_EQ(back->key(), 5);
        EXPECT_EQ(back->serialNumber(), 7u);
    }
    // In the portable form the numbers are text, each ended by a newline, so the length depends on
    // the values; 20 here matches the binary guts by chance.
    EXPECT_EQ(cases[0].bytes.size(), 20u);
    // The file form has a 4-byte marker, a 2-byte class ID and no braces: 4 + 2 + 20 = 26.
    // binaryStoreSize counts just the five words of the guts.
    EXPECT_EQ(recursiveStoreSize(number.get()), 26u);
    EXPECT_EQ(number->binaryStoreSize(), 20u);
}

// One object of every class of the stored format's value layer, with values
// that reach the awkward encodings.
std::vector<std::function<MPersistentObject*()>> samples()
{
    // Factories, not objects: each test that walks the list makes fresh ones and owns them. An
    // entry added here is covered by both the round trip and the truncation test.
    return {
        [] { return workedExample().release(); },
        [] { return new GPersistableULong(0xFFFFFFFFu); },
        [] {
            // A zero byte, two bytes with the high bit set, an opening brace and a space: values
            // that a text form could confuse with an end, a sign, a frame or a separator.
            auto* bytes = new uint8_t[5] {0x00, 0x80, 0xFF, '{', ' '};
            return new GBinaryData(bytes, 5, 1, 11);
        },
        [] { return new GBinaryData(12); },
        [] { return new MPersistentAssociation(new GPersistableLong(1), new GSelectionString("PCL XL", 2, 3), 9); },
        [] {
            auto* list = new MAssociationList(40);
            list->addAssociation(new MPersistentAssociation(new GPersistableULong(1), new GPersistableLong(-1), 0));
            // A null value object, so that a nil reference is stored inside a list as well.
            list->addAssociation(new MPersistentAssociation(new GPersistableULong(2), nullptr, 0));
            return list;
        },
        [] { return new GResourceMapping(GResourceMapping::kNoResource, 65535, -1, 4); },
        [] {
            auto* list = new GResourceMappingList(5);
            for (int16_t i = 0; i < 3; ++i)
                (void)list->insert(new GResourceMapping(0, 16690 + i, 50 + i, 0));
            return list;
        },
        [] {
            auto* configuration = new GConfiguration(198);
            configuration->insert(new GPersistableLong(10));
            // A configuration within a configuration, so that the frames nest.
            configuration->insert(new GConfiguration(199));
            configuration->insert(new GSelectionString("", 0, 0));
            return configuration;
        },
        [] {
            auto* locale = new GLocaleInfo(2);
            locale->setTimeSeparator(".");
            locale->setLongDateFormat(std::string(90, 'd').c_str());
            // Holds a byte above 0x7F together with quote, backslash and braces, which the
            // portable form also uses for its own strings and frames.
            locale->setCountryName("C\xf4te d'Ivoire {\"\\}");
            locale->setLocale(-1);
            return locale;
        },
        [] {
            auto* info = new GPMDVersionInfo(0x00020005, 0x00010000, 7, 3);
            info->setFirstNumber(-5);
            info->addString("first");
            info->addString("");
            return info;
        },
        [] { return new GPMLDescriptor(u"npd\u00e9Status", 7, "value with space"); },
        [] { return new GSelectionString("", 0, 0); },
        [] {
            // Bit bytes that look like the marks of the portable stream.
            const uint32_t bits[] = {1, 3, 4, 5, 8, 9, 12, 13, 14, 16, 18, 22, 23, 24, 26, 30, 35};
            // The last argument is the number of entries in the array and has to change with it.
            return new GCapabilities(136, 36, bits, 17);
        },
        [] { return new GCapabilities(135); },
        [] {
            auto* composite = new MPersistentComposite(1);
            auto* shared = new GPersistableLong(77);
            // The same child goes in twice, so the second place has to be stored as a reference to
            // the first.
            composite->insert(shared);
            composite->insert(shared);
            return composite;
        },
    };
}

TEST_F(StoredObjectTest, EveryClassRoundTripsThroughEverySink)
{
    for (const auto& make : samples()) {
        std::unique_ptr<MPersistentObject> original(make());
        // The class ID in the trace tells which sample failed, as the factories have no names.
        SCOPED_TRACE(original->isA());
        for (Sink sink : kSinks) {
            SCOPED_TRACE(sink);
            const std::string bytes = save(sink, original.get());
            const auto back = restore(sink, bytes);
            ASSERT_NE(back, nullptr) << m_reason;
            EXPECT_EQ(back->isA(), original->isA());
            EXPECT_TRUE(back->isEquivalent(original.get()));
            EXPECT_EQ(back->serialNumber(), original->serialNumber());
            // Saving the restored object again must give the same bytes. This also catches a
            // stored field that isEquivalent does not compare.
            EXPECT_EQ(save(sink, back.get()), bytes);
            // recursiveStoreSize counts the file form, so the other sinks cannot be held to it:
            // the worked example takes 26 bytes in a file and 25 in the binary stream.
            if (sink == eSink_File) {
                EXPECT_EQ(recursiveStoreSize(original.get()), bytes.size());
            }
        }
    }
}

TEST_F(StoredObjectTest, EveryTruncationFailsWithoutAnObject)
{
    for (const auto& make : samples()) {
        std::unique_ptr<MPersistentObject> original(make());
        SCOPED_TRACE(original->isA());
        for (Sink sink : {eSink_Portable, eSink_Binary, eSink_File}) {
            SCOPED_TRACE(sink);
            const std::string bytes = save(sink, original.get());
            // The last byte of a virtual stream is the closing brace, which is
            // read but not tested; the portable one is two characters long.
            const size_t untested = sink == eSink_Binary ? 1 : 0;
            // A binary save of 25 bytes is cut at 0 to 23, since a cut at 24 would lose nothing
            // but the brace and still load. A portable save of 20 characters is cut at 0 to 19,
            // which includes a cut in the middle of the closing mark. Cut 0 is empty input and has
            // to fail with a reason too.
            for (size_t cut = 0; cut + untested < bytes.size(); ++cut) {
                EXPECT_EQ(restore(sink, bytes.substr(0, cut)), nullptr) << "cut at " << cut;
                EXPECT_FALSE(m_reason.empty());
            }
        }
    }
}

TEST_F(StoredObjectTest, DamagedCountsAndLengthsAreRefusedBeforeAllocating)
{
    // The portable texts are written by hand, as no object could be saved this way. In the first
    // three, the words 1, 0, 1 of the root part and a version 1 come before the count under test.
    // In the last, objects are numbered in the order they appear: the composite is 1 and its 777
    // child is 2, so @2 makes the association's key an object that the composite already holds,
    // and @0 is nil.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"byte block of 2 GB", ":4\n\\[1\n0\n1\n1\n2147483647\n1\n1\n\\]", "count larger than the data left"},
        {"composite of 4 billion children", ":752\n\\[1\n0\n1\n1\n4294967295\n\\]", "count larger than the data left"},
        {"narrow string of 4 GB", ":1008\n\\[1\n0\n1\n1\n4294967295\n\"\"1\n\\]", "count larger than the data left"},
        {"root of a class that is not persistent", ":32775\n\\[\\]",
            "[NOCREATE] RWFactory: no create function for class with ID 32775 (0x8007)"},
        {"association owning a shared object",
            ":752\n\\[1\n0\n1\n1\n2\n:777\n\\[1\n0\n1\n1\n4\n\\]:771\n\\[1\n0\n1\n1\n@2\n@0\n\\]\\]",
            "[REF] Bad persistence reference"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(restore(eSink_Portable, c.bytes), nullptr);
        // The exact reason matters: a reader that trusted the count and then ran out of data would
        // also give null, but with another message.
        EXPECT_EQ(m_reason, c.reason);
    }
}

TEST_F(StoredObjectTest, RestoringAsAClassRefusesAnotherKind)
{
    const auto number = workedExample();
    std::istringstream in(save(eSink_Binary, number.get()));
    RWbistream stream(in);
    // The static type of the pointer decides which classes are accepted; the stream itself holds a
    // well-formed object of class 777.
    GResourceMapping* mapping = nullptr;
    stream >> mapping;
    EXPECT_EQ(mapping, nullptr);
    EXPECT_EQ(stream.failReason(), "object of an unexpected class");

    // A new stream over a new save, because the first one has failed and its input is used up.
    std::istringstream again(save(eSink_Binary, number.get()));
    RWbistream second(again);
    GPersistableLong* same = nullptr;
    second >> same;
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->value(), -3);
    // An object read through a plain pointer belongs to the caller.
    delete same;
}

TEST_F(StoredObjectTest, NilAndSharedChildren)
{
    // Nil key and value objects are references to object 0.
    MPersistentAssociation empty;
    // This object keeps the serial number it was constructed with, so the expected text is built
    // from it instead of being a literal.
    EXPECT_EQ(
        save(eSink_Portable, &empty), ":771\n\\[1\n0\n" + std::to_string(empty.serialNumber()) + "\n1\n@0\n@0\n\\]");

    MPersistentComposite composite(1);
    auto* shared = new GPersistableLong(77);
    composite.insert(shared);
    composite.insert(shared);
    const auto back = restore(eSink_Binary, save(eSink_Binary, &composite));
    ASSERT_NE(back, nullptr);
    const auto& children = static_cast<MPersistentComposite*>(back.get())->children();
    ASSERT_EQ(children.length(), 2u);
    // Compares addresses, not values: two equal copies would mean that the reference was not
    // resolved.
    EXPECT_EQ(children.at(0).get(), children.at(1).get());
}

// An object's guts written straight to a stream, outside any recursive save,
// are the bytes binaryStoreSize counts and the bytes a framed save holds
// after the frame, and read back straight: each nested object used to carry
// the outermost marker of a save of its own (a composite of two children
// wrote 72 bytes to the 64 counted), and a child met twice was written twice.
TEST_F(StoredObjectTest, GutsWrittenStraightAreWhatBinaryStoreSizeCounts)
{
    MPersistentComposite two(1);
    two.insert(new GPersistableLong(1));
    two.insert(new GPersistableLong(2));
    MPersistentComposite shared(1);
    auto* child = new GPersistableLong(77);
    shared.insert(child);
    shared.insert(child);
    GCountedPtr holder(new GPersistableLong(5));
    // The objects are held by reference as RWCollectable because GCountedPtr is handled here
    // alongside the composites. An entry supplies an empty object to restore into and a check; an
    // ASSERT in a check ends that check, not the loop.
    const struct {
        const char* name;
        const RWCollectable& object;
        std::function<RWCollectable*()> make;
        std::function<void(const RWCollectable&)> check;
    } cases[] = {
        {"a composite of two children", two, [] { return new MPersistentComposite; },
            [](const RWCollectable& back) {
                const auto& children = static_cast<const MPersistentComposite&>(back).children();
                ASSERT_EQ(children.length(), 2u);
                EXPECT_EQ(static_cast<const GPersistableLong*>(children.at(1).get())->value(), 2);
            }},
        {"a composite holding one child twice", shared, [] { return new MPersistentComposite; },
            [](const RWCollectable& back) {
                const auto& children = static_cast<const MPersistentComposite&>(back).children();
                ASSERT_EQ(children.length(), 2u);
                EXPECT_EQ(children.at(0).get(), children.at(1).get());
            }},
        {"a holder of one object", holder, [] { return new GCountedPtr; },
            [](const RWCollectable& back) {
                const auto* held = dynamic_cast<const GPersistableLong*>(static_cast<const GCountedPtr&>(back).get());
                ASSERT_NE(held, nullptr);
                EXPECT_EQ(held->value(), 5);
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            RWFile file(path().c_str(), "wb+");
            c.object.saveGuts(file);
            EXPECT_FALSE(file.Error());
        }
        const std::string guts = kv::test::fileBytes(path());
        // Guts written to a file on their own carry no marker of the outermost save, so the file
        // is exactly as long as the object says.
        EXPECT_EQ(guts.size(), size_t(c.object.binaryStoreSize()));
        {
            RWFile file(path().c_str(), "wb+");
            file << c.object;
        }
        // Skips the file frame, the 4-byte marker and 2-byte class ID, leaving the guts.
        EXPECT_EQ(kv::test::fileBytes(path()).substr(6), guts);

        // Restored into an object that already exists: bare guts hold no class ID from which the
        // reader could create one.
        std::unique_ptr<RWCollectable> back(c.make());
        kv::test::writeFileBytes(path(), guts);
        RWFile file(path().c_str(), "rb");
        back->restoreGuts(file);
        EXPECT_FALSE(file.Error()) << file.failReason();
        c.check(*back);

        // A virtual stream's guts are its framed save less the frame.
        std::ostringstream out;
        {
            RWbostream stream(out);
            c.object.saveGuts(stream);
        }
        std::ostringstream whole;
        {
            RWbostream stream(whole);
            stream << c.object;
        }
        // Guards the subtraction below, which would wrap round for fewer than 5 bytes.
        ASSERT_GE(whole.str().size(), 5u);
        // Drops the 3-byte mark and class ID and the opening brace in front, and the closing brace
        // behind. For the worked example this would take 25 bytes to the 20 of its guts.
        EXPECT_EQ(out.str(), whole.str().substr(4, whole.str().size() - 5));
        std::istringstream in(out.str());
        RWbistream stream(in);
        std::unique_ptr<RWCollectable> streamed(c.make());
        streamed->restoreGuts(stream);
        EXPECT_TRUE(stream.good()) << stream.failReason();
        // The same check as for the file, so both readers have to rebuild the same structure,
        // shared children included.
        c.check(*streamed);
    }
}

// Runs `write` on a writer of the sink; the bytes it wrote.
template <class Write>
std::string writtenTo(Sink sink, const std::string& path, Write write)
{
    // The callback is called with an RWFile here and an RWvostream below. Both calls are compiled
    // for every callback, so it has to be generic, such as a lambda taking auto&.
    if (sink == eSink_File) {
        {
            RWFile file(path.c_str(), "wb+");
            write(file);
            EXPECT_FALSE(file.Error());
        }
        return kv::test::fileBytes(path);
    }
    std::ostringstream out;
    {
        // The stream goes out of scope before the string is taken, so whatever it does on
        // destruction is part of the result.
        std::unique_ptr<RWvostream> stream;
        if (sink == eSink_Portable) stream = std::make_unique<RWpostream>(out);
        if (sink == eSink_Binary) stream = std::make_unique<RWbostream>(out);
        if (sink == eSink_Endian) stream = std::make_unique<RWeostream>(out);
        write(*stream);
        EXPECT_TRUE(stream->good());
    }
    return out.str();
}

// Runs `read` on a reader of the sink over `bytes`; whether the reader is
// still good after it, with the reason when not.
template <class Read>
bool readFrom(Sink sink, const std::string& path, const std::string& bytes, std::string& reason, Read read)
{
    if (sink == eSink_File) {
        kv::test::writeFileBytes(path, bytes);
        RWFile file(path.c_str(), "rb");
        read(file);
        // The reason is copied out because the reader does not outlive this function.
        reason = file.failReason();
        return !file.Error();
    }
    std::istringstream in(bytes);
    std::unique_ptr<RWvistream> stream;
    if (sink == eSink_Portable) stream = std::make_unique<RWpistream>(in);
    if (sink == eSink_Binary) stream = std::make_unique<RWbistream>(in);
    if (sink == eSink_Endian) stream = std::make_unique<RWeistream>(in);
    read(*stream);
    reason = stream->failReason();
    return stream->good();
}

// An object's guts saved straight to a sink and restored straight from it,
// in every sink, called on their own and inside an outer save and restore
// (as a class embeds another object's stored form after fields of its own):
// the restored object holds what was saved, references among its children
// and to objects the outer save wrote before it resolve to the same
// objects, and the reader ends where the writer did. Each nested object
// used to be written as an outermost save with the file's marker and
// numbered afresh, so a child met twice came back as two objects and the
// bytes differed from what binaryStoreSize counts.
TEST_F(StoredObjectTest, GutsSavedAndRestoredStraightInEverySinkOnTheirOwnAndInsideAnOuterSave)
{
    // Written right after the guts and read back in the same place. A reader that stops too early
    // or too late takes other bytes for it, which a check of the object alone would miss.
    constexpr uint32_t kSentinel = 0x5EA1ED;
    // What the outer save writes before the guts, and a child shared with it.
    auto* before = new GPersistableLong(-9);
    // The raw pointer is used in every pass with an outer save; the handle and withOuter refer to
    // the same object.
    const MHandle<MPersistentObject> beforeHeld(before);

    MPersistentComposite two(1);
    two.insert(new GPersistableLong(1));
    two.insert(new GPersistableLong(2));
    MPersistentComposite twice(2);
    auto* child = new GPersistableLong(77);
    twice.insert(child);
    twice.insert(child);
    MPersistentComposite nested(3);
    auto* shared = new GPersistableLong(5);
    auto* inner = new MPersistentComposite(4);
    inner->insert(shared);
    inner->insert(new GPersistableLong(6));
    // The child is in the outer composite and again in the inner one, so its second appearance is
    // a reference from one level down to the level above.
    nested.insert(shared);
    nested.insert(inner);
    MPersistentComposite withOuter(5);
    withOuter.insert(before);
    withOuter.insert(new GPersistableLong(10));
    const GCountedPtr holder(new GPersistableLong(12));
    const GCountedPtr empty;
    const GCountedPtr holdsComposite(new MPersistentComposite(6));

    // Gives INT32_MIN for a child of another class, so that a wrong type shows as a failed
    // comparison and not as a null dereference. The index must be within the children, which is
    // why the checks assert the length first.
    const auto longAt = [](const MPersistentComposite& composite, uint32_t i) {
        const auto* number = dynamic_cast<const GPersistableLong*>(composite.children().at(i).get());
        return number != nullptr ? number->value() : INT32_MIN;
    };
    // A wrong class throws std::bad_cast here, which the test framework reports as a failure.
    const auto composite = [](const RWCollectable& object) -> const MPersistentComposite& {
        return dynamic_cast<const MPersistentComposite&>(object);
    };
    // `two` as restored, whatever children its target held before.
    const auto restoredTwo = [&](const RWCollectable& restored, const MPersistentObject*) {
        const auto& c = composite(restored);
        ASSERT_EQ(c.children().length(), 2u);
        EXPECT_EQ(c.key(), 1);
        EXPECT_EQ(longAt(c, 0), 1);
        EXPECT_EQ(longAt(c, 1), 2);
    };
    // `back` is the outer save's first object as restored, null on its own.
    const struct {
        const char* name;
        const RWCollectable& object;
        // Set where the check compares against the object the outer save wrote first. Without an
        // outer save there is no such object and `back` is null, so the comparison could not hold.
        bool needsOuter;
        // Makes the object to restore into. Some entries fill it beforehand to show that old
        // content is replaced and not added to.
        std::function<RWCollectable*()> target;
        std::function<void(const RWCollectable& restored, const MPersistentObject* back)> check;
    } cases[] = {
        {"two children", two, false, [] { return new MPersistentComposite; }, restoredTwo},
        {"a child met twice", twice, false, [] { return new MPersistentComposite; },
            [&](const RWCollectable& restored, const MPersistentObject*) {
                const auto& c = composite(restored);
                ASSERT_EQ(c.children().length(), 2u);
                EXPECT_EQ(c.children().at(0).get(), c.children().at(1).get());
                EXPECT_EQ(longAt(c, 0), 77);
            }},
        {"a composite inside sharing its parent's child", nested, false, [] { return new MPersistentComposite; },
            [&](const RWCollectable& restored, const MPersistentObject*) {
                const auto& c = composite(restored);
                ASSERT_EQ(c.children().length(), 2u);
                const auto* in = dynamic_cast<const MPersistentComposite*>(c.children().at(1).get());
                ASSERT_NE(in, nullptr);
                ASSERT_EQ(in->children().length(), 2u);
                // The inner composite has to refer to the very object its parent holds, so
                // numbering must carry on through nested objects and not start again.
                EXPECT_EQ(in->children().at(0).get(), c.children().at(0).get());
                EXPECT_EQ(longAt(*in, 1), 6);
            }},
        {"children replaced", two, false,
            [] {
                // Three children and key 8 beforehand, against two children and key 1 in the save:
                // leftovers would show in the length or the key.
                auto* target = new MPersistentComposite(8);
                target->insert(new GPersistableLong(100));
                target->insert(new GPersistableLong(101));
                target->insert(new GPersistableLong(102));
                return target;
            },
            restoredTwo},
        {"a child the outer save wrote first", withOuter, true, [] { return new MPersistentComposite; },
            [&](const RWCollectable& restored, const MPersistentObject* back) {
                const auto& c = composite(restored);
                ASSERT_EQ(c.children().length(), 2u);
                // `before` was written ahead of the guts, so the guts hold a reference to it,
                // which has to resolve to the object the outer restore already made.
                EXPECT_EQ(c.children().at(0).get(), back);
                EXPECT_EQ(longAt(c, 1), 10);
            }},
        {"a holder of one object", holder, false, [] { return new GCountedPtr; },
            [&](const RWCollectable& restored, const MPersistentObject*) {
                const auto* held =
                    dynamic_cast<const GPersistableLong*>(static_cast<const GCountedPtr&>(restored).get());
                ASSERT_NE(held, nullptr);
                EXPECT_EQ(held->value(), 12);
            }},
        {"a holder restored from nil", empty, false, [] { return new GCountedPtr(new GPersistableLong(13)); },
            [&](const RWCollectable& restored, const MPersistentObject*) {
                // The holder had an object before the restore; a valid nil empties it, unlike
                // damaged guts, which leave the old object in place.
                EXPECT_EQ(static_cast<const GCountedPtr&>(restored).get(), nullptr);
            }},
        {"a holder of a composite", holdsComposite, false, [] { return new GCountedPtr(new GPersistableLong(14)); },
            [&](const RWCollectable& restored, const MPersistentObject*) {
                const auto* held =
                    dynamic_cast<const MPersistentComposite*>(static_cast<const GCountedPtr&>(restored).get());
                ASSERT_NE(held, nullptr);
                EXPECT_EQ(held->key(), 6);
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight cases run with and without an outer save in four sinks, less the four passes
        // skipped for needsOuter: 60 in all.
        for (const bool outer : {false, true}) {
            if (c.needsOuter && !outer) continue;
            SCOPED_TRACE(outer ? "inside an outer save" : "on its own");
            for (Sink sink : kSinks) {
                SCOPED_TRACE(sink);
                const GPersistableLong outerObject(0);
                const std::string bytes = writtenTo(sink, path(), [&](auto& writer) {
                    // Optional so that the scope can be opened on a condition and still last to
                    // the end of the callback. As a local of the if block it would be closed
                    // before the guts are written.
                    std::optional<RWSaveScope> scope;
                    if (outer) {
                        scope.emplace(outerObject);
                        // Written within the scope and before the guts, so the object has its
                        // number by the time the guts refer to it.
                        writer << before;
                    }
                    c.object.saveGuts(writer);
                    writer << kSentinel;
                });
                if (!outer && sink == eSink_File) {
                    // The 4 is the sentinel, stored as one 32-bit word. Inside an outer save the
                    // file also holds `before`, so the sum applies only to guts on their own.
                    EXPECT_EQ(bytes.size(), size_t(c.object.binaryStoreSize()) + 4);
                }

                // Target, handle and sentinel are declared outside the callback because the checks
                // run after the reader is gone.
                std::unique_ptr<RWCollectable> target(c.target());
                GPersistableLong outerTarget(0);
                MHandle<MPersistentObject> back;
                uint32_t sentinel = 0;
                const bool good = readFrom(sink, path(), bytes, m_reason, [&](auto& reader) {
                    std::optional<RWRestoreScope> scope;
                    if (outer) {
                        // The reads mirror the writer step by step: scope, first object, guts,
                        // sentinel. A change to one side needs the same change on the other.
                        scope.emplace(outerTarget);
                        MPersistentObject* first = nullptr;
                        reader >> first;
                        // The handle takes the object at once, so it is still there when the check
                        // compares addresses.
                        back = MHandle<MPersistentObject>(first);
                    }
                    target->restoreGuts(reader);
                    reader >> sentinel;
                });
                // Stops the test here on a failed read, as the values after it would mean nothing.
                ASSERT_TRUE(good) << m_reason;
                EXPECT_EQ(sentinel, kSentinel);
                if (outer) {
                    ASSERT_NE(back.get(), nullptr);
                    EXPECT_EQ(static_cast<GPersistableLong*>(back.get())->value(), -9);
                }
                c.check(*target, back.get());
            }
        }
    }
}

// A holder restored straight from damaged guts keeps what it held: a cut
// used to leave it empty, its object released.
TEST_F(StoredObjectTest, AHolderRestoredFromDamagedGutsKeepsItsObject)
{
    const GCountedPtr saved(new GPersistableLong(12));
    for (Sink sink : kSinks) {
        SCOPED_TRACE(sink);
        const std::string bytes = writtenTo(sink, path(), [&](auto& writer) { saved.saveGuts(writer); });
        // Every cut but the binary streams' closing brace, which is read but
        // not tested.
        const size_t untested = sink == eSink_Binary || sink == eSink_Endian ? 1 : 0;
        for (size_t cut = 0; cut + untested < bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            // A new object and holder for each cut, so one failed restore cannot affect the next.
            // The pointer is kept to compare addresses later.
            auto* kept = new GPersistableLong(13);
            GCountedPtr holder(kept);
            const bool good = readFrom(
                sink, path(), bytes.substr(0, cut), m_reason, [&](auto& reader) { holder.restoreGuts(reader); });
            EXPECT_FALSE(good);
            // Checked as well as the failure: the new object has to be read completely before the
            // old one is given up.
            EXPECT_EQ(holder.get(), kept);
        }
    }
}

TEST_F(StoredObjectTest, AnUnacceptedVersionLeavesTheEarlierObjectIntact)
{
    const auto first = workedExample();
    GSelectionString second("PJL", 4, 8);
    std::ostringstream out;
    {
        RWbostream stream(out);
        // Both objects go into one stream, so the damage to the second can be shown not to reach
        // the first.
        stream << first.get() << &second;
    }
    std::string bytes = out.str();
    // The second object's own version word follows its 4-byte mark and ID
    // and its 12-byte root part.
    const size_t version = 25 + 4 + 12;
    // Makes sure the offset really is at the version word; if the layout changes, the test stops
    // here and does not alter some other byte.
    ASSERT_EQ(bytes[version], 1);
    bytes[version] = 2;
    std::istringstream in(bytes);
    RWbistream stream(in);
    MPersistentObject* a = nullptr;
    MPersistentObject* b = nullptr;
    stream >> a >> b;
    // Owned only after both reads, since the stream writes to the plain pointers.
    std::unique_ptr<MPersistentObject> ownA(a), ownB(b);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isEquivalent(first.get()));
    ASSERT_NE(b, nullptr);
    // An object of the refused version is still delivered, but with value 0 and an empty string
    // instead of the saved content. A non-null pointer is therefore no proof that the content was
    // read.
    EXPECT_EQ(static_cast<GSelectionString*>(b)->value(), 0);
    EXPECT_EQ(static_cast<GSelectionString*>(b)->string(), RWCString(""));
}

}  // namespace
