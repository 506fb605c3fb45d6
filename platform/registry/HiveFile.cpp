#include "platform/registry/HiveFile.h"

#include "platform/files/AtomicFile.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <cstring>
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
constexpr size_t kMaxFileBytes = 64u << 20;

auto lowerBound(const std::vector<std::unique_ptr<RegistryNode>>& keys, std::u16string_view name)
{
    return std::lower_bound(keys.begin(), keys.end(), name,
        [](const auto& key, std::u16string_view n) { return compareIgnoreCase(key->name, n) < 0; });
}

class Writer {
public:
    void u16(uint16_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void text(const std::u16string& s)
    {
        u16(static_cast<uint16_t>(s.size()));
        for (char16_t c : s)
            u16(c);
    }
    void bytes(const std::vector<uint8_t>& b) { m_out.insert(m_out.end(), b.begin(), b.end()); }
    void key(const RegistryNode& node)
    {
        text(node.name);
        u32(static_cast<uint32_t>(node.values.size()));
        for (const RegistryValue& v : node.values) {
            text(v.name);
            u32(v.type);
            u32(static_cast<uint32_t>(v.data.size()));
            bytes(v.data);
        }
        u32(static_cast<uint32_t>(node.subkeys.size()));
        for (const auto& sub : node.subkeys)
            key(*sub);
    }
    std::vector<uint8_t> take() { return std::move(m_out); }

private:
    void put(uint32_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            m_out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> m_out;
};

// Every read checks the bytes left first; a failure leaves `ok` false and
// every later read fails too.
class Reader {
public:
    Reader(const std::vector<uint8_t>& bytes, size_t offset) : m_bytes(bytes), m_pos(offset) { }

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_bytes.size(); }
    size_t left() const { return m_bytes.size() - m_pos; }

    uint32_t u16() { return get(2); }
    uint32_t u32() { return get(4); }
    std::u16string text()
    {
        uint32_t length = u16();
        if (!need(size_t {length} * 2)) return {};
        std::u16string s(length, u'\0');
        for (char16_t& c : s)
            c = static_cast<char16_t>(u16());
        return s;
    }
    std::vector<uint8_t> bytes(uint32_t length)
    {
        if (!need(length)) return {};
        std::vector<uint8_t> b(m_bytes.begin() + m_pos, m_bytes.begin() + m_pos + length);
        m_pos += length;
        return b;
    }
    bool key(RegistryNode& node, size_t depth)
    {
        if (depth > kMaxHiveDepth) return m_ok = false;
        node.name = text();
        uint32_t valueCount = u32();
        if (!need(size_t {valueCount} * 10))  // a value takes at least 10 bytes
            return false;
        for (uint32_t i = 0; i < valueCount && m_ok; ++i) {
            RegistryValue v;
            v.name = text();
            v.type = u32();
            v.data = bytes(u32());
            node.values.push_back(std::move(v));
        }
        uint32_t keyCount = u32();
        if (!need(size_t {keyCount} * 10))  // a key takes at least 10 bytes
            return false;
        for (uint32_t i = 0; i < keyCount && m_ok; ++i) {
            auto sub = std::make_unique<RegistryNode>();
            if (!key(*sub, depth + 1)) return false;
            // Stored keys are sorted; a file that is not, or that names a key
            // twice, did not come from here.
            if (!node.subkeys.empty() && compareIgnoreCase(node.subkeys.back()->name, sub->name) >= 0)
                return m_ok = false;
            node.subkeys.push_back(std::move(sub));
        }
        return m_ok;
    }

private:
    bool need(size_t n)
    {
        if (!m_ok || n > left()) m_ok = false;
        return m_ok;
    }
    uint32_t get(int width)
    {
        if (!need(width)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= uint32_t {m_bytes[m_pos + i]} << (8 * i);
        m_pos += width;
        return v;
    }

    const std::vector<uint8_t>& m_bytes;
    size_t m_pos;
    bool m_ok = true;
};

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

LONG HiveFile::read(const std::function<LONG(const RegistryNode&)>& use) const
{
    RegistryNode root;
    if (LONG status = load(root); status != ERROR_SUCCESS) return status;
    return use(root);
}

LONG HiveFile::modify(const std::function<LONG(RegistryNode&)>& change)
{
    std::error_code error;
    std::filesystem::create_directories(m_file.parent_path(), error);
    FileLock lock(m_file.string() + ".lock");
    if (!lock.held()) return ERROR_ACCESS_DENIED;
    RegistryNode root;
    if (LONG status = load(root); status != ERROR_SUCCESS) return status;
    if (LONG status = change(root); status != ERROR_SUCCESS) return status;
    return save(root);
}

std::vector<uint8_t> HiveFile::encode(const RegistryNode& root)
{
    Writer writer;
    std::vector<uint8_t> magic(std::begin(kHiveMagic), std::end(kHiveMagic));
    writer.bytes(magic);
    writer.key(root);
    return writer.take();
}

LONG HiveFile::decode(const std::vector<uint8_t>& bytes, RegistryNode& root)
{
    if (bytes.size() < sizeof kHiveMagic || std::memcmp(bytes.data(), kHiveMagic, sizeof kHiveMagic) != 0)
        return ERROR_BADDB;
    RegistryNode decoded;
    Reader reader(bytes, sizeof kHiveMagic);
    if (!reader.key(decoded, 0) || !reader.atEnd()) return ERROR_BADDB;
    root = std::move(decoded);
    return ERROR_SUCCESS;
}

LONG HiveFile::load(RegistryNode& root) const
{
    bool missing = false;
    std::optional<std::string> content = readWholeFile(m_file, kMaxFileBytes, &missing);
    if (!content) return missing ? ERROR_SUCCESS : ERROR_BADDB;
    return decode(std::vector<uint8_t>(content->begin(), content->end()), root);
}

LONG HiveFile::save(const RegistryNode& root) const
{
    std::vector<uint8_t> bytes = encode(root);
    std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return replaceFile(m_file, content) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

}  // namespace kv::platform
