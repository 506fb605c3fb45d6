#include "platform/rw/RWPersistence.h"

#include "platform/rw/RWFactory.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWMessages.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Object numbers of one outermost save (or size count); 0 is nil.
class RWStoreTable {
public:
    // The number of an object written before, or -1 after giving it the next.
    int32_t findOrAdd(const RWCollectable* object)
    {
        const auto [it, added] = m_numbers.emplace(object, m_next);
        if (!added) return it->second;
        ++m_next;
        return -1;
    }

private:
    std::unordered_map<const RWCollectable*, int32_t> m_numbers {{nullptr, 0}};
    int32_t m_next = 1;
};

// Every object destroyed outside a restore, the usual case, passes by
// without reading its thread's table.
std::atomic<int32_t> gRWRestoringThreads {0};

namespace {

// Marks of the virtual streams (RWvostream writes them).
constexpr char kMarkNew = ':';
constexpr char kMarkRef = '@';
constexpr char kMarkOpen = '{';
// Words of the file form.
constexpr uint32_t kFileMarker = 0x8888;
constexpr uint16_t kFileRef = 0xFFFF;
// Class IDs standing for a class named by a string: a new name, or the index
// of a name met before in the same restore.
constexpr uint16_t kNamedClass = 0x888F;
constexpr uint16_t kNamedClassIndex = 0x888E;
// Settings trees are a few levels deep; the limit keeps hostile data from
// exhausting the stack.
constexpr int kMaxDepth = 200;

// The table of the outermost call on this thread for as long as it runs.
class UseStoreTable {
public:
    explicit UseStoreTable(RWStoreTable*& active) : m_active(active)
    {
        if (m_active == nullptr) {
            m_active = &m_own;
            m_outermost = true;
        }
    }
    ~UseStoreTable()
    {
        if (m_outermost) m_active = nullptr;
    }
    UseStoreTable(const UseStoreTable&) = delete;
    UseStoreTable& operator=(const UseStoreTable&) = delete;

    bool outermost() const { return m_outermost; }
    RWStoreTable& table() { return *m_active; }

private:
    RWStoreTable*& m_active;
    RWStoreTable m_own;
    bool m_outermost = false;
};

thread_local RWStoreTable* tSaveTable = nullptr;
thread_local RWStoreTable* tSizeTable = nullptr;

// A number for each of a set of addresses, in one array with open addressing.
class NumberIndex {
public:
    // The number of `object`, made 0 when it has none.
    int32_t& at(const RWCollectable* object)
    {
        if ((m_used + 1) * 2 > m_slots.size()) grow();
        Slot& slot = m_slots[place(object)];
        if (slot.object == nullptr) {
            slot = {object, 0};
            ++m_used;
        }
        return slot.number;
    }
    const int32_t* find(const RWCollectable* object) const noexcept
    {
        if (m_slots.empty()) return nullptr;
        const Slot& slot = m_slots[place(object)];
        return slot.object == object ? &slot.number : nullptr;
    }

private:
    struct Slot {
        const RWCollectable* object;
        int32_t number;
    };

    // The slot holding `object`, or the empty one where it would go.
    size_t place(const RWCollectable* object) const noexcept
    {
        const uint64_t h = (reinterpret_cast<uintptr_t>(object) >> 3) * 0x9E3779B97F4A7C15ULL;
        size_t i = static_cast<size_t>(h ^ (h >> 29)) & (m_slots.size() - 1);
        while (m_slots[i].object != nullptr && m_slots[i].object != object)
            i = (i + 1) & (m_slots.size() - 1);
        return i;
    }
    // Twice the size, or 64 slots.
    void grow()
    {
        std::vector<Slot> old(m_slots.empty() ? 64 : m_slots.size() * 2, Slot {nullptr, 0});
        old.swap(m_slots);
        for (const Slot& slot : old)
            if (slot.object != nullptr) m_slots[place(slot.object)] = slot;
    }

    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

// A set of addresses that may answer yes for an address not in it, never no
// for one in it: a bit per hash of the address.
class AddressFilter {
public:
    size_t size() const { return m_bits.size() * 64; }
    // Empties the set, with `bits` bits (a power of two).
    void resize(size_t bits) { m_bits.assign(bits / 64, 0); }
    void mark(const void* address) noexcept
    {
        const size_t bit = hash(address);
        m_bits[bit / 64] |= uint64_t {1} << (bit % 64);
    }
    bool mayHold(const void* address) const noexcept
    {
        if (m_bits.empty()) return false;
        const size_t bit = hash(address);
        return (m_bits[bit / 64] >> (bit % 64)) & 1;
    }

private:
    size_t hash(const void* address) const noexcept
    {
        const uint64_t h = (reinterpret_cast<uintptr_t>(address) >> 3) * 0x9E3779B97F4A7C15ULL;
        return static_cast<size_t>(h >> 32) & (size() - 1);
    }

