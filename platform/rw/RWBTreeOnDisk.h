#pragma once
#include "platform/rw/RWFileManager.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A B-tree of fixed-length keys and 32-bit values kept in blocks of an
// RWFileManager file. A 40-byte header block (root, format 512, entries, key
// length, half order h, minimum fill, flags) leads to nodes of 2h keys and
// 2h + 1 children each. Keys are copied and filled with NUL bytes up to the
// key length; text keys compare with strncmp over that length, raw ones
// (flag bit 0) with memcmp. The last nodes read or written (up to
// `cachedNodes` of them) are kept in memory, so that a walk down a path just
// walked reads nothing from the file.
//
// The tree trusts nothing it reads: a node, header or link that does not
// hold together fails the manager's file with the reason, and the operation
// answers false.
class RWBTreeOnDisk {
public:
    using RWoffset = RWFileManager::RWoffset;
    using Comparison = int (*)(const char* a, const char* b, size_t length);
    using Visitor = std::function<void(const std::string& key, RWoffset value)>;
    enum CreateMode {
        eCreate_Auto
    };

    // Opens the tree whose header is at `start`, or makes a new header block
    // when `start` is kNil. The stored key length, half order and key kind
    // must be those given.
    RWBTreeOnDisk(RWFileManager& manager, unsigned cachedNodes = 10, CreateMode mode = eCreate_Auto,
        unsigned keyLength = 16, bool rawKeys = false, RWoffset start = RWFileManager::kNil, unsigned halfOrder = 10,
        unsigned minFill = 10);
    ~RWBTreeOnDisk();
    RWBTreeOnDisk(const RWBTreeOnDisk&) = delete;
    RWBTreeOnDisk& operator=(const RWBTreeOnDisk&) = delete;

    // False when the header could not be made or read.
    bool isValid() const { return m_base != RWFileManager::kNil; }
    RWoffset baseLocation() const { return m_base; }
    uint32_t entries() const { return m_entries; }
    unsigned keyLength() const { return m_keyLength; }
    void setComparison(Comparison compare) { m_compare = compare; }

    // False when the key is present (nothing changes) or on a file error.
    [[nodiscard]] bool insertKeyAndValue(std::string_view key, RWoffset value);
    // False when the key is absent or on a file error.
    [[nodiscard]] bool findKeyAndValue(std::string_view key, std::string& foundKey, RWoffset& value);
    [[nodiscard]] bool removeKeyAndValue(std::string_view key, RWoffset& value);
    // Frees every node; the tree is then empty.
    [[nodiscard]] bool clear();
    // Every entry in key order; false when a node could not be read.
    [[nodiscard]] bool applyToKeyAndValue(const Visitor& visit);
    // Walks the whole tree and checks that it holds together: no node
    // reached twice, every leaf at the same depth, keys in strictly rising
    // order and as many entries as the header counts. `blocks` gets the
    // header's and every node's offset, `values` every value in key order.
    // False, with the file failed and the reason, when it does not.
    [[nodiscard]] bool checkStructure(std::vector<RWoffset>& blocks, std::vector<RWoffset>& values);
    // Changes the value of a key that is present, in place; false when the
    // key is absent or on a file error.
    [[nodiscard]] bool replaceValue(std::string_view key, RWoffset value);

    // From now on a changed node or header stays in memory until flush, or
    // until a changed node leaves the cache or its block is freed, so that a
    // run of insertions writes each node once; the file holds the same bytes
    // after flush as it would without. The owner flushes before it commits
    // the file or reads its blocks by other means.
    void deferWrites() { m_deferWrites = true; }
    // Writes the changed nodes and header; false on a file error.
    [[nodiscard]] bool flush();

    // Bytes of one node for the given shape.
    static RWspace nodeSize(unsigned keyLength, unsigned halfOrder);

private:
    struct Node;
    enum Result {
        eResult_Done,
        eResult_Absent,
        eResult_Error
    };
    struct Split;
    struct NodeCache;

    std::string normalise(std::string_view key) const;
    int compare(const std::string& a, const std::string& b) const;
    std::string visibleKey(const std::string& key) const;
    bool writeHeader();
    bool readHeader();
    bool readNode(RWoffset offset, Node& node);
    bool locate(std::string_view key, Node& node, size_t& index);
    bool writeNode(const Node& node);
    bool writeNodeNow(const Node& node);
    bool remember(const Node& node, bool changed);
    bool writeHeaderNow();
    RWoffset newNode(Node& node);
    // Frees a node's block.
    bool freeNode(RWoffset offset);
    bool fail(const char* reason);
    Result tooDeep();
    size_t position(const Node& node, const std::string& key, bool& equal) const;
    Result insertInto(RWoffset offset, const std::string& key, RWoffset value, Split& split, int depth);
    Result removeFrom(Node& node, const std::string& key, RWoffset& value, int depth);
    Result removeLast(Node& node, std::string& key, RWoffset& value, int depth);
    bool fixChild(Node& parent, size_t index, Node& child);
    bool freeSubtree(RWoffset offset, int depth);
    bool visit(RWoffset offset, const Visitor& visitor, int depth);
    struct Walk;
    bool checkNode(RWoffset offset, Walk& walk, int depth);

    RWFileManager& m_manager;
    unsigned m_keyLength;
    unsigned m_halfOrder;
    unsigned m_minFill;
    bool m_rawKeys;
    Comparison m_compare;
    RWoffset m_base = RWFileManager::kNil;
    RWoffset m_root = RWFileManager::kNil;
    uint32_t m_entries = 0;
    std::unique_ptr<NodeCache> m_cache;
    bool m_deferWrites = false;
    bool m_headerChanged = false;
};
