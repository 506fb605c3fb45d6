/*
 * Pins down a dictionary from 32-bit keys to persistent objects by what it holds, hands back and
 * writes. The free helpers turn a dictionary into something comparable, either a plain map or its
 * saved bytes, and the fixture does the same through real files. Values still held at the end
 * belong to the test, so deleteAll has to run before a dictionary goes out of scope. The two
 * callbacks are free functions that report through globals, which a test clears before the calls
 * it wants to count.
 */
#include "engine/foundation/GPersistentDictionary.h"

#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/GPersistableULong.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"
#include "platform/rw/RWpistream.h"
#include "platform/rw/RWpostream.h"
#include "tests/engine/foundation/ProbeObject.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using kv::test::leWord;

using kv::test::bin;

// A number with a fixed serial, so saved bytes are known in advance.
GPersistableULong* numberObject(uint32_t value, uint32_t serial = 3)
{
    auto* object = new GPersistableULong(value);
    object->setSerialNumber(serial);
    return object;
}

// Answers 0xDEAD both for a missing key and for a value of another class, so test values should
// stay clear of that number.
uint32_t valueAt(const GPersistentDictionary& dictionary, uint32_t key)
{
    const auto* object = dynamic_cast<const GPersistableULong*>(dictionary.find(key));
    return object ? object->value() : 0xDEAD;
}

// The dictionary's user owns the values; tests hand them back at the end.
void deleteAll(GPersistentDictionary& dictionary)
{
    uint32_t* keys = nullptr;
    // The keys are copied out into an array first, so removing entries in the loop does not
    // disturb the walk. The caller owns the array.
    const uint32_t count = dictionary.keys(keys);
    for (uint32_t i = 0; i < count; ++i)
        delete dictionary.remove(keys[i]);
    delete[] keys;
}

// Gives two dictionaries a form that compares by value instead of by object address. Values that
// are not GPersistableULong show up as 0xDEAD and need a check of their own.
std::map<uint32_t, uint32_t> contents(const GPersistentDictionary& dictionary)
{
    std::map<uint32_t, uint32_t> all;
    uint32_t* keys = nullptr;
    const uint32_t count = dictionary.keys(keys);
    for (uint32_t i = 0; i < count; ++i)
        all[keys[i]] = valueAt(dictionary, keys[i]);
    delete[] keys;
    return all;
}

// The bytes are returned even when the save fails; a test that cares about failure passes answer.
std::string saveBinary(const GPersistentDictionary& dictionary, GPersistentDictionary::SaveFilter filter = nullptr,
    uintptr_t user = 0, int* answer = nullptr)
{
    std::ostringstream out;
    RWbostream stream(out);
    const int result = dictionary.saveOn(stream, filter, user);
    if (answer != nullptr) *answer = result;
    return out.str();
}

int restoreBinary(GPersistentDictionary& dictionary, const std::string& bytes)
{
    std::istringstream in(bytes);
    RWbistream stream(in);
    return dictionary.restoreFrom(stream);
}

class GPersistentDictionaryTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (m_root.path() / name).string(); }

    std::string saveFile(const GPersistentDictionary& dictionary, int& answer)
    {
        {
            // The inner scope closes the file before its bytes are read back, so nothing is left
            // in a buffer.
            RWFile file(path("dict.bin").c_str(), "wb+");
            answer = dictionary.saveOn(file);
        }
        return kv::test::fileBytes(path("dict.bin"));
    }

    int restoreFile(GPersistentDictionary& dictionary, const std::string& bytes)
    {
        // Each call overwrites the same input file, so a damaged save never mixes with the one
        // before it.
        kv::test::writeFileBytes(path("in.bin"), bytes);
        RWFile file(path("in.bin").c_str(), "rb");
        return dictionary.restoreFrom(file);
    }

    kv::test::TempStateRoot m_root;
};

