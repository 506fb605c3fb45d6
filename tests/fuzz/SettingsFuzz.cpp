/*
 * Restores a settings tree from the same bytes through three stream classes, each attempt
 * independent of the others. A tree that comes back is walked to confirm its classes, then saved,
 * restored and saved again to compare the two binary forms. A broken expectation aborts the
 * process, while a refused input just ends that attempt.
 */
#include "tests/fuzz/SettingsFuzz.h"

#include "engine/attributes/SettingsRestore.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"
#include "platform/rw/RWeistream.h"
#include "platform/rw/RWpistream.h"

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

// Walks the tree depth first; one object of another class anywhere below fails the whole tree.
bool onlySettings(const MPersistentObject& object)
{
    if (!SettingsRestore::isSettingsClass(object)) return false;
    if (!object.isComposite()) return true;
    std::unique_ptr<MIterator> it(object.newIterator());
    // The iterator is advanced before its first key is read, so an empty composite passes.
    while (++*it) {
        if (!onlySettings(*it->key())) return false;
    }
    return true;
}

// Always writes the binary form, whichever stream class the tree was restored from.
std::string savedBytes(const MPersistentObject& tree)
{
    std::ostringstream out;
    RWbostream stream(out);
    stream << &tree;
    check(stream.good());
    return out.str();
}

// A restored tree, saved and restored again, must save the same bytes. Its
// equivalence is no test: a float read from damaged bytes (a miter limit)
// can be not a number, which equals nothing, itself included.
void checkRoundTrip(const MPersistentObject& tree)
{
    const std::string bytes = savedBytes(tree);
    std::istringstream in(bytes);
    RWbistream stream(in);
    std::unique_ptr<MPersistentObject> again(SettingsRestore::restore(stream));
    check(again != nullptr && stream.good());
    check(savedBytes(*again) == bytes);
}

template <class Stream>
void restoreStream(const std::string& bytes)
{
    std::istringstream in(bytes);
    Stream stream(in);
    std::unique_ptr<MPersistentObject> tree(SettingsRestore::restore(stream));
    // Holds both ways: a failed stream must give no tree, and a missing tree must leave the stream
    // failed.
    check((tree == nullptr) == stream.fail());
    if (tree == nullptr) return;
    check(onlySettings(*tree));
    checkRoundTrip(*tree);
}

}  // namespace

void fuzzSettings(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    restoreStream<RWpistream>(bytes);
    restoreStream<RWbistream>(bytes);
    restoreStream<RWeistream>(bytes);
}
