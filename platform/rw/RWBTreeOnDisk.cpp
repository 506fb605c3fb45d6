/*
 * Keeps a B-tree in file blocks. Keyed calls pad the key, walk down from m_root through readNode,
 * change copies of nodes and hand them to writeNode, which writes them or leaves them in the
 * cache. Insertion splits overfull nodes on the way back up and removal refills thin ones the same
 * way; a new root or entry count then goes out through writeHeader. Once writes are deferred, the
 * file is complete only after flush. Errors are set on the manager through fail, and lookups,
 * insertions and removals refuse to start once it holds one.
 */
#include "platform/rw/RWBTreeOnDisk.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

namespace {

// Ten 4-byte words, in the order writeHeaderNow lists them.
constexpr RWspace kHeaderSize = 40;
constexpr int32_t kFormat = 512;
constexpr uint32_t kRawKeysFlag = 1;
// Deeper than any tree the file could hold: a deeper walk means a loop.
constexpr int kMaxTreeDepth = 48;

// Stops at the first NUL, so keys that differ only after one are equal here; rawCompare looks at
// the whole length and tells them apart.
int textCompare(const char* a, const char* b, size_t length) { return std::strncmp(a, b, length); }
int rawCompare(const char* a, const char* b, size_t length) { return std::memcmp(a, b, length); }

// Lays the word down lowest byte first, whatever the machine's own order: 512 becomes the bytes 0,
// 2, 0, 0.
void putWord(std::string& bytes, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

int32_t getWord(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    // Goes from the highest byte to the lowest. Without the cast to uint8_t a negative char would
    // widen with its upper bits set and spoil the bytes already gathered.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return static_cast<int32_t>(value);
}

}  // namespace

// One node in memory: keys and values in order; a leaf has no children, an
// inner node one more child than keys.
struct RWBTreeOnDisk::Node {
    RWoffset offset = RWFileManager::kNil;
    std::vector<std::string> keys;
    std::vector<int32_t> values;
    std::vector<int32_t> children;
    bool isLeaf() const { return children.empty(); }
};

// Copies of the nodes last read or written, by offset, each marked when it
// holds a change the file has not had yet; when full, the one kept longest
// makes room. A node's block is forgotten as it is freed, so a copy never
// outlives the node it stands for.
struct RWBTreeOnDisk::NodeCache {
    struct Entry {
        Node node;
        bool changed = false;
    };

    explicit NodeCache(size_t limit) : limit(limit) { }

    // The pointer answered holds only until keep adds or replaces an entry.
    Entry* find(RWoffset offset)
    {
        for (Entry& entry : entries)
            if (entry.node.offset == offset) return &entry;
        return nullptr;
    }
    // Keeps a copy of `node`; answers a changed node that left to make room.
    std::optional<Node> keep(const Node& node, bool changed)
    {
        if (Entry* kept = find(node.offset)) {
            kept->node = node;
            // A change still owed to the file stays owed when the copy is refreshed.
            kept->changed = kept->changed || changed;
            return std::nullopt;
        }
        // Slots emptied by freeNode carry kNil and are filled first, so no node has to leave while
        // one is free.
        for (Entry& entry : entries) {
            if (entry.node.offset == RWFileManager::kNil) {
                entry = {node, changed};
                return std::nullopt;
            }
        }
        if (entries.size() < limit) {
            entries.push_back({node, changed});
            return std::nullopt;
        }
        // Without a cache a changed node goes straight back to be written, and an unchanged one is
        // dropped.
        if (limit == 0) return changed ? std::optional<Node>(node) : std::nullopt;
        // `oldest` goes round the slots: with a limit of 10 it follows 9 with 0. The old node is
        // handed back only if the file still lacks its change.
        Entry& room = entries[oldest];
        oldest = (oldest + 1) % limit;
        std::optional<Node> left = room.changed ? std::optional<Node>(std::move(room.node)) : std::nullopt;
        room = {node, changed};
        return left;
    }