TEST_F(GPersistentDictionaryTest, KeysAreUniqueAndInUnsignedOrder)
{
    GPersistentDictionary dictionary;
    // Starts as a non-null pointer on purpose: keys must set it to null for an empty dictionary,
    // not leave it as it was.
    uint32_t* keys = reinterpret_cast<uint32_t*>(&dictionary);
    EXPECT_EQ(dictionary.keys(keys), 0u);
    EXPECT_EQ(keys, nullptr);

    // A refused insert leaves the value with the caller, so this one keeps its own owner.
    std::unique_ptr<GPersistableULong> refused(numberObject(99));
    // Inserted first and with the top bit set: a signed comparison would put this key before 0,
    // and insertion order would put it first too.
    EXPECT_EQ(dictionary.insert(0x80000000u, numberObject(1)), 1);
    EXPECT_EQ(dictionary.insert(7, numberObject(2)), 1);
    EXPECT_EQ(dictionary.insert(0, numberObject(3)), 1);
    // The present value wins over a second insert with its key; valueAt below still finds 2.
    EXPECT_EQ(dictionary.insert(7, refused.get()), 0);
    EXPECT_EQ(dictionary.insert(8, nullptr), 0);
    EXPECT_EQ(dictionary.entries(), 3u);
    EXPECT_TRUE(dictionary.contains(7));
    EXPECT_FALSE(dictionary.contains(8));
    EXPECT_EQ(valueAt(dictionary, 7), 2u);
    EXPECT_EQ(dictionary.find(8), nullptr);

    ASSERT_EQ(dictionary.keys(keys), 3u);
    EXPECT_EQ(std::vector<uint32_t>(keys, keys + 3), (std::vector<uint32_t> {0, 7, 0x80000000u}));
    delete[] keys;
    std::vector<std::pair<uint32_t, uint32_t>> visited;
    dictionary.forEach([&](uint32_t key, MPersistentObject* value) {
        visited.emplace_back(key, dynamic_cast<GPersistableULong&>(*value).value());
    });
    EXPECT_EQ(visited, (std::vector<std::pair<uint32_t, uint32_t>> {{0, 3}, {7, 2}, {0x80000000u, 1}}));

    // Remove gives the value back instead of deleting it, so the test takes ownership here.
    std::unique_ptr<MPersistentObject> removed(dictionary.remove(7));
    EXPECT_EQ(dynamic_cast<GPersistableULong&>(*removed).value(), 2u);
    EXPECT_EQ(dictionary.remove(7), nullptr);
    EXPECT_EQ(dictionary.entries(), 2u);
    deleteAll(dictionary);
}

// Count, then each key and its value as an outermost object save, in
// ascending unsigned key order.
TEST_F(GPersistentDictionaryTest, SavedFormIsCountThenKeyAndObjectPerEntry)
{
    GPersistentDictionary dictionary;
    // The larger key goes in first, so the expected bytes also prove the sorting.
    ASSERT_EQ(dictionary.insert(0x80000000u, numberObject(9, 4)), 1);
    ASSERT_EQ(dictionary.insert(2, numberObject(7, 3)), 1);

    // In a file an object is a four-byte marker, a two-byte class number and five words, 26 bytes
    // in all. The third word is the serial and the last is the value.
    auto fileObject = [](uint32_t value, uint32_t serial) {
        return leWord(0x8888) + bin({0x0A, 0x03}) + leWord(1) + leWord(0) + leWord(serial) + leWord(1) + leWord(value);
    };
    int answer = 0;
    EXPECT_EQ(saveFile(dictionary, answer),
        leWord(2) + leWord(2) + fileObject(7, 3) + leWord(0x80000000u) + fileObject(9, 4));
    EXPECT_EQ(answer, 1);

    // In a stream the marker gives way to a colon and braces around the same words, so an object
    // takes 4 + 20 + 1 = 25 bytes.
    auto streamObject = [](uint32_t value, uint32_t serial) {
        return bin({':', 0x0A, 0x03, '{'}) + leWord(1) + leWord(0) + leWord(serial) + leWord(1) + leWord(value) +
            bin({'}'});
    };
    EXPECT_EQ(saveBinary(dictionary, nullptr, 0, &answer),
        leWord(2) + leWord(2) + streamObject(7, 3) + leWord(0x80000000u) + streamObject(9, 4));
    EXPECT_EQ(answer, 1);

    GPersistentDictionary empty;
    EXPECT_EQ(saveBinary(empty), leWord(0));
    deleteAll(dictionary);
}

