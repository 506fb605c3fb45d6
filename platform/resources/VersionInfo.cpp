/*
 * Answers version queries from the RT_VERSION entry of a resource file, names languages, and tells
 * host programs from other files. The size and read calls each load and check the block afresh
 * through versionBlockOf; the read call copies it to the caller's buffer and clears an equal space
 * behind it. The VerQueryValue calls then work on that buffer alone, walking its nodes with query.
 * They are given no size, so they depend on the check made at load. VerQueryValueA puts its
 * converted texts into the space behind the block.
 */
#include "platform/resources/VersionInfo.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/resources/Resources.h"
#include "platform/resources/ResourceFile.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

constexpr size_t kNodeHeader = 6;  // wLength, wValueLength, wType
constexpr int kMaxBlockDepth = 8;

// Rounds up to a multiple of 4: 38 gives 40, and 40 stays 40. Offsets count from the start of the
// block, so the padding does not depend on where the block lies in memory.
size_t align4(size_t offset) { return (offset + 3) & ~size_t(3); }

// One node of the version tree, at `offset` inside a block of `size` bytes.
struct Node {
    size_t offset = 0;
    size_t length = 0;       // wLength
    size_t valueLength = 0;  // wValueLength: characters for text, bytes otherwise
    uint16_t type = 0;       // 1 text, 0 binary
    std::u16string key;
    size_t valueOffset = 0;
    size_t childrenOffset = 0;
};

// Decodes the node at offset, which must fit before end, the end of its parent; the answer is
// empty if its length, type, key or value does not fit. For a root with the key VS_VERSION_INFO, 6
// header bytes and 32 key bytes end at 38, so the value starts at 40.
std::optional<Node> readNode(const uint8_t* block, size_t end, size_t offset)
{
    // Testing offset > end first keeps the unsigned subtraction from wrapping.
    if (offset > end || end - offset < kNodeHeader) return std::nullopt;
    Node node;
    node.offset = offset;
    node.length = LoadLittleEndian16(block + offset);
    node.valueLength = LoadLittleEndian16(block + offset + 2);
    node.type = LoadLittleEndian16(block + offset + 4);
    if (node.length < kNodeHeader || node.length > end - offset || node.type > 1) return std::nullopt;
    const size_t nodeEnd = offset + node.length;
    size_t at = offset + kNodeHeader;
    for (;;) {
        if (nodeEnd - at < 2) return std::nullopt;
        const char16_t c = static_cast<char16_t>(LoadLittleEndian16(block + at));
        at += 2;
        if (c == 0) break;
        node.key += c;
    }
    node.valueOffset = align4(at);
    const size_t valueBytes = node.type == 1 ? node.valueLength * 2 : node.valueLength;
    // A node may end right after its key, before the padding: with length 10 at offset 0, the
    // value would start at 12. That is accepted only when there is no value, and the offset is
    // then pulled back to the node's end.
    if (node.valueOffset > nodeEnd || valueBytes > nodeEnd - node.valueOffset) {
        if (valueBytes != 0) return std::nullopt;
        node.valueOffset = nodeEnd;
    }
    node.childrenOffset = std::min(align4(node.valueOffset + valueBytes), nodeEnd);
    return node;
}

// Checks the descendants depth first, each against the end of its own parent. The loop ends
// because readNode refuses lengths under 6, so the position moves forward each time.
bool validTree(const uint8_t* block, const Node& node, int depth)
{
    if (depth > kMaxBlockDepth) return false;
    const size_t end = node.offset + node.length;
    for (size_t at = node.childrenOffset; at < end;) {
        const auto child = readNode(block, end, at);
        if (!child || !validTree(block, *child, depth + 1)) return false;
        at = align4(at + child->length);
    }
    return true;
}

// Folds only a to z; other letters must match exactly.
bool equalNoCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// Walks the query path down from the root; the node found, if any.
std::optional<Node> query(const uint8_t* block, const std::u16string& path)
{
    const size_t rootLength = LoadLittleEndian16(block);
    auto node = readNode(block, rootLength, 0);
    size_t start = 0;
    while (node && start <= path.size()) {
        size_t slash = path.find(u'\\', start);
        if (slash == std::u16string::npos) slash = path.size();
        const std::u16string part = path.substr(start, slash - start);
        start = slash + 1;
        // Empty parts are skipped, so a leading backslash changes nothing, and both a lone
        // backslash and an empty path give the root.
        if (part.empty()) continue;
        const size_t end = node->offset + node->length;
        std::optional<Node> next;
        for (size_t at = node->childrenOffset; at < end && !next;) {
            auto child = readNode(block, end, at);
            if (!child) return std::nullopt;
            // The first child with a matching key is taken; if there is none, next stays empty and
            // ends the outer loop.
            if (equalNoCase(child->key, part)) next = child;
            at = align4(at + child->length);
        }
        node = next;
    }
    return node;
}