    size_t limit;
    std::vector<Entry> entries;
    size_t oldest = 0;
};

// What an insertion below hands up when a node had to split.
struct RWBTreeOnDisk::Split {
    // The fields below count only when this is set. The left half keeps the old node's offset, so
    // just the right one is handed up.
    bool happened = false;
    std::string key;
    int32_t value = 0;
    RWoffset right = RWFileManager::kNil;
};

// A failure leaves m_base at kNil, which is what isValid tests. The minimum fill is capped at the
// half order so that a merge fits: with both at 10, 9 keys, the separator and 10 more make 20, a
// full node.
RWBTreeOnDisk::RWBTreeOnDisk(RWFileManager& manager, unsigned cachedNodes, CreateMode, unsigned keyLength, bool rawKeys,
    RWoffset start, unsigned halfOrder, unsigned minFill)
    : m_manager(manager),
      m_keyLength(keyLength),
      m_halfOrder(halfOrder),
      m_minFill(std::min(minFill, halfOrder)),
      m_rawKeys(rawKeys),
      m_compare(rawKeys ? rawCompare : textCompare),
      m_cache(std::make_unique<NodeCache>(cachedNodes))
{
    // A minimum fill of 0 would let removal leave nodes without keys, which readNode refuses.
    if (m_manager.Error() || keyLength == 0 || halfOrder == 0 || m_minFill == 0) return;
    if (start == RWFileManager::kNil) {
        // A new tree is a header alone; the first insertion makes the first node.
        m_base = m_manager.allocate(kHeaderSize);
        if (m_base != RWFileManager::kNil && !writeHeader()) m_base = RWFileManager::kNil;
        return;
    }
    m_base = start;
    if (!readHeader()) m_base = RWFileManager::kNil;
}

// Defined here, where NodeCache is a complete type, as unique_ptr needs to delete it. It writes
// nothing: changes not flushed go with the cache.
RWBTreeOnDisk::~RWBTreeOnDisk() = default;

bool RWBTreeOnDisk::insertKeyAndValue(std::string_view key, RWoffset value)
{
    if (!isValid() || m_manager.Error()) return false;
    const std::string k = normalise(key);
    const auto v = static_cast<int32_t>(value);
    // The first key makes a root that is also a leaf. The root may hold fewer keys than the
    // minimum fill.
    if (m_root == RWFileManager::kNil) {
        Node root;
        root.keys = {k};
        root.values = {v};
        if (newNode(root) == RWFileManager::kNil) return false;
        m_root = root.offset;
    } else {
        Split split;
        if (insertInto(m_root, k, v, split, 0) != eResult_Done) return false;
        // The old root kept the lower half, so a new one with one key and two children goes above
        // both. Growing at the top keeps the leaves at one depth.
        if (split.happened) {
            Node root;
            root.keys = {split.key};
            root.values = {split.value};
            root.children = {static_cast<int32_t>(m_root), static_cast<int32_t>(split.right)};
            if (newNode(root) == RWFileManager::kNil) return false;
            m_root = root.offset;
        }
    }
    ++m_entries;
    return writeHeader();
}

// An absent key answers false without failing the manager, and leaves `foundKey` and `value` as
// they were.
bool RWBTreeOnDisk::findKeyAndValue(std::string_view key, std::string& foundKey, RWoffset& value)
{
    Node node;
    size_t i = 0;
    if (!locate(key, node, i)) return false;
    foundKey = visibleKey(node.keys[i]);
    value = node.values[i];
    return true;
}

// The node that holds `key`, and the key's place in it.
bool RWBTreeOnDisk::locate(std::string_view key, Node& node, size_t& index)
{
    if (!isValid() || m_manager.Error()) return false;
    const std::string k = normalise(key);
    RWoffset offset = m_root;
    for (int depth = 0; offset != RWFileManager::kNil; ++depth) {
        if (depth > kMaxTreeDepth) return fail("B-tree nested too deeply");
        if (!readNode(offset, node)) return false;
        bool equal = false;
        index = position(node, k, equal);
        if (equal) return true;
        // `index` is also the child to go down to, since its keys lie between keys[index - 1] and
        // keys[index]. A leaf has no child, which ends the loop with the key absent.
        offset = node.isLeaf() ? RWFileManager::kNil : node.children[index];
    }
    return false;
}

// removeFrom expects a node already read, so the root is read here. `value` may be set even when a
// later write fails and the answer is false.
bool RWBTreeOnDisk::removeKeyAndValue(std::string_view key, RWoffset& value)
{
    if (!isValid() || m_manager.Error() || m_root == RWFileManager::kNil) return false;
    Node root;
    if (!readNode(m_root, root)) return false;
    const std::string k = normalise(key);
    if (removeFrom(root, k, value, 0) != eResult_Done) return false;
    // A merge of the root's last two children takes its only key and leaves one child, which
    // becomes the root. A leaf root without keys leaves an empty tree.
    if (root.keys.empty()) {
        const RWoffset next = root.isLeaf() ? RWFileManager::kNil : root.children[0];
        if (!freeNode(root.offset)) return false;
        m_root = next;
    }
    --m_entries;
    return writeHeader();
}

// The header block stays, so baseLocation still holds and the tree can be filled again.
bool RWBTreeOnDisk::clear()
{
    if (!isValid()) return false;
    if (m_root != RWFileManager::kNil && !freeSubtree(m_root, 0)) return false;
    m_root = RWFileManager::kNil;
    m_entries = 0;
    return writeHeader();
}

// visit follows links from its own copies of the nodes, so a visitor must not add or remove keys
// during the walk.
bool RWBTreeOnDisk::applyToKeyAndValue(const Visitor& visitor)
{
    if (!isValid()) return false;
    return m_root == RWFileManager::kNil || visit(m_root, visitor, 0);
}

// What a structure check has seen so far.
struct RWBTreeOnDisk::Walk {
    Walk(std::vector<RWoffset>& b, std::vector<RWoffset>& v) : blocks(b), values(v) { }
    std::set<RWoffset> nodes;
    std::vector<RWoffset>& blocks;
    std::vector<RWoffset>& values;
    // Stays -1 until the first leaf is met; later leaves must match its depth.
    int leafDepth = -1;
    bool haveKey = false;
    std::string lastKey;
};

// `values` must come in empty, since its size is compared with the entry count.
bool RWBTreeOnDisk::checkStructure(std::vector<RWoffset>& blocks, std::vector<RWoffset>& values)
{
    if (!isValid() || m_manager.Error()) return false;
    Walk walk(blocks, values);
    blocks.push_back(m_base);
    if (m_root != RWFileManager::kNil && !checkNode(m_root, walk, 0)) return false;
    if (walk.values.size() != m_entries) return fail("B-tree entry count differs from its keys");
    return true;
}

bool RWBTreeOnDisk::checkNode(RWoffset offset, Walk& walk, int depth)
{
    if (depth > kMaxTreeDepth) return fail("B-tree nested too deeply");
    // An offset that repeats means a loop or a node with two parents; a link to the header is
    // refused as well.
    if (offset == m_base || !walk.nodes.insert(offset).second) return fail("B-tree node reached twice");
    Node node;
    if (!readNode(offset, node)) return false;
    walk.blocks.push_back(offset);
    if (node.isLeaf()) {
        if (walk.leafDepth < 0) walk.leafDepth = depth;
        if (walk.leafDepth != depth) return fail("B-tree leaves at different depths");
    }
    // Goes child 0, key 0, child 1, key 1 and so on to the last child. One lastKey for the whole
    // walk thus checks separators against the subtrees on both sides, not just the keys within a
    // node.
    for (size_t i = 0; i < node.keys.size(); ++i) {
        if (!node.isLeaf() && !checkNode(node.children[i], walk, depth + 1)) return false;
        if (walk.haveKey && compare(walk.lastKey, node.keys[i]) >= 0) return fail("B-tree keys out of order");
        walk.haveKey = true;
        walk.lastKey = node.keys[i];
        walk.values.push_back(node.values[i]);
    }
    return node.isLeaf() || checkNode(node.children.back(), walk, depth + 1);
}

// Neither the root nor the count changes, so the header is left alone.
bool RWBTreeOnDisk::replaceValue(std::string_view key, RWoffset value)
{
    Node node;
    size_t i = 0;
    if (!locate(key, node, i)) return false;
    node.values[i] = static_cast<int32_t>(value);
    return writeNode(node);
}

bool RWBTreeOnDisk::flush()
{
    // Pointers into the cache hold through the loop below because writeNodeNow does not touch the
    // cache.
    std::vector<NodeCache::Entry*> changed;
    for (NodeCache::Entry& entry : m_cache->entries)
        if (entry.changed) changed.push_back(&entry);
    // In file order, so that the writes move one way.
    std::sort(changed.begin(), changed.end(),
        [](const NodeCache::Entry* a, const NodeCache::Entry* b) { return a->node.offset < b->node.offset; });
    for (NodeCache::Entry* entry : changed) {
        if (!writeNodeNow(entry->node)) return false;
        // Cleared one by one, so that after a failure the marks still show what has not been
        // written.
        entry->changed = false;
    }
    if (m_headerChanged && !writeHeaderNow()) return false;
    m_headerChanged = false;
    return true;
}

// Key count, 2h + 1 child links, 2h values, then 2h keys. Key length 16 and half order 10 give 4 +
// 84 + 80 + 320 = 488 bytes.
RWspace RWBTreeOnDisk::nodeSize(unsigned keyLength, unsigned halfOrder)
{
    return 4 + 4 * (2 * halfOrder + 1) + 4 * 2 * halfOrder + keyLength * 2 * halfOrder;
}

// Longer keys are cut, so keys that agree in their first m_keyLength bytes are one key. compare
// reads exactly that many bytes, and the key slots in a block are that wide.
std::string RWBTreeOnDisk::normalise(std::string_view key) const
{
    std::string k(key.substr(0, m_keyLength));
    k.resize(m_keyLength, '\0');
    return k;
}

// The function may come from setComparison, which the header does not record. It must order keys
// as they were ordered when inserted, or searches go down the wrong child.
int RWBTreeOnDisk::compare(const std::string& a, const std::string& b) const
{
    return m_compare(a.data(), b.data(), m_keyLength);
}

// Text keys end at their first NUL, which drops the padding; raw keys come back at full length,
// since a NUL may be part of them.
std::string RWBTreeOnDisk::visibleKey(const std::string& key) const
{
    return m_rawKeys ? key : std::string(key.c_str());
}

bool RWBTreeOnDisk::writeHeader()
{
    if (!m_deferWrites) return writeHeaderNow();
    m_headerChanged = true;
    return true;
}

bool RWBTreeOnDisk::writeHeaderNow()
{
    // Word i lands at byte 4 * i, where readHeader looks for it: root at 0, format at 8, entries
    // at 12, key length at 16, half order at 20, flags at 36.
    const int32_t words[] = {static_cast<int32_t>(m_root), -1, kFormat, static_cast<int32_t>(m_entries),
        static_cast<int32_t>(m_keyLength), static_cast<int32_t>(m_halfOrder), static_cast<int32_t>(m_minFill), -1, 0,
        static_cast<int32_t>(m_rawKeys ? kRawKeysFlag : 0)};
    if (!m_manager.SeekTo(m_base)) return fail("cannot seek to the B-tree header");
    for (int32_t word : words)
        if (!m_manager.Write(word)) return fail("cannot write the B-tree header");
    return true;
}

bool RWBTreeOnDisk::readHeader()
{
    RWspace capacity = 0;
    if (!m_manager.blockCapacity(m_base, capacity)) return false;
    if (capacity < kHeaderSize) return fail("B-tree header block too small");
    std::string bytes(kHeaderSize, '\0');
    if (!m_manager.SeekTo(m_base) || !m_manager.Read(bytes.data(), bytes.size())) return false;
    const bool raw = (getWord(bytes, 36) & kRawKeysFlag) != 0;
    // Key length and half order fix the node layout and the raw flag the key order, so with others
    // the nodes would be misread. The stored minimum fill is not compared; the one given to the
    // constructor applies.
    if (getWord(bytes, 8) != kFormat || getWord(bytes, 16) != static_cast<int32_t>(m_keyLength) ||
        getWord(bytes, 20) != static_cast<int32_t>(m_halfOrder) || raw != m_rawKeys)
        return fail("B-tree header of another shape");
    m_root = getWord(bytes, 0);
    m_entries = static_cast<uint32_t>(getWord(bytes, 12));
    return true;
}

bool RWBTreeOnDisk::readNode(RWoffset offset, Node& node)
{
    // The caller gets a copy to change freely; the cache learns of a change only through
    // writeNode.
    if (const NodeCache::Entry* kept = m_cache->find(offset)) {
        node = kept->node;
        return true;
    }
    const RWspace size = nodeSize(m_keyLength, m_halfOrder);
    RWspace capacity = 0;
    if (!m_manager.blockCapacity(offset, capacity)) return false;
    if (capacity < size) return fail("B-tree node block too small");
    std::string bytes(size, '\0');
    if (!m_manager.SeekTo(offset) || !m_manager.Read(bytes.data(), size)) return false;
    const size_t order = 2 * m_halfOrder;
    const int32_t count = getWord(bytes, 0);
    // Bounds the offsets computed below. Callers also count on at least one key, as removeLast
    // does when it takes the last.
    if (count < 1 || static_cast<size_t>(count) > order) return fail("bad B-tree node key count");
    // With key length 16 and half order 10 the links start at byte 4, the values at 88 and the
    // keys at 168. writeNodeNow repeats these sums, and both must agree with nodeSize.
    const size_t childAt = 4;
    const size_t valueAt = childAt + 4 * (order + 1);
    const size_t keyAt = valueAt + 4 * order;
    node = Node {};
    node.offset = offset;
    for (int32_t i = 0; i < count; ++i) {
        node.values.push_back(getWord(bytes, valueAt + 4 * i));
        node.keys.push_back(bytes.substr(keyAt + m_keyLength * i, m_keyLength));
    }
    // A nil first link marks a leaf; an inner node must have all count + 1 links. A link to the
    // node itself is refused here, while longer loops run into the depth limit.
    if (getWord(bytes, childAt) != RWFileManager::kNil) {
        for (int32_t i = 0; i <= count; ++i) {
            const int32_t child = getWord(bytes, childAt + 4 * i);
            if (child == RWFileManager::kNil || child == offset) return fail("bad B-tree child link");
            node.children.push_back(child);
        }
    }
    // Keeping this node may push out a changed one, so with deferred writes a read can also write
    // to the file.
    return remember(node, false);
}

// Without deferral the file is written first and the copy kept unmarked. With it the marked copy
// holds the only new state until it is written.
bool RWBTreeOnDisk::writeNode(const Node& node)
{
    if (!m_deferWrites && !writeNodeNow(node)) return false;
    return remember(node, m_deferWrites);
}

// Keeps a copy of the node, writing a changed one that leaves to make room.
bool RWBTreeOnDisk::remember(const Node& node, bool changed)
{
    const std::optional<Node> left = m_cache->keep(node, changed);
    return !left || writeNodeNow(*left);
}

bool RWBTreeOnDisk::writeNodeNow(const Node& node)
{
    const size_t order = 2 * m_halfOrder;
    // Built whole from zero bytes, so value and key slots past the last key hold no remains of
    // removed entries.
    std::string bytes(nodeSize(m_keyLength, m_halfOrder), '\0');
    putWord(bytes, 0, static_cast<int32_t>(node.keys.size()));
    const size_t childAt = 4;
    const size_t valueAt = childAt + 4 * (order + 1);
    const size_t keyAt = valueAt + 4 * order;
    for (size_t i = 0; i <= order; ++i)
        putWord(bytes, childAt + 4 * i, i < node.children.size() ? node.children[i] : -1);
    for (size_t i = 0; i < node.keys.size(); ++i) {
        putWord(bytes, valueAt + 4 * i, node.values[i]);
        bytes.replace(keyAt + m_keyLength * i, m_keyLength, node.keys[i]);
    }
    if (!m_manager.SeekTo(node.offset) || !m_manager.Write(bytes.data(), bytes.size()))
        return fail("cannot write a B-tree node");
    return true;
}

RWBTreeOnDisk::RWoffset RWBTreeOnDisk::newNode(Node& node)
{
    // The offset is set in `node` itself, where the callers read it afterwards.
    node.offset = m_manager.allocate(nodeSize(m_keyLength, m_halfOrder));
    if (node.offset == RWFileManager::kNil || !writeNode(node)) return RWFileManager::kNil;
    return node.offset;
}

// A changed node is written before its block is freed, so that the block
// holds what it would have held without deferred writes.
bool RWBTreeOnDisk::freeNode(RWoffset offset)
{
    if (NodeCache::Entry* kept = m_cache->find(offset)) {
        if (kept->changed && !writeNodeNow(kept->node)) return false;
        // Clearing the mark keeps flush from writing a node that has no block; kNil frees the slot
        // for keep.
        kept->changed = false;
        kept->node.offset = RWFileManager::kNil;
    }
    return m_manager.deallocate(offset);
}

// Answers false so that a check can fail and return in one statement; tooDeep does the same for
// functions that answer a Result.
bool RWBTreeOnDisk::fail(const char* reason)
{
    m_manager.setFail(reason);
    return false;
}

RWBTreeOnDisk::Result RWBTreeOnDisk::tooDeep()
{
    fail("B-tree nested too deeply");
    return eResult_Error;
}

// The first key not below `key`; `equal` tells whether it is `key` itself.
size_t RWBTreeOnDisk::position(const Node& node, const std::string& key, bool& equal) const
{
    // Among keys b, d, f, the key d gives 1 with `equal` set, e gives 2 and g gives 3. The number
    // is both the place where a leaf takes the key in and the child to go down to.
    size_t i = 0;
    equal = false;
    for (; i < node.keys.size(); ++i) {
        const int order = compare(key, node.keys[i]);
        if (order <= 0) {
            equal = order == 0;
            break;
        }
    }
    return i;
}

RWBTreeOnDisk::Result RWBTreeOnDisk::insertInto(
    RWoffset offset, const std::string& key, RWoffset value, Split& split, int depth)
{
    if (depth > kMaxTreeDepth) return tooDeep();
    Node node;
    if (!readNode(offset, node)) return eResult_Error;
    bool equal = false;
    const size_t i = position(node, key, equal);
    // Here eResult_Absent means that the key is already present. Nothing has changed on the way
    // down, so there is nothing to undo.
    if (equal) return eResult_Absent;
    if (node.isLeaf()) {
        node.keys.insert(node.keys.begin() + i, key);
        node.values.insert(node.values.begin() + i, static_cast<int32_t>(value));
    } else {
        Split below;
        const Result result = insertInto(node.children[i], key, value, below, depth + 1);
        if (result != eResult_Done) return result;
        if (!below.happened) return eResult_Done;
        // The child at i kept the lower half, so the key handed up goes in at i and the new right
        // node just after that child.
        node.keys.insert(node.keys.begin() + i, below.key);
        node.values.insert(node.values.begin() + i, below.value);
        node.children.insert(node.children.begin() + i + 1, static_cast<int32_t>(below.right));
    }
    const size_t h = m_halfOrder;
    if (node.keys.size() <= 2 * h) return writeNode(node) ? eResult_Done : eResult_Error;
    // 2h + 1 keys: h stay, the middle one goes up, h move to a new right node.
    Node right;
    // With h = 10, keys 0 to 9 stay, 10 goes up and 11 to 20 move; of 22 children, 0 to 10 stay
    // and 11 to 21 move. All this is copied out before the resizes below cut it off.
    right.keys.assign(node.keys.begin() + h + 1, node.keys.end());
    right.values.assign(node.values.begin() + h + 1, node.values.end());
    if (!node.isLeaf()) right.children.assign(node.children.begin() + h + 1, node.children.end());
    split.happened = true;
    split.key = node.keys[h];
    split.value = node.values[h];
    node.keys.resize(h);
    node.values.resize(h);
    if (!node.isLeaf()) node.children.resize(h + 1);
    if (!writeNode(node) || newNode(right) == RWFileManager::kNil) return eResult_Error;
    split.right = right.offset;
    return eResult_Done;
}

// Removes `key` from the subtree under `node` (already read) and writes back
// what changed; `node` may be left below the minimum fill for its parent.
RWBTreeOnDisk::Result RWBTreeOnDisk::removeFrom(Node& node, const std::string& key, RWoffset& value, int depth)
{
    if (depth > kMaxTreeDepth) return tooDeep();
    bool equal = false;
    const size_t i = position(node, key, equal);
    if (equal && node.isLeaf()) {
        value = node.values[i];
        node.keys.erase(node.keys.begin() + i);
        node.values.erase(node.values.begin() + i);
        return writeNode(node) ? eResult_Done : eResult_Error;
    }
    if (node.isLeaf()) return eResult_Absent;
    Node child;
    if (!readNode(node.children[i], child)) return eResult_Error;
    if (equal) {
        // The predecessor takes the removed key's place.
        value = node.values[i];
        // Keys leave the tree only from leaves. The largest key below the removed one is the last
        // in the subtree of child i, and it keeps the order on both sides.
        std::string lastKey;
        RWoffset lastValue = 0;
        if (removeLast(child, lastKey, lastValue, depth + 1) != eResult_Done) return eResult_Error;
        node.keys[i] = lastKey;
        node.values[i] = static_cast<int32_t>(lastValue);
    } else {
        const Result result = removeFrom(child, key, value, depth + 1);
        // An absent key is passed up before any node has been changed or written.
        if (result != eResult_Done) return result;
    }
    return fixChild(node, i, child) ? eResult_Done : eResult_Error;
}

// Follows the last child down to a leaf, takes its last entry and refills nodes on the way back
// up. `node` must hold at least one key.
RWBTreeOnDisk::Result RWBTreeOnDisk::removeLast(Node& node, std::string& key, RWoffset& value, int depth)
{
    if (depth > kMaxTreeDepth) return tooDeep();
    if (node.isLeaf()) {
        key = node.keys.back();
        value = node.values.back();
        node.keys.pop_back();
        node.values.pop_back();
        return writeNode(node) ? eResult_Done : eResult_Error;
    }
    const size_t last = node.children.size() - 1;
    Node child;
    if (!readNode(node.children[last], child)) return eResult_Error;
    if (removeLast(child, key, value, depth + 1) != eResult_Done) return eResult_Error;
    return fixChild(node, last, child) ? eResult_Done : eResult_Error;
}

// Brings the child at `index` (written already) back to the minimum fill by
// borrowing from a sibling or merging with one, then writes the parent.
bool RWBTreeOnDisk::fixChild(Node& parent, size_t index, Node& child)
{
    // The parent is written even when the child has enough keys, since removeFrom may have
    // replaced one of its keys.
    if (child.keys.size() >= m_minFill) return writeNode(parent);
    Node left;
    Node right;
    const bool hasLeft = index > 0;
    const bool hasRight = index + 1 < parent.children.size();
    if (hasLeft && !readNode(parent.children[index - 1], left)) return false;
    if (hasLeft && left.keys.size() > m_minFill) {
        // The entry turns through the parent: the separator comes down to the front of the child
        // and the left node's last key goes up, so the order holds.
        child.keys.insert(child.keys.begin(), parent.keys[index - 1]);
        child.values.insert(child.values.begin(), parent.values[index - 1]);
        parent.keys[index - 1] = left.keys.back();
        parent.values[index - 1] = left.values.back();
        left.keys.pop_back();
        left.values.pop_back();
        // The left node's last subtree lies between the key that went up and the one that came
        // down, so it becomes the child's first.
        if (!left.isLeaf()) {
            child.children.insert(child.children.begin(), left.children.back());
            left.children.pop_back();
        }
        return writeNode(left) && writeNode(child) && writeNode(parent);
    }
    // Read only when the left sibling cannot lend; the steps mirror those above.
    if (hasRight && !readNode(parent.children[index + 1], right)) return false;
    if (hasRight && right.keys.size() > m_minFill) {
        child.keys.push_back(parent.keys[index]);
        child.values.push_back(parent.values[index]);
        parent.keys[index] = right.keys.front();
        parent.values[index] = right.values.front();
        right.keys.erase(right.keys.begin());
        right.values.erase(right.values.begin());
        if (!right.isLeaf()) {
            child.children.push_back(right.children.front());
            right.children.erase(right.children.begin());
        }
        return writeNode(right) && writeNode(child) && writeNode(parent);
    }
    // Merge the pair (left, child) or (child, right) around their separator.
    const size_t separator = hasLeft ? index - 1 : index;
    // The node with the lower keys takes in its right neighbour, so appending keeps the order. At
    // index 2, separator 1 comes down and link 2 goes; at index 0, separator 0 comes down and link
    // 1 goes.
    Node& into = hasLeft ? left : child;
    Node& from = hasLeft ? child : right;
    if (!hasLeft && !hasRight) return writeNode(parent);
    // A leaf joined to an inner node would break the rule of one more child than keys.
    if (into.isLeaf() != from.isLeaf()) return fail("B-tree leaves at different depths");
    into.keys.push_back(parent.keys[separator]);
    into.values.push_back(parent.values[separator]);
    into.keys.insert(into.keys.end(), from.keys.begin(), from.keys.end());
    into.values.insert(into.values.end(), from.values.begin(), from.values.end());
    into.children.insert(into.children.end(), from.children.begin(), from.children.end());
    // One side has fewer than m_minFill keys and the other no more than that, so with the
    // separator they make at most 2 * m_minFill. More than 2h would not fit the block.
    if (into.keys.size() > 2 * m_halfOrder) return fail("B-tree node overfull");
    parent.keys.erase(parent.keys.begin() + separator);
    parent.values.erase(parent.values.begin() + separator);
    parent.children.erase(parent.children.begin() + separator + 1);
    return writeNode(into) && freeNode(from.offset) && writeNode(parent);
}

bool RWBTreeOnDisk::freeSubtree(RWoffset offset, int depth)
{
    if (depth > kMaxTreeDepth) return fail("B-tree nested too deeply");
    Node node;
    if (!readNode(offset, node)) return false;
    // Children go first, by the links in this local copy, which stays whatever the cache drops.
    for (int32_t child : node.children)
        if (!freeSubtree(child, depth + 1)) return false;
    return freeNode(offset);
}

bool RWBTreeOnDisk::visit(RWoffset offset, const Visitor& visitor, int depth)
{
    if (depth > kMaxTreeDepth) return fail("B-tree nested too deeply");
    Node node;
    if (!readNode(offset, node)) return false;
    // Keys of inner nodes are entries too, visited between the subtrees on either side.
    for (size_t i = 0; i < node.keys.size(); ++i) {
        if (!node.isLeaf() && !visit(node.children[i], visitor, depth + 1)) return false;
        visitor(visibleKey(node.keys[i]), node.values[i]);
    }
    return node.isLeaf() || visit(node.children.back(), visitor, depth + 1);
}