TEST_F(GPersistentDictionaryTest, RoundTripsThroughEveryKindOfTarget)
{
    GPersistentDictionary original;
    // The key doubles as the serial, and the value is derived from it: key 5 holds 5 ^ 0x55 =
    // 0x50. A value restored under the wrong key would show.
    for (uint32_t key : {5u, 1u, 0xFFFFFFFFu})
        ASSERT_EQ(original.insert(key, numberObject(key ^ 0x55, key)), 1);
    // A second class in the same dictionary makes the restore choose the class for each entry.
    ASSERT_EQ(original.insert(3, new GPersistableLong(-4)), 1);

    int answer = 0;
    const std::string fileBytes = saveFile(original, answer);
    ASSERT_EQ(answer, 1);
    GPersistentDictionary fromFile;
    EXPECT_EQ(restoreFile(fromFile, fileBytes), 1);
    EXPECT_EQ(contents(fromFile), contents(original));
    // Contents reads this entry as 0xDEAD on both sides, so its class and value are checked here.
    EXPECT_EQ(dynamic_cast<GPersistableLong&>(*fromFile.find(3)).value(), -4);
    // Saving again must give the same bytes, which covers the serials that contents does not look
    // at.
    EXPECT_EQ(saveFile(fromFile, answer), fileBytes);

    const std::string binary = saveBinary(original);
    GPersistentDictionary fromBinary;
    EXPECT_EQ(restoreBinary(fromBinary, binary), 1);
    EXPECT_EQ(saveBinary(fromBinary), binary);

    std::ostringstream text;
    {
        RWpostream stream(text);
        ASSERT_EQ(original.saveOn(stream), 1);
    }
    std::istringstream in(text.str());
    RWpistream stream(in);
    GPersistentDictionary fromPortable;
    EXPECT_EQ(fromPortable.restoreFrom(stream), 1);
    // The portable text is checked by saving the result in binary form, so the formats are held to
    // the same content.
    EXPECT_EQ(saveBinary(fromPortable), binary);

    // Each restore created its own objects, so the four dictionaries are emptied separately.
    for (auto* dictionary : {&original, &fromFile, &fromBinary, &fromPortable})
        deleteAll(*dictionary);
}

struct FilterCall {
    uint32_t value;
    uint32_t phase;
    uintptr_t user;
};
std::vector<FilterCall> gFilterCalls;
// Makes the filter accept in the write phase what it refused while counting, so that the two
// passes disagree.
bool gFlipOnWrite = false;

// Writes odd values only.
int oddValues(MPersistentObject* value, uint32_t phase, uintptr_t user)
{
    // The cast is unchecked, so this filter may be used only on dictionaries of GPersistableULong.
    const uint32_t numberObject = static_cast<GPersistableULong*>(value)->value();
    gFilterCalls.push_back({numberObject, phase, user});
    if (gFlipOnWrite && phase == GPersistentDictionary::eSave_Write) return 1;
    return numberObject % 2 == 1 ? 1 : 0;
}

TEST_F(GPersistentDictionaryTest, SaveFilterCountsThenWritesAndIsToldAfterEachEntry)
{
    GPersistentDictionary dictionary;
    for (uint32_t key = 1; key <= 3; ++key)
        ASSERT_EQ(dictionary.insert(key, numberObject(key, key)), 1);

    gFilterCalls.clear();
    gFlipOnWrite = false;
    int answer = 0;
    const std::string bytes = saveBinary(dictionary, oddValues, 42, &answer);
    EXPECT_EQ(answer, 1);
    // Pairs of value and phase: 0 counts, 1 asks whether to write, 2 follows the entry. The
    // counting pass visits all three values before the second pass starts, and value 2 gets its
    // phase 2 call although it is not written.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {1, 0}, {2, 0}, {3, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}};
    ASSERT_EQ(gFilterCalls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gFilterCalls[i].value, expected[i].first);
        EXPECT_EQ(gFilterCalls[i].phase, expected[i].second);
        EXPECT_EQ(gFilterCalls[i].user, 42u);
    }
    GPersistentDictionary restored;
    EXPECT_EQ(restoreBinary(restored, bytes), 1);
    EXPECT_EQ(contents(restored), (std::map<uint32_t, uint32_t> {{1, 1}, {3, 3}}));

    // Nothing counted: the count alone, and no second visit.
    gFilterCalls.clear();
    GPersistentDictionary evens;
    ASSERT_EQ(evens.insert(4, numberObject(4)), 1);
    EXPECT_EQ(saveBinary(evens, oddValues, 0, &answer), leWord(0));
    // The one call is the counting visit to value 4.
    EXPECT_EQ(gFilterCalls.size(), 1u);

    // A filter that writes more than it counted leaves a save no reader can
    // trust; the answer says so.
    gFlipOnWrite = true;
    (void)saveBinary(dictionary, oddValues, 0, &answer);
    // The count pass accepted 1 and 3, so the save announces two entries, but the write pass
    // accepts all three.
    EXPECT_EQ(answer, 0);
    gFlipOnWrite = false;

    for (auto* d : {&dictionary, &restored, &evens})
        deleteAll(*d);
}

