/*
 * Lists the records of an on-disk composite file and the objects stored for them. listOnDisk opens
 * the file read only, finds the B-tree at the manager's start offset and looks up the block that
 * holds the index. A BlockReader decodes that block into a tree of Record values; Lister then
 * walks the tree, finds each record's block through the B-tree by its serial number and dumps the
 * contents with a DumpStream. Reader and lister each keep their first failure and answer false
 * from then on up the call chain. The text is gathered in memory and reaches the caller's stream
 * only when the whole listing has succeeded.
 */
#include "tools/kvobj/ListOnDisk.h"

#include "engine/foundation/ClassIDs.h"
#include "platform/bytes/ByteReader.h"
#include "platform/rw/RWBTreeOnDisk.h"
#include "platform/rw/RWFactory.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWFileManager.h"
#include "platform/rw/RWPersistence.h"
#include "tools/kvobj/DumpStream.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

namespace {

const char* const kIndexKey = "IndexOfRecords";
constexpr uint32_t kFileMarker = 0x8888;
// Stands where a class ID is expected and announces an object number instead of an object.
constexpr uint16_t kReference = 0xFFFF;
// Deeper nesting than any spooled page holds; it bounds the parser's stack.
constexpr int kMaxDepth = 256;

// The offset counts from the start of the file, not of a block.
struct Failure {
    std::string reason;
    long offset;
};

// One record of the index as stored; a proxy names the file of the composite
// it stands for.
struct Record {
    // kind is the class of the index entry itself, plain, proxy or composite; classID is the class
    // of the object the entry describes. heldFile is filled only for a proxy that holds a
    // composite, and children only for a record composite.
    RWClassID kind = 0;
    RWClassID classID = 0;
    uint32_t serial = 0;
    int32_t key = 0;
    std::string heldFile;
    std::vector<Record> children;
};

// Little-endian reads over one block; offsets in failures are file offsets.
class BlockReader {
public:
    // `base` is the file offset of the block: with a base of 400, a fault 12 bytes into the block
    // is reported at 412.
    BlockReader(const std::string& bytes, long base)
        : m_in({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), m_base(base)
    { }

    // A failed read notes the failure through ended() and yields false, so callers can chain reads
    // with || and return without adding a message.
    bool u16(uint16_t& value) { return m_in.readU16(value) || ended(); }
    bool u32(uint32_t& value) { return m_in.readU32(value) || ended(); }
    bool i32(int32_t& value) { return m_in.readI32(value) || ended(); }
    bool text(std::string& value)
    {
        uint32_t length = 0;
        if (!u32(length)) return false;
        // Testing the length before the string is allocated keeps a damaged length, such as
        // 0xFFFFFFFF, from asking for 4 GiB.
        if (length > m_in.remaining()) return fail("string longer than its block");
        std::string read(length, '\0');
        if (!m_in.readBytes(read.data(), length)) return ended();
        value = std::move(read);
        return true;
    }
    bool fail(const std::string& reason) { return failAt(reason, offset()); }
    // For a field already read: `at` is where it began.
    bool failAt(const std::string& reason, long at)
    {
        // Later failures do not replace the first, which lies closest to the cause. The constant
        // false lets callers return the call directly.
        if (!m_failure) m_failure = Failure {reason, at};
        return false;
    }
    long offset() const { return m_base + static_cast<long>(m_in.offset()); }
    const std::optional<Failure>& failure() const { return m_failure; }

private:
    bool ended() { return failAt("unexpected end of data", m_base + static_cast<long>(m_in.failureOffset())); }

    kv::platform::ByteReader m_in;
    long m_base;
    std::optional<Failure> m_failure;
};

bool isOnDiskComposite(RWClassID id)
{
    return id == ClassID::MPersistentCompositeOnDisk || id == ClassID::GCommandCompositeOnDisk;
}

// A class's version word; every class here writes 1.
bool version(BlockReader& in)
{
    // Taken before the read, so that a wrong version is reported where its word begins.
    const long at = in.offset();
    uint32_t value = 0;
    if (!in.u32(value)) return false;
    return value == 1 || in.failAt("version " + std::to_string(value), at);
}

// The held object of a proxy: nil, or an on-disk composite whose file name is
// kept; anything else is refused.
bool readHeld(BlockReader& in, Record& record)
{
    const long at = in.offset();
    uint16_t id = 0;
    if (!in.u16(id)) return false;
    if (id == kReference) {
        uint32_t number = 0;
        if (!in.u32(number)) return false;
        // Number 0 is nil and leaves heldFile empty; any other number would point to an object
        // outside this proxy.
        return number == 0 || in.failAt("a proxy refers to an object it does not hold", at);
    }
    if (id != ClassID::MPersistentCompositeOnDisk) return in.failAt("a proxy holds class " + std::to_string(id), at);
    uint32_t rootVersion = 0, serial = 0;
    int32_t key = 0, state = 0, temporary = 0;
    // The stored order is version, key, serial, class version, state, file name, temporary flag.
    // Only the name is kept, but the others must be read as well, or the next record would start
    // at the wrong byte. The key precedes the serial here, the reverse of a record's own fields.
    if (!in.u32(rootVersion) || !in.i32(key) || !in.u32(serial) || !version(in)) return false;
    return in.i32(state) && in.text(record.heldFile) && in.i32(temporary);
}

bool readRecord(BlockReader& in, Record& record, int depth)
{
    const long at = in.offset();
    // The outermost record has depth 0, so depth 256 is still read and 257 is refused.
    if (depth > kMaxDepth) return in.fail("records nested too deeply");
    uint16_t id = 0;
    if (!in.u16(id)) return false;
    if (id != ClassID::GRecord && id != ClassID::GRecordProxy && id != ClassID::GRecordComposite)
        return in.failAt("not a record: class " + std::to_string(id), at);
    record.kind = id;
    uint16_t classID = 0;
    // The common part is a version, the described object's class, the serial and the key. A plain
    // record ends there; the other two kinds add a second version word and then their own data.
    if (!version(in) || !in.u16(classID) || !in.u32(record.serial) || !in.i32(record.key)) return false;
    record.classID = classID;
    if (id == ClassID::GRecord) return true;
    if (!version(in)) return false;
    if (id == ClassID::GRecordProxy) return readHeld(in, record);
    uint32_t count = 0;
    if (!in.u32(count)) return false;
    // No space is reserved from the count, so an exaggerated one just ends in a read failure when
    // the block runs out.
    for (uint32_t i = 0; i < count; ++i) {
        Record child;
        if (!readRecord(in, child, depth + 1)) return false;
        record.children.push_back(std::move(child));
    }
    return true;
}

std::string className(RWClassID id)
{
    const std::string name = getRWFactory()->stringID(id).str();
    return (name.empty() ? "?" : name) + " (" + std::to_string(id) + ")";
}

// Gives the B-tree key of a record, its serial in lower-case hexadecimal without leading zeros:
// 255 becomes "ff". The longest result is 8 digits, well within the buffer.
std::string keyText(uint32_t serial)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", serial);
    return text;
}

// Keeps references to the manager, the tree and the output, which must outlive it.
class Lister {
public:
    Lister(RWFileManager& manager, RWBTreeOnDisk& tree, std::ostream& out)
        : m_manager(manager), m_tree(tree), m_out(out)
    { }