    std::vector<uint64_t> m_bits;
};

// Objects of one outermost restore, by number.
class ReadTable {
public:
    enum State {
        eState_Restoring,
        eState_Shared,
        eState_Owned,
        eState_Dropped
    };

    int32_t add(RWCollectable* object)
    {
        m_entries.push_back({object, eState_Restoring});
        if (m_entries.size() * 16 > m_numbered.size()) rebuildNumbered();
        m_numbered.mark(object);
        return static_cast<int32_t>(m_entries.size() - 1);
    }
    void finish(int32_t number, RWRestoreUse use)
    {
        if (m_entries[number].state == eState_Dropped) return;
        m_entries[number].state = use == eRestoreUse_Owned ? eState_Owned : eState_Shared;
    }
    void drop(int32_t number) { m_entries[number] = {nullptr, eState_Dropped}; }
    // An object going away: every number given before now to an object at
    // its address is stale, and a later reference to one is a bad reference,
    // never a pointer to freed memory. Numbers given after now are for a new
    // object at the same address. Only addresses of numbered objects that
    // went away are kept (few: mostly scratch objects on the stack).
    void forget(const RWCollectable* object) noexcept
    {
        if (!m_numbered.mayHold(object)) return;
        try {
            m_destroyed.at(object) = static_cast<int32_t>(m_entries.size());
        } catch (...) {
            m_forgetFailed = true;
        }
    }
    // The object behind a back-reference; false for a number that was never
    // given, or an object that cannot be handed out again.
    bool resolve(int32_t number, RWRestoreUse use, RWCollectable*& object) const
    {
        if (number < 0 || static_cast<size_t>(number) >= m_entries.size()) return false;
        const Entry& entry = m_entries[number];
        object = entry.object;
        if (number == 0) return true;
        if (m_forgetFailed) return false;
        if (entry.object != nullptr) {
            const int32_t* destroyedAt = m_destroyed.find(entry.object);
            if (destroyedAt != nullptr && number < *destroyedAt) return false;
        }
        if (use == eRestoreUse_Borrowed) return entry.state != eState_Dropped;
        return entry.state == eState_Shared && use == eRestoreUse_Shared;
    }
    std::vector<std::string>& names() { return m_names; }
    int depth = 0;
    // Every object this restore makes must pass it, before any of its fields
    // are read; empty when the restore takes any class.
    RWKindFilter every;

private:
    struct Entry {
        RWCollectable* object;
        State state;
    };

    // Twice as many bits as before (or 4096), marked for every entry.
    void rebuildNumbered()
    {
        m_numbered.resize(std::max<size_t>(4096, m_numbered.size() * 2));
        for (const Entry& entry : m_entries)
            if (entry.object != nullptr) m_numbered.mark(entry.object);
    }