// What the two pointers hold depends on the phase: for a replacement second is the value already
// present, for an addition first is the new value and second is null, and for a clear second is
// the entry and first is null.
struct EntryCall {
    MPersistentObject* first;
    MPersistentObject* second;
    uint32_t phase;
};
std::vector<EntryCall> gEntryCalls;
int gReplaceAnswer = 0;

int recordEntry(MPersistentObject* first, MPersistentObject* second, uint32_t phase)
{
    gEntryCalls.push_back({first, second, phase});
    // This return comes before the cast below because the present value may be a Probe. An added
    // entry stops at the phase test, so its null second is not dereferenced.
    if (phase == GPersistentDictionary::eEntry_Replace) return gReplaceAnswer;
    // Clear takes the entries holding odd numbers.
    return phase == GPersistentDictionary::eEntry_Clear && static_cast<GPersistableULong*>(second)->value() % 2;
}

TEST_F(GPersistentDictionaryTest, RestoreReplacesPresentKeysUnlessTheCallbackKeepsThem)
{
    GPersistentDictionary source;
    ASSERT_EQ(source.insert(1, numberObject(10)), 1);
    ASSERT_EQ(source.insert(2, numberObject(20)), 1);
    const std::string bytes = saveBinary(source);

    // No callback: the present entry and its value go.
    {
        GPersistentDictionary target;
        // Taken before the probe exists, so an equal count after the restore means the probe was
        // deleted.
        const int before = Probe::alive;
        ASSERT_EQ(target.insert(1, new Probe), 1);
        EXPECT_EQ(restoreBinary(target, bytes), 1);
        EXPECT_EQ(Probe::alive, before);
        EXPECT_EQ(contents(target), (std::map<uint32_t, uint32_t> {{1, 10}, {2, 20}}));
        deleteAll(target);
    }
    // The callback is told of each added key, and answering anything but 1
    // for a present key keeps it and deletes what was read.
    for (int answer : {0, 2, 1}) {
        SCOPED_TRACE(answer);
        gEntryCalls.clear();
        gReplaceAnswer = answer;
        GPersistentDictionary target(recordEntry);
        auto* present = new Probe;
        // Taken after the probe was made, unlike above: a kept probe leaves the count equal, a
        // replaced one lowers it by 1.
        const int before = Probe::alive;
        ASSERT_EQ(target.insert(1, present), 1);
        EXPECT_EQ(restoreBinary(target, bytes), 1);
        // One call per key read: key 1 is a replacement and key 2 an addition. Key 1 does not get
        // an added call as well, even when it is replaced.
        ASSERT_EQ(gEntryCalls.size(), 2u);
        EXPECT_EQ(gEntryCalls[0].second, present);
        EXPECT_EQ(gEntryCalls[0].phase, GPersistentDictionary::eEntry_Replace);
        EXPECT_EQ(gEntryCalls[1].first, target.find(2));
        EXPECT_EQ(gEntryCalls[1].second, nullptr);
        EXPECT_EQ(gEntryCalls[1].phase, GPersistentDictionary::eEntry_Added);
        if (answer == 1) {
            EXPECT_EQ(Probe::alive, before - 1);
            EXPECT_EQ(valueAt(target, 1), 10u);
        } else {
            EXPECT_EQ(Probe::alive, before);
            EXPECT_EQ(target.find(1), present);
        }
        EXPECT_EQ(valueAt(target, 2), 20u);
        deleteAll(target);
    }
    deleteAll(source);
}