// The version block of a file, or nothing with the error set.
std::optional<std::vector<uint8_t>> versionBlockOf(const std::string& path)
{
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const fs::path file = resourceFileFor(path);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // The limit is 67108864 bytes, tested before the vector is allocated; a file of exactly that
    // size is still read.
    if (ec || size > (64u << 20)) {
        SetLastError(ec ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_BAD_FORMAT);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(size);
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return std::nullopt;
    }
    const auto entries = readResourceFile(bytes.data(), bytes.size());
    if (!entries) {
        SetLastError(ERROR_BAD_FORMAT);
        return std::nullopt;
    }
    for (const auto& entry : *entries) {
        if (entry.type.id != RT_VERSION.id) continue;
        // Only the first version entry is considered. This check must precede the copy below: it
        // establishes that the two length bytes exist and that the length fits in the entry.
        if (!isValidVersionBlock(entry.data.data(), entry.data.size())) {
            SetLastError(ERROR_BAD_FORMAT);
            return std::nullopt;
        }
        // The block is the root node; padding after it is not part of it.
        return std::vector<uint8_t>(entry.data.begin(), entry.data.begin() + LoadLittleEndian16(entry.data.data()));
    }
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return std::nullopt;
}

DWORD sizeOf(const std::string& path, LPDWORD handle)
{
    if (handle) *handle = 0;
    const auto block = versionBlockOf(path);
    return block ? static_cast<DWORD>(2 * block->size()) : 0;
}

BOOL read(const std::string& path, DWORD length, LPVOID data)
{
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Loaded anew, as nothing is kept from the size call. A block of 800 bytes needs a length of
    // at least 1600.
    const auto block = versionBlockOf(path);
    if (!block) return FALSE;
    // The whole size, so that VerQueryValueA always has the narrow half.
    if (length < 2 * block->size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* out = static_cast<uint8_t*>(data);
    std::memcpy(out, block->data(), block->size());
    std::memset(out + block->size(), 0, block->size());
    return TRUE;
}

// The node and value of a query, or FALSE with ERROR_RESOURCE_TYPE_NOT_FOUND.
std::optional<Node> lookup(LPCVOID block, const std::u16string& path, LPVOID* buffer, UINT* length)
{
    if (!block || !buffer || !length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const auto node = query(static_cast<const uint8_t*>(block), path);
    if (!node) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return std::nullopt;
    }
    return node;
}

struct LanguageName {
    uint16_t id;
    const char16_t* name;
};

// Ids match whole, with no fallback from one sublanguage to another: 0x0809 is (2 << 10) | 0x09 by
// MAKELANGID and has its own entry beside 0x0409.
constexpr LanguageName kLanguageNames[] = {
    {0x0000, u"Language Neutral"},
    {0x0401, u"Arabic (Saudi Arabia)"},
    {0x0404, u"Chinese (Taiwan)"},
    {0x0405, u"Czech"},
    {0x0406, u"Danish"},
    {0x0407, u"German (Germany)"},
    {0x0408, u"Greek"},
    {0x0409, u"English (United States)"},
    {0x040B, u"Finnish"},
    {0x040C, u"French (France)"},
    {0x040D, u"Hebrew"},
    {0x040E, u"Hungarian"},
    {0x0410, u"Italian (Italy)"},
    {0x0411, u"Japanese"},
    {0x0412, u"Korean"},
    {0x0413, u"Dutch (Netherlands)"},
    {0x0414, u"Norwegian (Bokmal)"},
    {0x0415, u"Polish"},
    {0x0416, u"Portuguese (Brazil)"},
    {0x0419, u"Russian"},
    {0x041D, u"Swedish"},
    {0x041F, u"Turkish"},
    {0x0804, u"Chinese (PRC)"},
    {0x0809, u"English (United Kingdom)"},
    {0x0816, u"Portuguese (Portugal)"},
    {0x0C0A, u"Spanish (Spain)"},
};

// An ELF file that names a program interpreter (a PT_INTERP header).
bool isHostProgram(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    uint8_t header[64] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    // The literal is split because \x7F takes in all hex digits that follow and would swallow the
    // E. Byte 4 must be 2 (64-bit) and byte 5 must be 1 (little-endian), since the field offsets
    // and loads below hold only for that form.
    if (std::memcmp(header,
            "\x7F"
            "ELF",
            4) != 0 ||
        header[4] != 2 || header[5] != 1)
        return false;
    const uint64_t tableOffset = LoadLittleEndian64(header + 32);
    const uint16_t entrySize = LoadLittleEndian16(header + 54);
    const uint16_t entries = LoadLittleEndian16(header + 56);
    // The type is the first 4 bytes of an entry, so with a shorter entry the 32-bit load would run
    // past the vector.
    if (entrySize < 4) return false;
    std::vector<uint8_t> entry(entrySize);
    for (uint16_t i = 0; i < entries; ++i) {
        in.seekg(static_cast<std::streamoff>(tableOffset + uint64_t {i} * entrySize));
        if (!in.read(reinterpret_cast<char*>(entry.data()), entrySize)) return false;
        if (LoadLittleEndian32(entry.data()) == 3) return true;  // PT_INTERP
    }
    return false;
}

}  // namespace

