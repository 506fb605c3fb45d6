#include "platform/registry/HiveFile.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/InputFile.h"
#include "platform/files/ReadScope.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

namespace kv::platform {

namespace {

// Stored form, all numbers little-endian:
//   "KVHIVE01", then the root key;
//   key:   u16 name length (UTF-16 units), the name, u32 value count, the
//          values, u32 subkey count, the subkeys;
//   value: u16 name length, the name, u32 type, u32 data length, the data.
constexpr char kHiveMagic[8] = {'K', 'V', 'H', 'I', 'V', 'E', '0', '1'};
constexpr size_t kMaxHiveDepth = 512;

auto lowerBound(const std::vector<std::unique_ptr<RegistryNode>>& keys, std::u16string_view name)
{
    return std::lower_bound(keys.begin(), keys.end(), name,
        [](const auto& key, std::u16string_view n) { return compareIgnoreCase(key->name, n) < 0; });
}

bool writeKey(ByteWriter& out, const RegistryNode& node)
{
    if (!out.writeText16(node.name)) return false;
    out.writeU32(static_cast<uint32_t>(node.values.size()));
    for (const RegistryValue& v : node.values) {
        if (!out.writeText16(v.name)) return false;
        out.writeU32(v.type);
        out.writeU32(static_cast<uint32_t>(v.data.size()));
        out.writeBytes(v.data.data(), v.data.size());
    }
    out.writeU32(static_cast<uint32_t>(node.subkeys.size()));
    for (const auto& sub : node.subkeys)
        if (!writeKey(out, *sub)) return false;
    return true;
}

// Reads into `node`, which the caller drops on failure.
bool readKey(ByteReader& in, RegistryNode& node, size_t depth)
{
    uint32_t valueCount = 0;
    if (depth > kMaxHiveDepth || !in.readText16(node.name) || !in.readU32(valueCount)) return false;
    if (valueCount > in.remaining() / 10) return false;  // a value takes at least 10 bytes
    for (uint32_t i = 0; i < valueCount; ++i) {
        RegistryValue v;
        uint32_t length = 0;
        if (!in.readText16(v.name) || !in.readU32(v.type) || !in.readU32(length) || !in.readBytes(length, v.data))
            return false;
        node.values.push_back(std::move(v));
    }
    uint32_t keyCount = 0;
    if (!in.readU32(keyCount) || keyCount > in.remaining() / 10) return false;  // a key takes at least 10 bytes
    for (uint32_t i = 0; i < keyCount; ++i) {
        auto sub = std::make_unique<RegistryNode>();
        if (!readKey(in, *sub, depth + 1)) return false;
        // Stored keys are sorted; a file that is not, or that names a key
        // twice, did not come from here.
        if (!node.subkeys.empty() && compareIgnoreCase(node.subkeys.back()->name, sub->name) >= 0) return false;
        node.subkeys.push_back(std::move(sub));
    }
    return true;
}

}  // namespace

const RegistryValue* RegistryNode::findValue(std::u16string_view valueName) const
{
    for (const RegistryValue& v : values)
        if (equalsIgnoreCase(v.name, valueName)) return &v;
    return nullptr;
}

RegistryValue& RegistryNode::setValue(std::u16string_view valueName, DWORD type, std::vector<uint8_t> data)
{
    auto it = std::find_if(
        values.begin(), values.end(), [&](const RegistryValue& v) { return equalsIgnoreCase(v.name, valueName); });
    if (it == values.end()) it = values.insert(values.end(), RegistryValue {std::u16string(valueName), 0, {}});
    it->type = type;
    it->data = std::move(data);
    return *it;
}

bool RegistryNode::removeValue(std::u16string_view valueName)
{
    auto it = std::find_if(
        values.begin(), values.end(), [&](const RegistryValue& v) { return equalsIgnoreCase(v.name, valueName); });
    if (it == values.end()) return false;
    values.erase(it);
    return true;
}

const RegistryNode* RegistryNode::findSubkey(std::u16string_view keyName) const
{
    auto it = lowerBound(subkeys, keyName);
    return it != subkeys.end() && equalsIgnoreCase((*it)->name, keyName) ? it->get() : nullptr;
}

RegistryNode* RegistryNode::findSubkey(std::u16string_view keyName)
{
    return const_cast<RegistryNode*>(std::as_const(*this).findSubkey(keyName));
}

RegistryNode& RegistryNode::addSubkey(std::u16string keyName)
{
    auto it = lowerBound(subkeys, keyName);
    if (it != subkeys.end() && equalsIgnoreCase((*it)->name, keyName)) return **it;
    auto node = std::make_unique<RegistryNode>();
    node->name = std::move(keyName);
    return **subkeys.insert(it, std::move(node));
}

bool RegistryNode::removeSubkey(std::u16string_view keyName)
{
    auto it = lowerBound(subkeys, keyName);
    if (it == subkeys.end() || !equalsIgnoreCase((*it)->name, keyName)) return false;
    subkeys.erase(it);
    return true;
}

const RegistryNode* RegistryNode::find(const std::vector<std::u16string>& path) const
{
    const RegistryNode* node = this;
    for (const std::u16string& part : path)
        if (!(node = node->findSubkey(part))) return nullptr;
    return node;
}

RegistryNode* RegistryNode::find(const std::vector<std::u16string>& path)
{
    return const_cast<RegistryNode*>(std::as_const(*this).find(path));
}

namespace {

// The trees last decoded for reading, by file and whole content: a tree is a
// function of its file's bytes alone, and most reads find the file as the
// last read left it. A few files at most; the oldest goes first.
class DecodedTrees {
public:
    std::shared_ptr<const RegistryNode> find(const std::filesystem::path& file, const std::string& content)
    {
        std::lock_guard guard(m_mutex);
        for (const Entry& entry : m_entries)
            if (entry.file == file && entry.content == content) return entry.tree;
        return nullptr;
    }
    void keep(const std::filesystem::path& file, std::string content, std::shared_ptr<const RegistryNode> tree)
    {
        std::lock_guard guard(m_mutex);
        std::erase_if(m_entries, [&](const Entry& entry) { return entry.file == file; });
        if (m_entries.size() == kKept) m_entries.erase(m_entries.begin());
        m_entries.push_back({file, std::move(content), std::move(tree)});
    }

private:
    static constexpr size_t kKept = 8;
    struct Entry {
        std::filesystem::path file;
        std::string content;
        std::shared_ptr<const RegistryNode> tree;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

DecodedTrees& decodedTrees()
{
    // Never destroyed: a read from another static object's destructor at
    // exit still finds it.
    static auto* trees = new DecodedTrees;
    return *trees;
}

}  // namespace

namespace {

// The trees this thread's operation has read, by file and limit: within a
// ReadScope a file reads as the scope's first read found it until the scope
// writes, so the tree decoded from that read answers every later read of the
// scope without the file's bytes being looked at again. A value read many
// times in one engine call (each chunk of a stored group) costs a lookup.
class ScopeTrees {
public:
    std::shared_ptr<const RegistryNode> find(const std::filesystem::path& file, size_t limit) const
    {
        if (m_generation == 0 || m_generation != ReadScope::generation()) return nullptr;
        for (const Entry& entry : m_entries)
            if (entry.limit == limit && entry.file == file.native()) return entry.tree;
        return nullptr;
    }
    void keep(const std::filesystem::path& file, size_t limit, std::shared_ptr<const RegistryNode> tree)
    {
        const uint64_t generation = ReadScope::generation();
        if (generation == 0) return;
        if (generation != m_generation) m_entries.clear();
        m_generation = generation;
        m_entries.push_back({file.native(), limit, std::move(tree)});
    }

private:
    struct Entry {
        std::filesystem::path::string_type file;
        size_t limit;
        std::shared_ptr<const RegistryNode> tree;
    };
    uint64_t m_generation = 0;
    std::vector<Entry> m_entries;
};

thread_local ScopeTrees t_scopeTrees;

}  // namespace

LONG HiveFile::read(const std::function<LONG(const RegistryNode&)>& use) const
{
    if (const std::shared_ptr<const RegistryNode> kept = t_scopeTrees.find(m_file, m_maxFileBytes)) return use(*kept);
    sweepStaleTemporaries(m_file.parent_path());
    // An operation's reads after its first take the bytes it read then.
    InputBytes content = ReadScope::readScoped(m_file, 2 * m_maxFileBytes);
    if (!content) {
        if (content.fault != InputFault::eMissing) return ERROR_BADDB;
        RegistryNode root;
        if (m_initial) m_initial(root);
        return use(root);
    }
    std::shared_ptr<const RegistryNode> tree = decodedTrees().find(m_file, content.bytes);
    if (!tree) {
        auto decoded = std::make_shared<RegistryNode>();
        const LONG status =
            decode({reinterpret_cast<const uint8_t*>(content.bytes.data()), content.bytes.size()}, *decoded);
        if (status != ERROR_SUCCESS) return status;
        tree = decoded;
        decodedTrees().keep(m_file, std::move(content.bytes), tree);
    }
    t_scopeTrees.keep(m_file, m_maxFileBytes, tree);
    return use(*tree);
}

LONG HiveFile::modify(const std::function<LONG(RegistryNode&)>& change)
{
    std::error_code error;
    std::filesystem::create_directories(m_file.parent_path(), error);
    FileLock lock(m_file.string() + ".lock");
    if (!lock.held()) return ERROR_ACCESS_DENIED;
    RegistryNode root;
    size_t fileBytes = 0;
    if (LONG status = load(root, fileBytes); status != ERROR_SUCCESS) return status;
    if (LONG status = change(root); status != ERROR_SUCCESS) return status;
    return save(root, fileBytes);
}

std::vector<uint8_t> HiveFile::encode(const RegistryNode& root)
{
    std::vector<uint8_t> bytes;
    ByteWriter writer(bytes);
    writer.writeBytes(kHiveMagic, sizeof kHiveMagic);
    if (!writeKey(writer, root)) return {};
    return bytes;
}

LONG HiveFile::decode(std::span<const uint8_t> bytes, RegistryNode& root)
{
    if (bytes.size() < sizeof kHiveMagic || std::memcmp(bytes.data(), kHiveMagic, sizeof kHiveMagic) != 0)
        return ERROR_BADDB;
    RegistryNode decoded;
    ByteReader reader(bytes);
    if (!reader.skip(sizeof kHiveMagic) || !readKey(reader, decoded, 0) || !reader.atEnd()) return ERROR_BADDB;
    root = std::move(decoded);
    return ERROR_SUCCESS;
}

LONG HiveFile::load(RegistryNode& root, size_t& fileBytes) const
{
    sweepStaleTemporaries(m_file.parent_path());
    bool missing = false;
    // A file that an earlier version let grow past the limit still loads, so
    // that it reads and can shrink; beyond twice the limit it is not ours.
    std::optional<std::string> content = readWholeFile(m_file, 2 * m_maxFileBytes, &missing);
    fileBytes = content ? content->size() : 0;
    if (!content) {
        if (!missing) return ERROR_BADDB;
        if (m_initial) m_initial(root);
        return ERROR_SUCCESS;
    }
    return decode({reinterpret_cast<const uint8_t*>(content->data()), content->size()}, root);
}

LONG HiveFile::save(const RegistryNode& root, size_t previousBytes) const
{
    std::vector<uint8_t> bytes = encode(root);
    if (bytes.empty()) return ERROR_INVALID_PARAMETER;
    // A file past the limit would no longer load; one that is already past
    // it may still shrink.
    if (bytes.size() > m_maxFileBytes && bytes.size() > previousBytes) return ERROR_NOT_ENOUGH_QUOTA;
    std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return replaceFile(m_file, content) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

}  // namespace kv::platform
