/*
 * Loads the font list of a mass storage and walks its fonts, checking the sizes and offsets it
 * uses against the data. open() has to succeed before load(), which replaces the bytes held in
 * memory; close() drops only the file, so loaded bytes outlive it. The static walk and header
 * reader need no object and work on a span of bytes.
 */
#include "engine/fonts/GMassStorageFontFile.h"

#include "engine/fonts/MassStorageFonts.h"
#include "platform/bytes/ByteReader.h"
#include "platform/files/PathMapping.h"
#include "platform/rw/RWFile.h"

#include <cstring>

namespace {

using kv::platform::ByteReader;

constexpr size_t kLengthOffset = 4;
constexpr size_t kStorageValueOffset = 8;
constexpr size_t kFontCountOffset = 28;
constexpr size_t kFontTableOffset = 32;
constexpr uint16_t kMaxCharacterSets = 16;

// The text of `length` bytes at `offset` from `base`, up to its first zero
// byte; false when it lies outside the data.
bool readName(std::span<const uint8_t> data, size_t base, uint32_t offset, uint16_t length, RWCString& text)
{
    // Each test subtracts only what the tests before it have proved to fit, so nothing wraps
    // around. With 100 bytes, base 60 and offset 30, a length of 10 passes and 11 fails.
    if (base > data.size() || offset > data.size() - base || length > data.size() - base - offset) return false;
    const char* bytes = reinterpret_cast<const char*>(data.data() + base + offset);
    const void* zero = std::memchr(bytes, 0, length);
    text = RWCString(bytes, zero != nullptr ? static_cast<const char*>(zero) - bytes : length);
    return true;
}

}  // namespace

GMassStorageFontFile::GMassStorageFontFile(int storageIndex, GSettingsStore* settings)
    : m_settings(settings), m_storageIndex(storageIndex)
{
    if (settings != nullptr) m_path = FontStoragePath(*settings, storageIndex);
}

GMassStorageFontFile::~GMassStorageFontFile() = default;

RWFile* GMassStorageFontFile::open(int32_t& key)
{
    key = FontStorageKey(m_storageIndex);
    // The old file is closed first, so a failed open leaves none open; key is set even then.
    close();
    if (m_path.isNull()) return nullptr;
    const auto hostPath = kv::platform::hostPathOf(std::u16string_view(m_path.str()));
    if (!hostPath) return nullptr;
    auto file = std::make_unique<RWFile>(hostPath->string().c_str(), "rb");
    if (!file->isValid()) return nullptr;
    m_file = std::move(file);
    return m_file.get();
}

const uint8_t* GMassStorageFontFile::load(int32_t& key)
{
    // Old bytes go before any test, so after a failure nothing is loaded, and pointers from an
    // earlier load are no longer valid.
    freeData();
    key = 0;
    if (m_file == nullptr) return nullptr;
    m_file->ClearErr();
    if (!m_file->SeekTo(0)) return nullptr;
    // Measured from position 0, the bytes left are the whole file. In a file of 500 bytes a length
    // field of 400 loads 400 bytes, while 600 is refused.
    const uint64_t fileSize = m_file->bytesLeft();
    uint32_t length = 0;
    if (fileSize < kMinimumFileSize || !m_file->SeekTo(kLengthOffset) || !m_file->Read(length)) return nullptr;
    // L is the loaded length: the header must fit it, and the file must hold it.
    if (length < kMinimumFileSize || length > fileSize || !m_file->SeekTo(0)) return nullptr;
    std::vector<uint8_t> bytes(length);
    if (!m_file->Read(reinterpret_cast<char*>(bytes.data()), bytes.size())) {
        m_file->ClearErr();
        return nullptr;
    }
    m_data = std::move(bytes);
    m_loaded = true;
    key = FontStorageKey(m_storageIndex);
    return m_data.data();
}

void GMassStorageFontFile::close() { m_file.reset(); }

uint32_t GMassStorageFontFile::headerValue() { return m_loaded ? headerValueOf(m_data) : 0; }

bool GMassStorageFontFile::forEachEntry(std::span<const uint8_t> data, bool deviceFontsOnly, const EntryVisitor& visit)
{
    uint32_t count = 0;
    if (data.size() < kFontTableOffset) return false;
    ByteReader header(data.subspan(kFontCountOffset));
    // Dividing the remaining bytes avoids the overflow that count * 4 could have. Of 40 bytes, 8
    // remain after the count, which allows at most 2 fonts.
    if (!header.readU32(count) || count > header.remaining() / 4) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        if (!header.readU32(at) || at > data.size()) return false;
        ByteReader entry(data.subspan(at));
        uint16_t faceLength = 0, selectionLength = 0, values = 0;
        uint32_t faceOffset = 0, selectionOffset = 0;
        GMassStorageFontEntry fields;
        if (!entry.skip(4) || !entry.readU16(faceLength) || !entry.readU32(faceOffset) ||
            !entry.readU16(selectionLength) || !entry.readU32(selectionOffset) || !entry.readI16(fields.weight) ||
            !entry.readU16(fields.italic) || !entry.readU8(fields.pitchAndFamily) || !entry.readU8(fields.technology) ||
            !entry.readI16(fields.height) || !entry.readU16(values))
            return false;
        if (deviceFontsOnly && (fields.technology & GMassStorageFontEntry::kNotForDeviceLists) != 0) continue;
        // A font skipped here does not end the walk, and its names are not checked. The limit also
        // keeps the resize below at 16 values or fewer.
        if (values == 0 || values > kMaxCharacterSets) continue;
        fields.characterSets.resize(values);
        for (uint16_t& value : fields.characterSets)
            if (!entry.readU16(value)) return false;
        RWCString faceName, selection;
        if (!readName(data, at, faceOffset, faceLength, faceName) ||
            !readName(data, at, selectionOffset, selectionLength, selection))
            return false;
        // A visitor that stops the walk still yields true, since false is kept for damage.
        if (!visit(faceName, selection, fields)) return true;
    }
    return true;
}

uint32_t GMassStorageFontFile::headerValueOf(std::span<const uint8_t> data)
{
    // subspan needs an offset within the data, so shorter input is turned away first.
    if (data.size() < kStorageValueOffset) return 0;
    ByteReader reader(data.subspan(kStorageValueOffset));
    uint32_t value = 0;
    return reader.readU32(value) ? value : 0;
}

void GMassStorageFontFile::freeData()
{
    m_data.clear();
    m_data.shrink_to_fit();
    m_loaded = false;
}
