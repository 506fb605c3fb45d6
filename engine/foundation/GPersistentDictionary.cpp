/*
 * Keeps objects in a B-tree under heap-allocated number keys, and saves and restores them as a
 * counted sequence. Walks work on a snapshot of the entries taken by entriesOf. Restoring has two
 * stages: restore reads the whole sequence into owned temporaries, then merge adds each one, with
 * the entry callback deciding conflicts. The same callback decides what clear deletes, so the
 * dictionary's ownership of values depends on it.
 */
#include "engine/foundation/GPersistentDictionary.h"

#include "engine/foundation/GPersistableULong.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <set>
#include <utility>
#include <vector>

namespace {

// A snapshot row; the value pointer is borrowed from the dictionary.
struct Entry {
    uint32_t key;
    MPersistentObject* value;
};

// Every entry in ascending key order.
std::vector<Entry> entriesOf(RWBTreeDictionary& dictionary)
{
    std::vector<Entry> all;
    dictionary.applyToKeyAndValue(
        [](RWCollectable* key, RWCollectable*& value, void* user) {
            static_cast<std::vector<Entry>*>(user)->push_back(
                {static_cast<GPersistableULong*>(key)->value(), static_cast<MPersistentObject*>(value)});
        },
        &all);
    return all;
}

// Passed to tryRecursiveRestore as its check on the object read, since restore casts the result to
// MPersistentObject without testing it again.
bool isPersistentValue(const RWCollectable& object)
{
    return dynamic_cast<const MPersistentObject*>(&object) != nullptr;
}

// These overloads let the restore template name one function for both source types.
bool checkCount(RWvistream& stream, uint32_t count) { return stream.checkCount(count); }
bool checkCount(RWFile& file, uint32_t count) { return file.checkCount(count); }

}  // namespace

GPersistentDictionary::GPersistentDictionary(EntryCallback callback) : m_callback(callback) { }

GPersistentDictionary::~GPersistentDictionary()
{
    // Keys are deleted during the walk and the tree is emptied straight after, so nothing may look
    // up a key between the two steps.
    m_dictionary.applyToKeyAndValue([](RWCollectable* key, RWCollectable*&, void*) { delete key; }, nullptr);
    m_dictionary.clear();
}

int GPersistentDictionary::insert(uint32_t key, MPersistentObject* object)
{
    if (object == nullptr) return 0;
    // The unique_ptr frees the key object when the insertion is refused, as for a duplicate key;
    // it is released only once the tree holds it.
    auto keyObject = std::make_unique<GPersistableULong>(key);
    if (m_dictionary.insertKeyAndValue(keyObject.get(), object) == nullptr) return 0;
    (void)keyObject.release();
    return 1;
}

MPersistentObject* GPersistentDictionary::remove(uint32_t key)
{
    const GPersistableULong probe(key);
    RWCollectable* value = nullptr;
    // The tree hands back its own key object, which was allocated by insert and is deleted here;
    // the probe only serves the comparison.
    delete m_dictionary.removeKeyAndValue(&probe, value);
    return static_cast<MPersistentObject*>(value);
}

MPersistentObject* GPersistentDictionary::find(uint32_t key) const
{
    const GPersistableULong probe(key);
    return static_cast<MPersistentObject*>(m_dictionary.findValue(&probe));
}

bool GPersistentDictionary::contains(uint32_t key) const
{
    const GPersistableULong probe(key);
    return m_dictionary.contains(&probe);
}

uint32_t GPersistentDictionary::entries() const { return static_cast<uint32_t>(m_dictionary.entries()); }

uint32_t GPersistentDictionary::keys(uint32_t*& array) const
{
    array = nullptr;
    const std::vector<Entry> all = entriesOf(m_dictionary);
    if (all.empty()) return 0;
    array = new uint32_t[all.size()];
    for (size_t i = 0; i < all.size(); ++i)
        array[i] = all[i].key;
    return static_cast<uint32_t>(all.size());
}

void GPersistentDictionary::forEach(const std::function<void(uint32_t key, MPersistentObject* value)>& visit) const
{
    for (const Entry& entry : entriesOf(m_dictionary))
        visit(entry.key, entry.value);
}