    bool list(const Record& record, int depth)
    {
        const std::string indent(2 * depth, ' ');
        long offset = RWFileManager::kNil;
        std::string found;
        // A failed lookup has two causes. If the manager reports an error, its own reason is
        // passed on; otherwise the key is absent, and the message points at the tree's header
        // because there is no block to name.
        if (!m_tree.findKeyAndValue(keyText(record.serial), found, offset))
            return m_manager.Error()
                ? fileFailure()
                : failAt("record " + keyText(record.serial) + " has no block", m_tree.baseLocation());
        RWspace size = 0;
        if (!m_manager.blockCapacity(offset, size)) return fileFailure();
        m_out << indent << "record " << keyText(record.serial) << " (serial " << record.serial << "): offset " << offset
              << ", size " << size << ", " << className(record.classID) << ", key " << record.key << '\n';
        // Such a record's object lives in a file of its own, so the file name is shown instead of
        // the block's contents.
        if (isOnDiskComposite(record.classID)) {
            m_out << indent << "  kept in \"" << record.heldFile << "\"\n";
        } else if (!dumpBlock(record, offset, indent + "  ")) {
            return false;
        }
        // Children follow their parent one level deeper, and the first one that fails stops the
        // listing.
        for (const Record& child : record.children)
            if (!list(child, depth + 1)) return false;
        return true;
    }

