/*
 * Loads a version resource into one byte block and answers queries from it. The path goes to load,
 * which reads the block, finds the translation table, makes the first pair current and decides the
 * kind; the text queries then build their names from the current pair. The table's position is
 * kept as an offset and not a pointer, since a copied object has its own block. fixedInfo does
 * return a pointer, which lasts until the block is freed, reloaded or assigned over.
 */
#include "uiplugin/sheet/GFileVersionInfo.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/modules/Modules.h"
#include "uiplugin/sheet/GVersionStrings.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kModulePathLength = 260;
constexpr size_t kTypeWord = 4;

}  // namespace

GFileVersionInfo::GFileVersionInfo(HMODULE module)
{
    char16_t path[kModulePathLength] = {};
    const DWORD length = GetModuleFileNameW(module, path, kModulePathLength);
    // A result that fills the buffer means the path was cut short, so the object stays empty
    // rather than load from a wrong path.
    if (length == 0 || length >= kModulePathLength) return;
    m_path = RWWString(path, length);
    load();
}

GFileVersionInfo::GFileVersionInfo(const RWWString& path) : m_path(path) { load(); }

GFileVersionInfo::GFileVersionInfo(const GFileVersionInfo& other) { *this = other; }

GFileVersionInfo& GFileVersionInfo::operator=(const GFileVersionInfo& other)
{
    if (this == &other) return *this;
    // Must come before the copies below, since it resets the kind and the size.
    freeBlock();
    m_path = other.m_path;
    m_count = other.m_count;
    m_index = other.m_index;
    m_current = other.m_current;
    m_kind = other.m_kind;
    m_size = other.m_size;
    if (m_size != 0) {
        m_block = other.m_block;
        // Finds the table again in the copied block and sets its offset and count, as freeBlock
        // zeroed the offset.
        if (!findTranslations()) {
            freeBlock();
            m_count = 0;
        }
    }
    return *this;
}

int GFileVersionInfo::setPath(const RWWString& path)
{
    m_path = path;
    return load();
}

int GFileVersionInfo::load()
{
    freeBlock();
    m_index = 0;
    m_count = 0;
    m_current = GVersionTranslation();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(m_path.data(), &handle);
    if (size == 0) return 0;
    m_block.assign(size, 0);
    if (!GetFileVersionInfoW(m_path.data(), handle, size, m_block.data())) {
        freeBlock();
        return 0;
    }
    m_size = size;
    if (!findTranslations()) {
        freeBlock();
        return 0;
    }
    GVersionTranslation first;
    // A table shorter than one pair has count 0; the current translation then stays at its default
    // and load still answers 1.
    if (translationAt(first, 0)) m_current = first;
    blockKind();
    return 1;
}

int GFileVersionInfo::blockKind()
{
    if (m_block.empty()) return 0;
    DWORD type = 0;
    if (GetBinaryTypeW(m_path.data(), &type)) {
        m_kind = type == SCS_32BIT_BINARY ? eKind_32Bit : eKind_16Bit;
    } else {
        // A library or a data file: the block's own type word, which a
        // 32-bit block keeps at byte 4 (0 binary, 1 text).
        const uint16_t word =
            m_block.size() >= kTypeWord + 2 ? kv::platform::LoadLittleEndian16(m_block.data() + kTypeWord) : 0xFFFF;
        // A block under 6 bytes gives 0xFFFF above and so does not count as 32-bit.
        m_kind = word == 0 || word == 1 ? eKind_32Bit : eKind_16Bit;
    }
    return 1;
}

int GFileVersionInfo::selectTranslation(int32_t index)
{
    GVersionTranslation chosen;
    if (index < 0 || !translationAt(chosen, index)) return 0;
    m_index = static_cast<uint32_t>(index);
    m_current = chosen;
    return 1;
}