    std::vector<Entry> m_entries {{nullptr, eState_Shared}};
    // A bit for the address of every numbered object, and some others: most
    // objects destroyed during a restore (holders moved out of an array as it
    // grows, temporaries) were never numbered and are passed over at once.
    AddressFilter m_numbered;
    // The count of entries when an object at each address was last destroyed.
    NumberIndex m_destroyed;
    bool m_forgetFailed = false;
    std::vector<std::string> m_names;
};

thread_local ReadTable* tReadTable = nullptr;

// Sets the read table of this thread (null: the restore is over).
void setReadTable(ReadTable* table)
{
    if (table != nullptr && tReadTable == nullptr) gRWRestoringThreads.fetch_add(1, std::memory_order_relaxed);
    if (table == nullptr && tReadTable != nullptr) gRWRestoringThreads.fetch_sub(1, std::memory_order_relaxed);
    tReadTable = table;
}

}  // namespace

void forgetRestoredObject(const RWCollectable* object) noexcept
{
    // A thread sees its own count changes in order: a count of zero means
    // this thread has no table.
    if (gRWRestoringThreads.load(std::memory_order_relaxed) == 0) return;
    if (tReadTable != nullptr) tReadTable->forget(object);
}

namespace {

// The framing of the virtual streams.
struct VirtualFraming {
    static void begin(RWvostream&) { }
    static void putNew(RWvostream& s, RWClassID id) { s.putObjectStart(id); }
    static void putEnd(RWvostream& s) { s.putObjectEnd(); }
    static void putRef(RWvostream& s, int32_t number) { s.putReference(number); }
};

// The framing of RWFile.
struct FileFraming {
    static void begin(RWFile& f) { f << kFileMarker; }
    static void putNew(RWFile& f, RWClassID id) { f << id; }
    static void putEnd(RWFile&) { }
    static void putRef(RWFile& f, int32_t number) { f << kFileRef << number; }
};

template <class Framing, class Sink>
void save(const RWCollectable* object, Sink& sink)
{
    UseStoreTable use(tSaveTable);
    if (use.outermost()) Framing::begin(sink);
    const int32_t number = use.table().findOrAdd(object);
    if (number >= 0) {
        Framing::putRef(sink, number);
        return;
    }
    Framing::putNew(sink, object->isA());
    object->saveGuts(sink);
    Framing::putEnd(sink);
}

bool failed(RWvistream& s) { return s.fail(); }
bool failed(RWFile& f) { return f.Error(); }

std::string readName(RWvistream& s)
{
    uint32_t n = 0;
    std::string name;
    s >> n;
    if (s.checkCount(n)) s.getString(name, n);
    return name;
}

std::string readName(RWFile& f)
{
    uint32_t n = 0;
    std::string name;
    f >> n;
    if (!f.checkCount(n)) return name;
    name.resize(n);
    if (!f.Read(name.data(), n)) name.clear();
    return name;
}

// Reads what introduces an object. Answers false after a reference (its
// number in `number`) or a failure; true when a new object of class `id`
// follows.
bool readIntro(RWvistream& s, int32_t& number, uint16_t& id)
{
    char mark = 0;
    s >> mark;
    if (s.fail()) return false;
    if (mark == kMarkRef) {
        s >> number;
        return false;
    }
    if (mark != kMarkNew) {
        s.setFail("expected an object mark");
        return false;
    }
    s >> id;
    return s.good();
}

bool readIntro(RWFile& f, int32_t& number, uint16_t& id)
{
    f >> id;
    if (f.Error()) return false;
    if (id != kFileRef) return true;
    f >> number;
    return false;
}

bool readOpen(RWvistream& s)
{
    char mark = 0;
    s >> mark;
    if (s.fail()) return false;
    if (mark != kMarkOpen) s.setFail("expected the opening brace of an object");
    return mark == kMarkOpen;
}

bool readOpen(RWFile&) { return true; }

// The closing brace; its value is not tested.
void readClose(RWvistream& s)
{
    char mark = 0;
    s >> mark;
}

void readClose(RWFile&) { }

// Reads a class name when the ID stands for one, and makes an empty object
// of the class.
template <class Source>
RWCollectable* create(Source& source, ReadTable& table, uint16_t id)
{
    std::string name;
    if (id == kNamedClass) {
        name = readName(source);
        table.names().push_back(name);
    } else if (id == kNamedClassIndex) {
        uint32_t index = 0;
        source >> index;
        if (failed(source)) return nullptr;
        if (index >= table.names().size()) {
            source.setFail(RWTOOL_REF);
            return nullptr;
        }
        name = table.names()[index];
    }
    if (failed(source) || !readOpen(source)) return nullptr;
    const bool named = id == kNamedClass || id == kNamedClassIndex;
    RWCollectable* object = named ? getRWFactory()->create(RWStringID(name)) : getRWFactory()->create(id);
    if (object == nullptr)
        source.setFail(named ? "[NOCREATE] RWFactory: no create function for class " + name : rwNoCreateMessage(id));
    return object;
}

// The body of an object numbered `entry`, then its closing brace.
template <class Source>
void restoreBody(RWCollectable& object, Source& source, ReadTable& table, int32_t entry, RWRestoreUse use)
{
    ++table.depth;
    try {
        object.restoreGuts(source);
    } catch (const std::exception& e) {
        source.setFail(e.what());
    }
    --table.depth;
    readClose(source);
    table.finish(entry, use);
}

template <class Source>
RWCollectable* restore(Source& source, ReadTable& table, const RWKindFilter& accept, RWRestoreUse use)
{
    int32_t number = 0;
    uint16_t id = 0;
    if (!readIntro(source, number, id)) {
        if (failed(source)) return nullptr;
        RWCollectable* object = nullptr;
        if (!table.resolve(number, use, object)) {
            source.setFail(RWTOOL_REF);
            return nullptr;
        }
        if (object != nullptr && accept && !accept(*object)) {
            source.setFail("object of an unexpected class");
            return nullptr;
        }
        return object;
    }
    if (use == eRestoreUse_Borrowed) {
        source.setFail("an object written in full where only a pointer to one restored before may stand");
        return nullptr;
    }
    if (table.depth >= kMaxDepth) {
        source.setFail("objects nested too deeply");
        return nullptr;
    }
    RWCollectable* object = create(source, table, id);
    if (object == nullptr) return nullptr;
    const int32_t entry = table.add(object);
    if ((accept && !accept(*object)) || (table.every && !table.every(*object))) {
        table.drop(entry);
        delete object;
        source.setFail("object of an unexpected class");
        return nullptr;
    }
    restoreBody(*object, source, table, entry, use);
    return object;
}

// Starts or joins the restore of this thread; the outermost call checks the
// file marker and deletes its object when the restore failed.
template <class Source>
RWCollectable* restoreOutermost(
    Source& source, const RWKindFilter& accept, RWRestoreUse use, bool fileMarker, const RWKindFilter& every = nullptr)
{
    if (tReadTable != nullptr) {
        if (!every) return restore(source, *tReadTable, accept, use);
        // A restricted restore nested in another one narrows it for its own
        // objects only.
        ReadTable& outer = *tReadTable;
        RWKindFilter before = outer.every;
        outer.every = [&before, &every](
                          const RWCollectable& object) { return (!before || before(object)) && every(object); };
        RWCollectable* object = restore(source, outer, accept, use);
        outer.every = std::move(before);
        return object;
    }
    if (failed(source)) return nullptr;
    ReadTable table;
    table.every = every;
    setReadTable(&table);
    RWCollectable* object = nullptr;
    try {
        uint32_t marker = kFileMarker;
        if (fileMarker) source >> marker;
        if (marker != kFileMarker)
            source.setFail("file save without its 0x8888 marker");
        else
            object = restore(source, table, accept, use);
    } catch (const std::exception& e) {
        source.setFail(e.what());
    }
    setReadTable(nullptr);
    if (failed(source)) {
        delete object;
        return nullptr;
    }
    return object;
}

template <class Source>
bool restoreInto(RWCollectable& object, Source& source, ReadTable& table)
{
    int32_t number = 0;
    uint16_t id = 0;
    if (!readIntro(source, number, id)) {
        if (!failed(source)) source.setFail("a reference where an object written in full must stand");
        return false;
    }
    if (id != object.isA()) {
        source.setFail("object of an unexpected class");
        return false;
    }
    if (!readOpen(source)) return false;
    if (table.depth >= kMaxDepth) {
        source.setFail("objects nested too deeply");
        return false;
    }
    restoreBody(object, source, table, table.add(&object), eRestoreUse_Owned);
    return !failed(source);
}

// Joins the restore of this thread, or runs as an outermost one that checks
// the file marker.
template <class Source>
bool restoreIntoOutermost(RWCollectable& object, Source& source, bool fileMarker)
{
    if (tReadTable != nullptr) return restoreInto(object, source, *tReadTable);
    if (failed(source)) return false;
    ReadTable table;
    setReadTable(&table);
    bool restored = false;
    try {
        uint32_t marker = kFileMarker;
        if (fileMarker) source >> marker;
        if (marker != kFileMarker)
            source.setFail("file save without its 0x8888 marker");
        else
            restored = restoreInto(object, source, table);
    } catch (const std::exception& e) {
        source.setFail(e.what());
    }
    setReadTable(nullptr);
    return restored && !failed(source);
}

RWspace storeSize(const RWCollectable* object)
{
    UseStoreTable use(tSizeTable);
    RWspace size = use.outermost() ? 4 : 0;
    if (use.table().findOrAdd(object) >= 0) return size + 6;
    return size + 2 + object->binaryStoreSize();
}

}  // namespace

void recursiveSaveOn(const RWCollectable* object, RWvostream& stream) { save<VirtualFraming>(object, stream); }

void recursiveSaveOn(const RWCollectable* object, RWFile& file) { save<FileFraming>(object, file); }

RWspace recursiveStoreSize(const RWCollectable* object) { return storeSize(object); }

RWStoreSizeScope::RWStoreSizeScope(const RWCollectable& object)
{
    if (tSizeTable != nullptr) return;
    m_own = std::make_unique<RWStoreTable>();
    (void)m_own->findOrAdd(&object);
    tSizeTable = m_own.get();
}

RWStoreSizeScope::~RWStoreSizeScope()
{
    if (m_own != nullptr) tSizeTable = nullptr;
}

RWSaveScope::RWSaveScope(const RWCollectable& object)
{
    if (tSaveTable != nullptr) return;
    m_own = std::make_unique<RWStoreTable>();
    (void)m_own->findOrAdd(&object);
    tSaveTable = m_own.get();
}

RWSaveScope::~RWSaveScope()
{
    if (m_own != nullptr) tSaveTable = nullptr;
}

struct RWRestoreScope::Table {
    ReadTable table;
    int32_t entry = 0;
};

RWRestoreScope::RWRestoreScope(RWCollectable& object)
{
    if (tReadTable != nullptr) return;
    m_own = std::make_unique<Table>();
    m_own->entry = m_own->table.add(&object);
    setReadTable(&m_own->table);
}

RWRestoreScope::~RWRestoreScope()
{
    if (m_own == nullptr) return;
    m_own->table.finish(m_own->entry, eRestoreUse_Owned);
    setReadTable(nullptr);
}

RWCollectable* recursiveRestoreFrom(RWvistream& stream)
{
    return restoreOutermost(stream, nullptr, eRestoreUse_Shared, false);
}

RWCollectable* recursiveRestoreFrom(RWFile& file) { return restoreOutermost(file, nullptr, eRestoreUse_Shared, true); }

RWCollectable* tryRecursiveRestore(RWvistream& stream, const RWKindFilter& accept, RWRestoreUse use)
{
    return restoreOutermost(stream, accept, use, false);
}

RWCollectable* tryRecursiveRestore(RWFile& file, const RWKindFilter& accept, RWRestoreUse use)
{
    return restoreOutermost(file, accept, use, true);
}

bool recursiveRestoreInto(RWCollectable& object, RWvistream& stream)
{
    return restoreIntoOutermost(object, stream, false);
}

bool recursiveRestoreInto(RWCollectable& object, RWFile& file) { return restoreIntoOutermost(object, file, true); }

RWCollectable* restrictedRecursiveRestore(RWvistream& stream, const RWKindFilter& every)
{
    return restoreOutermost(stream, nullptr, eRestoreUse_Shared, false, every);
}

RWCollectable* restrictedRecursiveRestore(RWFile& file, const RWKindFilter& every)
{
    return restoreOutermost(file, nullptr, eRestoreUse_Shared, true, every);
}

bool recursiveSaveToFileBytes(const RWCollectable& object, std::string& bytes)
{
    // The stream appends to the string as it goes (a memory stream would
    // zero and copy its whole buffer each time it grows).
    std::string saved;
    cookie_io_functions_t appending {};
    appending.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
        static_cast<std::string*>(cookie)->append(data, size);
        return static_cast<ssize_t>(size);
    };
    FILE* stream = fopencookie(&saved, "wb", appending);
    if (stream == nullptr) return false;
    bool written = false;
    {
        RWFile file(stream, "memory");
        recursiveSaveOn(&object, file);
        written = !file.Error() && file.Flush();
    }
    if (written) bytes = std::move(saved);
    return written;
}

RWCollectable* recursiveRestoreFromFileBytes(const std::string& bytes, const RWKindFilter& accept)
{
    if (bytes.empty()) return nullptr;
    // Opened for reading only, so the buffer is never written.
    FILE* stream = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (stream == nullptr) return nullptr;
    RWFile file(stream, "memory");
    return tryRecursiveRestore(file, accept);
}