int GPersistentDictionary::saveOn(RWvostream& stream, SaveFilter filter, uintptr_t user) const
{
    return save(stream, filter, user);
}

int GPersistentDictionary::saveOn(RWFile& file, SaveFilter filter, uintptr_t user) const
{
    return save(file, filter, user);
}

int GPersistentDictionary::restoreFrom(RWvistream& stream) { return restore(stream); }

int GPersistentDictionary::restoreFrom(RWFile& file) { return restore(file); }

void GPersistentDictionary::clear()
{
    if (m_callback == nullptr) return;
    // The callback is asked about all entries before any is deleted. A value listed under two keys
    // would otherwise reach the callback a second time after its deletion.
    std::vector<uint32_t> doomed;
    for (const Entry& entry : entriesOf(m_dictionary))
        if (m_callback(nullptr, entry.value, eEntry_Clear) == 1) doomed.push_back(entry.key);
    // A value listed under two keys is deleted once.
    std::set<MPersistentObject*> deleted;
    for (uint32_t key : doomed) {
        MPersistentObject* value = remove(key);
        if (deleted.insert(value).second) delete value;
    }
}

// A filter that answers differently on the second visit would leave a count
// that does not match the entries written; such a save answers 0.
template <class Sink>
int GPersistentDictionary::save(Sink& sink, SaveFilter filter, uintptr_t user) const
{
    const std::vector<Entry> all = entriesOf(m_dictionary);
    // The count precedes the entries in the output, so the filter has to be asked once in advance.
    // If it accepts three here but only two in the write phase, the count reads 3, two entries
    // follow and the result is 0.
    uint32_t count = 0;
    for (const Entry& entry : all)
        if (filter == nullptr || filter(entry.value, eSave_Count, user) == 1) ++count;
    sink << count;
    uint32_t written = 0;
    if (count != 0) {
        for (const Entry& entry : all) {
            if (!sink.good()) break;
            const bool write = filter == nullptr || filter(entry.value, eSave_Write, user) == 1;
            if (write) {
                sink << entry.key;
                recursiveSaveOn(entry.value, sink);
                ++written;
            }
            // Sent for skipped entries too, not only for those written. When the count is 0 the
            // second visit does not happen, so neither later phase is sent.
            if (filter != nullptr) (void)filter(entry.value, eSave_Written, user);
        }
    }
    return sink.good() && written == count ? 1 : 0;
}

template <class Source>
int GPersistentDictionary::restore(Source& source)
{
    uint32_t count = 0;
    source >> count;
    // The count comes from the input, so it is checked against the source before it drives the
    // loop.
    if (!source.good() || !checkCount(source, count)) return 0;
    // Holds what was read until the last entry succeeds; an early return frees these objects and
    // leaves the dictionary untouched.
    std::vector<std::pair<uint32_t, std::unique_ptr<MPersistentObject>>> read;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t key = 0;
        source >> key;
        if (!source.good()) return 0;
        std::unique_ptr<MPersistentObject> value(
            static_cast<MPersistentObject*>(tryRecursiveRestore(source, isPersistentValue, eRestoreUse_Owned)));
        if (!value || !source.good()) return 0;
        read.emplace_back(key, std::move(value));
    }
    // A key that occurs twice in the input is merged twice, so the later entry meets the earlier
    // one as a present value.
    for (auto& [key, value] : read)
        merge(key, std::move(value));
    return 1;
}

void GPersistentDictionary::merge(uint32_t key, std::unique_ptr<MPersistentObject> value)
{
    MPersistentObject* present = find(key);
    if (present == nullptr) {
        // The raw pointer is kept for the callback because value is null after the release.
        MPersistentObject* added = value.get();
        (void)insert(key, value.release());
        if (m_callback != nullptr) (void)m_callback(added, nullptr, eEntry_Added);
        return;
    }
    // Without a callback the new value wins. When the callback declines, the unique_ptr deletes
    // the new value and the present one stays.
    if (m_callback != nullptr && m_callback(value.get(), present, eEntry_Replace) != 1) return;
    // The old entry has to go first, since insert refuses a key that is present.
    delete remove(key);
    (void)insert(key, value.release());
}