    const std::optional<Failure>& failure() const { return m_failure; }

private:
    bool dumpBlock(const Record& record, long offset, const std::string& indent)
    {
        std::string bytes;
        if (!m_manager.readBlock(offset, bytes)) return fileFailure();
        // The block is presented as a file so that the file restore code can read it. `bytes` is
        // declared before `file` and therefore outlives it, which the memory stream depends on.
        FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
        if (stream == nullptr) return failAt("cannot read the block", offset);
        RWFile file(stream, "block");
        std::unique_ptr<RWCollectable> object(tryRecursiveRestore(
            file, [](const RWCollectable&) { return true; }, eRestoreUse_Owned));
        // Inside the block offsets start at 0, so the block's own offset is added to place the
        // failure in the file.
        if (file.Error() || !object)
            return failAt("record " + keyText(record.serial) + ": " + file.failReason(), offset + file.failOffset());
        // The index and the block each name a class; a mismatch means that the lookup led to the
        // wrong object or that one of them is damaged.
        if (object->isA() != record.classID)
            return failAt("record " + keyText(record.serial) + ": block holds " + className(object->isA()), offset);
        // No key namer is set, so keys appear here as plain numbers, unlike in kvobj dump.
        DumpStream dump;
        dump << object.get();
        std::ostringstream text;
        dump.print(text);
        // The dump is split into lines again because each needs the record's indentation in front
        // of its own.
        std::istringstream lines(text.str());
        for (std::string line; std::getline(lines, line);)
            m_out << indent << line << '\n';
        return true;
    }

    bool fileFailure() { return failAt(m_manager.failReason(), m_manager.failOffset()); }

    bool failAt(const std::string& reason, long offset)
    {
        if (!m_failure) m_failure = Failure {reason, offset};
        return false;
    }

    RWFileManager& m_manager;
    RWBTreeOnDisk& m_tree;
    std::ostream& m_out;
    std::optional<Failure> m_failure;
};

// Falls back to "cannot read" when the reason is empty, so a message never starts with a bare
// offset.
std::string describe(const Failure& failure)
{
    return (failure.reason.empty() ? std::string("cannot read") : failure.reason) + " at offset " +
        std::to_string(failure.offset);
}

}  // namespace

bool listOnDisk(const std::string& path, std::ostream& out, std::string& error)
{
    {
        // Opening at the end makes tellg give the file's size, so a missing file and an empty one
        // get their own messages before the manager is created.
        std::ifstream probe(path, std::ios::binary | std::ios::ate);
        if (!probe) {
            error = "cannot open the file";
            return false;
        }
        if (probe.tellg() == 0) {
            error = "empty file at offset 0";
            return false;
        }
    }
    // Read only: a file that needs mending is reported, never rewritten.
    RWFileManager manager(path.c_str(), "rb");
    if (!manager.isValid()) {
        error = "cannot open the file";
        return false;
    }
    if (manager.Error()) {
        error = describe({manager.failReason(), manager.failOffset()});
        return false;
    }
    std::ostringstream text;
    text << "header: start " << manager.start() << ", end of data " << manager.endData() << ", free-list block "
         << manager.freeListBlockSize() << " bytes, " << manager.freeListBlocks().size() << " free-list block(s), "
         << manager.freeAreas().size() << " free area(s)\n";
    // A nil start means that there is no tree to open, so this must be settled before the offset
    // is passed on as the tree's location.
    if (manager.start() == RWFileManager::kNil) {
        error = describe({"no B-tree", 0});
        return false;
    }
    RWBTreeOnDisk tree(manager, 10, RWBTreeOnDisk::eCreate_Auto, 16, false, manager.start(), 10, 10);
    if (!tree.isValid() || manager.Error()) {
        error = describe({manager.failReason(), manager.failOffset()});
        return false;
    }
    text << "b-tree: header at " << tree.baseLocation() << ", " << tree.entries() << " entries, key length "
         << tree.keyLength() << '\n';

    long indexOffset = RWFileManager::kNil;
    std::string found;
    if (!tree.findKeyAndValue(kIndexKey, found, indexOffset)) {
        error = manager.Error()
            ? describe({manager.failReason(), manager.failOffset()})
            : describe({"no index of records (the file is open, or not an on-disk composite)", tree.baseLocation()});
        return false;
    }
    std::string bytes;
    if (!manager.readBlock(indexOffset, bytes)) {
        error = describe({manager.failReason(), manager.failOffset()});
        return false;
    }
    BlockReader in(bytes, indexOffset);
    uint32_t marker = 0;
    Record index;
    // A failed read of the marker has already noted its reason; a wrong marker is noted by fail.
    // Records are parsed only after a good marker, and the test below picks up whichever failure
    // came first.
    if (in.u32(marker) && (marker == kFileMarker || in.fail("no object marker"))) {
        if (readRecord(in, index, 0) && index.kind != ClassID::GRecordComposite)
            (void)in.fail("the index is no record composite");
    }
    if (in.failure()) {
        error = "index of records: " + describe(*in.failure());
        return false;
    }
    text << "index: offset " << indexOffset << ", " << index.children.size() << " record(s)\n";

    // The lister writes into the same buffer as the header lines, so an error in a late record
    // discards the records listed before it too.
    Lister lister(manager, tree, text);
    for (const Record& record : index.children) {
        if (!lister.list(record, 0)) {
            error = describe(*lister.failure());
            return false;
        }
    }
    out << text.str();
    return true;
}