int GFileVersionInfo::translationAt(GVersionTranslation& translation, int32_t index) const
{
    if (m_block.empty()) return 0;
    const uint32_t at = index < 0 ? m_index : static_cast<uint32_t>(index);
    if (at >= m_count) return 0;
    // Each pair is 4 bytes, language then code page: index 2 starts 8 bytes into the table.
    const uint8_t* pair = m_block.data() + m_translations + 4 * size_t {at};
    translation =
        GVersionTranslation(kv::platform::LoadLittleEndian16(pair), kv::platform::LoadLittleEndian16(pair + 2));
    return 1;
}

int GFileVersionInfo::stringValue(RWWString& text, const char16_t* name) const
{
    text = RWWString();
    if (m_block.empty() || !name) return 0;
    char prefix[32];
    // Language 0x0409 with code page 0x04B0 gives \StringFileInfo\040904B0\, 25 characters, which
    // fits the buffer with its terminator.
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X%04X\\", m_current.language(), m_current.codePage());
    std::u16string query(prefix, prefix + std::strlen(prefix));
    query += name;
    LPVOID value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(m_block.data(), query.c_str(), &value, &length)) return 0;
    // A string that exists but is empty still answers 1.
    if (length == 0 || !value) return 1;
    std::u16string found(length, u'\0');
    // The length counts UTF-16 units, terminator included, so it is scaled to bytes here and the
    // terminator is dropped below.
    std::memcpy(found.data(), value, length * sizeof(char16_t));
    while (!found.empty() && found.back() == u'\0')
        found.pop_back();
    text = RWWString(found.c_str(), found.size());
    return 1;
}

int GFileVersionInfo::allStrings(GVersionStrings& strings, int32_t index) const
{
    // The pair alone decides the result; a text the resource lacks leaves its field empty and the
    // answer 1.
    if (!translationAt(strings.translation, index)) return 0;
    comments(strings.comments);
    companyName(strings.companyName);
    fileDescription(strings.fileDescription);
    fileVersion(strings.fileVersion);
    internalName(strings.internalName);
    legalCopyright(strings.legalCopyright);
    legalTrademarks(strings.legalTrademarks);
    originalFilename(strings.originalFilename);
    privateBuild(strings.privateBuild);
    productName(strings.productName);
    productVersion(strings.productVersion);
    specialBuild(strings.specialBuild);
    return 1;
}

size_t GFileVersionInfo::fixedInfoOffset() const
{
    if (m_block.empty() || m_kind == eKind_Unknown) return 0;
    LPVOID fixed = nullptr;
    UINT length = 0;
    // An offset of 0 can stand for no information because the resource's own header comes first in
    // the block.
    if (!VerQueryValueW(m_block.data(), u"\\", &fixed, &length) || length < sizeof(VS_FIXEDFILEINFO)) return 0;
    return static_cast<size_t>(static_cast<const uint8_t*>(fixed) - m_block.data());
}

const VS_FIXEDFILEINFO* GFileVersionInfo::fixedInfo() const
{
    const size_t offset = fixedInfoOffset();
    return offset ? reinterpret_cast<const VS_FIXEDFILEINFO*>(m_block.data() + offset) : nullptr;
}

int GFileVersionInfo::copyFixedInfo(VS_FIXEDFILEINFO& info) const
{
    const size_t offset = fixedInfoOffset();
    if (offset == 0) return 0;
    std::memcpy(&info, m_block.data() + offset, sizeof info);
    return 1;
}

void GFileVersionInfo::freeBlock()
{
    m_block.clear();
    // clear alone would keep the memory.
    m_block.shrink_to_fit();
    m_translations = 0;
    m_kind = eKind_Unknown;
    m_size = 0;
}

bool GFileVersionInfo::findTranslations()
{
    LPVOID table = nullptr;
    UINT length = 0;
    if (m_block.empty() || !VerQueryValueW(m_block.data(), u"\\VarFileInfo\\Translation", &table, &length))
        return false;
    m_translations = static_cast<size_t>(static_cast<const uint8_t*>(table) - m_block.data());
    // The length is in bytes: 8 gives 2 pairs, and a remainder under 4 is dropped.
    m_count = length / 4;
    return true;
}