TEST_F(GPersistentDictionaryTest, ClearDeletesOnlyWhatTheCallbackAgreesTo)
{
    GPersistentDictionary plain;
    ASSERT_EQ(plain.insert(1, numberObject(1)), 1);
    plain.clear();
    // Without a callback nobody agrees to a deletion, so clear leaves the entry in place.
    EXPECT_EQ(plain.entries(), 1u);
    deleteAll(plain);

    GPersistentDictionary dictionary(recordEntry);
    for (uint32_t key = 1; key <= 4; ++key)
        ASSERT_EQ(dictionary.insert(key, numberObject(key)), 1);
    gEntryCalls.clear();
    dictionary.clear();
    ASSERT_EQ(gEntryCalls.size(), 4u);
    EXPECT_EQ(gEntryCalls[0].first, nullptr);
    EXPECT_EQ(gEntryCalls[0].phase, GPersistentDictionary::eEntry_Clear);
    // All four entries are offered; 1 and 3 are odd and go, 2 and 4 stay.
    EXPECT_EQ(contents(dictionary), (std::map<uint32_t, uint32_t> {{2, 2}, {4, 4}}));
    deleteAll(dictionary);
}

// Every truncation and damaged count, class or value of a good save fails
// and leaves the dictionary exactly as it was.
TEST_F(GPersistentDictionaryTest, DamagedSavesChangeNothing)
{
    GPersistentDictionary source;
    ASSERT_EQ(source.insert(1, numberObject(10, 1)), 1);
    ASSERT_EQ(source.insert(2, numberObject(20, 2)), 1);
    int answer = 0;
    const std::string fileBytes = saveFile(source, answer);
    const std::string binary = saveBinary(source);
    deleteAll(source);

    GPersistentDictionary target;
    // Key 2 is also in the saves, and key 1 is not in the target. A restore that applied entries
    // as it read them would add key 1 before failing on the second entry.
    auto* present = numberObject(5);
    ASSERT_EQ(target.insert(2, present), 1);
    // Compares the pointer, so replacing the value with an equal one would also be noticed.
    auto unchanged = [&] { return target.entries() == 1 && target.find(2) == present; };

    for (size_t length = 0; length < fileBytes.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(restoreFile(target, fileBytes.substr(0, length)), 0);
        // The binary save is shorter: 4 + 2 * (4 + 25) = 62 bytes against 4 + 2 * (4 + 26) = 64
        // for the file. At lengths 62 and 63 substr would give the whole binary save, which is
        // valid.
        if (length < binary.size()) {
            EXPECT_EQ(restoreBinary(target, binary.substr(0, length)), 0);
        }
        EXPECT_TRUE(unchanged());
    }
    // Offsets follow the file layout: the count at 0, the first key at 4, its object's marker at 8
    // and the class number at 12.
    const struct {
        const char* what;
        size_t at;
        std::string bytes;
    } damage[] = {
        {"huge count", 0, leWord(0xFFFFFFFF)},
        {"no file marker", 8, leWord(0x7777)},
        {"unknown class", 12, bin({0x34, 0x12})},
        {"nil value", 12, bin({0xFF, 0xFF}) + leWord(0)},
        {"reference to nothing", 12, bin({0xFF, 0xFF}) + leWord(9)},
    };
    for (const auto& d : damage) {
        SCOPED_TRACE(d.what);
        std::string bytes = fileBytes;
        // Overwrites as many bytes as it inserts, so the length stays right and the damaged field
        // is what makes the restore fail.
        bytes.replace(d.at, d.bytes.size(), d.bytes);
        EXPECT_EQ(restoreFile(target, bytes), 0);
        EXPECT_TRUE(unchanged());
    }
    std::string unknownClass = binary;
    // The class number is at 9 here, after the count, the key and the one-byte colon.
    unknownClass.replace(9, 2, bin({0x07, 0x80}));
    EXPECT_EQ(restoreBinary(target, unknownClass), 0);
    EXPECT_TRUE(unchanged());
    deleteAll(target);
}

TEST_F(GPersistentDictionaryTest, FileErrorsAnswerZero)
{
    GPersistentDictionary dictionary;
    ASSERT_EQ(dictionary.insert(1, numberObject(1)), 1);
    {
        // The temporary stream creates an empty file and closes it at once, so it can be opened
        // for reading only.
        std::ofstream(path("readonly.bin")) << "";
        RWFile file(path("readonly.bin").c_str(), "rb");
        EXPECT_EQ(dictionary.saveOn(file), 0);
    }
    // The same empty file now serves as a save without even a count; the restore must fail and
    // keep the entry.
    RWFile empty(path("readonly.bin").c_str(), "rb");
    EXPECT_EQ(dictionary.restoreFrom(empty), 0);
    EXPECT_EQ(dictionary.entries(), 1u);
    deleteAll(dictionary);
}

}  // namespace