bool isValidVersionBlock(const uint8_t* data, size_t size)
{
    if (!data || size < kNodeHeader || LoadLittleEndian16(data) > size) return false;
    const auto root = readNode(data, LoadLittleEndian16(data), 0);
    return root && root->type == 0 && validTree(data, *root, 0);
}

}  // namespace kv::platform

using namespace kv::platform;

// A null name becomes an empty path, which versionBlockOf refuses with ERROR_INVALID_PARAMETER.
DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle)
{
    return sizeOf(lptstrFilename ? lptstrFilename : "", lpdwHandle);
}

DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle)
{
    return sizeOf(lptstrFilename ? utf16ToUtf8(lptstrFilename) : "", lpdwHandle);
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData)
{
    return read(lptstrFilename ? lptstrFilename : "", dwLen, lpData);
}

BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData)
{
    return read(lptstrFilename ? utf16ToUtf8(lptstrFilename) : "", dwLen, lpData);
}

// The answer points into the caller's block, so it lives only as long as that buffer. On failure
// neither output is written.
BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen)
{
    const auto node = lookup(pBlock, lpSubBlock ? lpSubBlock : u"", lplpBuffer, puLen);
    if (!node) return FALSE;
    *lplpBuffer = const_cast<uint8_t*>(static_cast<const uint8_t*>(pBlock) + node->valueOffset);
    *puLen = static_cast<UINT>(node->valueLength);
    return TRUE;
}

// A text query writes to the block despite the const pointer, so the block must be in writable
// memory. The wide text stays as it is, so later queries of either kind still find it.
BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen)
{
    const auto node = lookup(pBlock, utf8ToUtf16(lpSubBlock ? lpSubBlock : ""), lplpBuffer, puLen);
    if (!node) return FALSE;
    auto* block = const_cast<uint8_t*>(static_cast<const uint8_t*>(pBlock));
    if (node->type == 0) {
        *lplpBuffer = block + node->valueOffset;
        *puLen = static_cast<UINT>(node->valueLength);
        return TRUE;
    }
    // A text goes into the narrow half, at the same offset as its wide form,
    // where it has twice its character count in bytes.
    const size_t blockSize = LoadLittleEndian16(block);
    // The stored length may count the terminator. Trailing NULs are dropped and one is added back
    // at the end, so "1.0" stored as 4 characters answers 4.
    std::u16string wide(node->valueLength, u'\0');
    std::memcpy(wide.data(), block + node->valueOffset, 2 * node->valueLength);
    while (!wide.empty() && wide.back() == 0)
        wide.pop_back();
    std::string narrow = utf16ToAnsi(wide);
    // The narrow form may need more bytes than the text has characters, so it is cut to leave room
    // for the NUL: 5 wide characters take 10 bytes, which gives at most 9 bytes of text.
    narrow.resize(std::min(narrow.size(), node->valueLength ? 2 * node->valueLength - 1 : 0));
    char* out = reinterpret_cast<char*>(block + blockSize + node->valueOffset);
    std::memcpy(out, narrow.c_str(), narrow.size() + 1);
    *lplpBuffer = out;
    *puLen = static_cast<UINT>(narrow.size() + 1);
    return TRUE;
}

DWORD VerLanguageNameW(DWORD wLang, LPWSTR szLang, DWORD cchLang)
{
    for (const LanguageName& language : kLanguageNames) {
        if (language.id != wLang) continue;
        const std::u16string name = language.name;
        if (szLang && cchLang > 0) {
            // One place is kept for the NUL. "Japanese" has 8 characters: with cchLang 8, 7 are
            // copied, and the answer 8 shows the cut.
            const size_t copied = std::min<size_t>(name.size(), cchLang - 1);
            std::memcpy(szLang, name.data(), copied * sizeof(char16_t));
            szLang[copied] = u'\0';
        }
        return static_cast<DWORD>(name.size());
    }
    if (szLang && cchLang > 0) szLang[0] = u'\0';
    return 0;
}

BOOL GetBinaryTypeW(LPCWSTR lpApplicationName, LPDWORD lpBinaryType)
{
    if (!lpApplicationName || !lpBinaryType) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // isHostProgram is also false for a file it cannot open, so a missing file gets
    // ERROR_BAD_EXE_FORMAT too.
    if (!isHostProgram(utf16ToUtf8(lpApplicationName))) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return FALSE;
    }
    *lpBinaryType = SCS_32BIT_BINARY;
    return TRUE;
}
