/*
 * Restores arbitrary bytes into a dictionary that already holds one entry, once through RWbistream
 * and once through RWFile. checkRestore does the judging for both: an accepted restore must save,
 * restore and save again to identical bytes, and a refused one must leave the single entry alone.
 */
#include "tests/fuzz/DictionaryFuzz.h"

#include "engine/foundation/GPersistableULong.h"
#include "engine/foundation/GPersistentDictionary.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace {

// Replaces present entries only for even keys' values, so both merge paths run.
int keepOdd(MPersistentObject*, MPersistentObject* present, uint32_t phase)
{
    if (phase != GPersistentDictionary::eEntry_Replace) return 0;
    // The parity tested is that of the present value, not the key: 2 gives 1, while 3 or an object
    // of another type gives 0.
    const auto* number = dynamic_cast<const GPersistableULong*>(present);
    return number != nullptr && number->value() % 2 == 0 ? 1 : 0;
}

// Deletes every value; a value listed under two keys only once.
void release(GPersistentDictionary& dictionary)
{
    uint32_t* keys = nullptr;
    const uint32_t count = dictionary.keys(keys);
    // The set collapses a pointer found under several keys, which would otherwise be deleted
    // twice.
    std::set<MPersistentObject*> values;
    for (uint32_t i = 0; i < count; ++i)
        values.insert(dictionary.remove(keys[i]));
    delete[] keys;
    for (MPersistentObject* value : values)
        delete value;
}

std::string saved(const GPersistentDictionary& dictionary)
{
    std::ostringstream out;
    RWbostream stream(out);
    if (dictionary.saveOn(stream) != 1) std::abort();
    return out.str();
}

template <class Restore>
void checkRestore(Restore restore)
{
    GPersistentDictionary dictionary(keepOdd);
    // The even value makes keepOdd agree to a replacement when the input also has key 1.
    auto* present = new GPersistableULong(2);
    if (dictionary.insert(1, present) != 1) std::abort();
    if (restore(dictionary) == 1) {
        // What was accepted saves and restores to the same bytes.
        const std::string first = saved(dictionary);
        GPersistentDictionary copy;
        std::istringstream in(first);
        RWbistream stream(in);
        if (copy.restoreFrom(stream) != 1 || saved(copy) != first) std::abort();
        release(copy);
    } else if (dictionary.entries() != 1 || dictionary.find(1) != present) {
        std::abort();
    }
    release(dictionary);
}

}  // namespace

void fuzzDictionary(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    checkRestore([&](GPersistentDictionary& dictionary) {
        std::istringstream in(bytes);
        RWbistream stream(in);
        return dictionary.restoreFrom(stream);
    });
    checkRestore([&](GPersistentDictionary& dictionary) {
        std::string copy = bytes;
        FILE* stream = fmemopen(copy.data(), copy.size(), "rb");
        // A stream that cannot be opened counts as a refusal, so the dictionary must still be
        // untouched.
        if (stream == nullptr) return 0;
        RWFile file(stream, "fuzz");
        return dictionary.restoreFrom(file);
    });
}
