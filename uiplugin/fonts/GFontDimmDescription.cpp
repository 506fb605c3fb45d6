/*
 * Edits one storage's font description in memory and writes the file back whole. The fonts are
 * read late: queries and edits first go through readFonts, which fills m_fonts from the file once.
 * The header values come from load, which write calls itself if it has not run. Edits set
 * m_changed, and saveIfChanged writes only then. Once resolvePath has chosen a new path, m_newPath
 * keeps both readers away from the file.
 */
#include "uiplugin/fonts/GFontDimmDescription.h"

#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GHostContext.h"
#include "engine/foundation/GSettingsStore.h"
#include "engine/foundation/osfactry.h"
#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PathMapping.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 32 fixed bytes and one 4-byte offset slot, which is there even without fonts.
constexpr size_t kSmallHeader = 36;
constexpr uint32_t kNewFormat = 0x00010000;
constexpr uint16_t kMaxCodes = 16;  // the engine's reader skips fonts with more
constexpr char kEndMark[] = "KVD";

// The file name templates of the storages, "&" a random letter or digit.
constexpr const char16_t* kTemplates[kFontStorageCount] = {u"kvrom&&1.kvd", u"kvrom&&2.kvd", u"kvdsk&&1.kvd",
    u"kvdsk&&2.kvd", u"kvfls&&1.kvd", u"kvfls&&2.kvd", u"kvdim&&1.kvd", u"kvdim&&2.kvd", u"kvdim&&3.kvd",
    u"kvdim&&4.kvd"};

std::unique_ptr<GSettingsStore> printerSettings(GHostContext* driver)
{
    GOSFactory* factory = GOSFactory::instance();
    return std::unique_ptr<GSettingsStore>(factory && driver ? factory->newSettingsStore(driver) : nullptr);
}

// The zero-ended text of `length` bytes at `offset`, within the data.
RWWString descriptionText(std::span<const uint8_t> data, uint32_t offset, uint16_t length)
{
    // Compared by subtraction, so that a large offset plus length cannot wrap around. With 100
    // bytes, offset 90 and length 20, only 10 remain and the text is empty.
    if (offset > data.size() || length > data.size() - offset) return RWWString();
    const char* bytes = reinterpret_cast<const char*>(data.data() + offset);
    const void* zero = std::memchr(bytes, 0, length);
    const size_t size = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : length;
    return RWWString(kv::platform::ansiToUtf16(std::string_view(bytes, size)));
}

// A text as the file keeps it: narrow, with its terminating zero.
std::string zeroEnded(const RWWString& text)
{
    std::string out = kv::platform::utf16ToAnsi(text.str());
    out.push_back('\0');
    return out;
}

}  // namespace

GFontDimmDescription::GFontDimmDescription(int storageIndex, GHostContext* driver)
    : GFontDimmDescription(storageIndex, printerSettings(driver))
{ }

// The base is constructed before the members, so it receives the raw pointer while settings still
// owns the store; the move into m_settings comes after. m_filePath starts as the path the base
// found.
GFontDimmDescription::GFontDimmDescription(int storageIndex, std::unique_ptr<GSettingsStore> settings)
    : GMassStorageFontList(storageIndex, settings.get()), m_settings(std::move(settings)), m_filePath(path())
{ }

// Closes while m_settings still exists: members are destroyed before the base, which was given a
// pointer to that store.
GFontDimmDescription::~GFontDimmDescription() { close(); }

void GFontDimmDescription::leaveDisabledFile()
{
    // A later write then goes to the new path, leaving the disabled storage's file as it is. The
    // m_newPath test keeps a second call from choosing yet another name.
    if (!m_newPath && m_settings && IsFontStorageDisabled(*m_settings, storageIndex())) resolvePath();
}

const uint8_t* GFontDimmDescription::load(int32_t& key)
{
    leaveDisabledFile();
    const uint8_t* loaded = nullptr;
    if (!m_newPath) {
        // A new path is chosen only when there is none at all. If a path exists but its file does
        // not open, the path stays and the defaults below are used with it.
        if (!isOpen() && !GMassStorageFontList::open(key) && path().isNull()) resolvePath();
        if (isOpen()) loaded = GMassStorageFontList::load(key);
    }
    // Set whether or not a file was loaded, so the caller gets a key with the new header too.
    key = FontStorageKey(storageIndex());
    // Set for the defaults as well: write then uses the values held here instead of loading again.
    m_headerKnown = true;
    if (!loaded) {
        m_leading = 0;
        // A new file therefore carries save count 1 after its first write.
        m_saveCount = 0;
        m_format = kNewFormat;
        m_vendor = RWWString(u"KV Ketterby Lab");
        m_name = RWWString(u"New Font DIMM");
        return nullptr;
    }
    // The base loads only blocks of at least the small header.
    const std::span<const uint8_t> block = data();
    // The reads follow the header's byte order without gaps, from offset 0 up to 28, where the
    // font count begins.
    kv::platform::ByteReader reader(block);
    uint32_t length = 0, nameAt = 0, vendorAt = 0;
    uint16_t nameLength = 0, vendorLength = 0;
    (void)(reader.readU32(m_leading) && reader.readU32(length) && reader.readU32(m_saveCount) &&
        reader.readU16(nameLength) && reader.readU32(nameAt) && reader.readU16(vendorLength) &&
        reader.readU32(vendorAt) && reader.readU32(m_format));
    m_name = descriptionText(block, nameAt, nameLength);
    m_vendor = descriptionText(block, vendorAt, vendorLength);
    return loaded;
}

int GFontDimmDescription::saveIfChanged()
{
    if (!m_changed) return 0;
    (void)write();
    close();
    // A second call then neither rewrites the file nor raises the save count.
    m_changed = false;
    return 0;
}

// Enumeration callback: self is the description being filled. It runs with m_reading set, which
// addFont relies on.
int32_t GFontDimmDescription::takeFont(
    const RWCString& faceName, const RWCString& selection, const GMassStorageFontEntry& entry, void* self)
{
    auto* description = static_cast<GFontDimmDescription*>(self);
    (void)description->addFont(RWWString(kv::platform::ansiToUtf16(faceName.str())),
        RWWString(kv::platform::ansiToUtf16(selection.str())), entry);
    return 1;
}

void GFontDimmDescription::readFonts()
{
    if (m_loaded) return;
    // Set before the attempt, so a missing or unreadable file is tried once and later edits start
    // from an empty list.
    m_loaded = true;
    leaveDisabledFile();
    if (m_newPath) return;
    int32_t key = 0;
    if (!GMassStorageFontList::open(key)) return;
    // While set, addFont neither looks for duplicates nor marks a change; reading alone must not
    // cause a write.
    m_reading = true;
    (void)enumerate(&GFontDimmDescription::takeFont, this);
    m_reading = false;
    close();
}

std::list<GFontDimmDescription::Font>::iterator GFontDimmDescription::find(const RWWString& name)
{
    return std::find_if(m_fonts.begin(), m_fonts.end(), [&](const Font& font) { return font.name == name; });
}

int GFontDimmDescription::contains(const RWWString& name)
{
    readFonts();
    return find(name) != m_fonts.end() ? 1 : 0;
}

int GFontDimmDescription::setEnabled(const RWWString& name, int on)
{
    readFonts();
    const auto font = find(name);
    if (font == m_fonts.end()) return 0;
    // Only the disabled bit changes: flags 0x84 become 0x04 when enabled and 0x04 become 0x84 when
    // disabled. The description counts as changed even if the bit already stood that way.
    if (on == 1)
        font->fields.technology &= static_cast<uint8_t>(~kDisabled);
    else
        font->fields.technology |= kDisabled;
    m_changed = true;
    return 1;
}

int GFontDimmDescription::add(const RWWString& name, const RWWString& selection, std::span<const uint8_t> record)
{
    GMassStorageFontEntry fields;
    uint16_t count = 0;
    kv::platform::ByteReader reader(record);
    // The first 16 bytes hold the record's size and the lengths and offsets of its two texts. They
    // are skipped, because write computes them anew from the strings.
    if (!reader.skip(16) || !reader.readI16(fields.weight) || !reader.readU16(fields.italic) ||
        !reader.readU8(fields.pitchAndFamily) || !reader.readU8(fields.technology) || !reader.readI16(fields.height) ||
        !reader.readU16(count))
        return 0;
    // The count comes from the record itself, so each code read is checked: a count of 3 needs 32
    // bytes in all, and a shorter record is refused before the list changes.
    fields.characterSets.resize(count);
    for (uint16_t& code : fields.characterSets)
        if (!reader.readU16(code)) return 0;
    return addFont(name, selection, fields);
}

int GFontDimmDescription::addFont(
    const RWWString& name, const RWWString& selection, const GMassStorageFontEntry& fields)
{
    // contains reads the file's fonts first, so a new font is also checked against those already
    // on disk.
    if (!m_reading && contains(name)) return 0;
    if (fields.characterSets.size() > kMaxCodes) return 0;
    // The newest font goes to the front and is therefore also written first.
    m_fonts.push_front(Font {name, selection, fields});
    if (!m_reading) m_changed = true;
    return 1;
}

int GFontDimmDescription::remove(const RWWString& name)
{
    readFonts();
    const auto font = find(name);
    if (font == m_fonts.end()) return 0;
    m_fonts.erase(font);
    m_changed = true;
    return 1;
}

// Lays out the file in two passes: the first builds the zero-ended texts and every offset, the
// second emits the bytes in the same order. The two must stay in step, since the offsets are not
// checked against what is written.
int GFontDimmDescription::write()
{
    // The fonts must be in memory before the file is closed and replaced.
    readFonts();
    close();
    if (!m_headerKnown) {
        // The header supplies the leading value, format and save count that are carried over into
        // the new file.
        int32_t key = 0;
        (void)load(key);
        close();
    }
    struct Texts {
        std::string face, selection;
        uint32_t recordSize;
    };
    std::vector<Texts> texts;
    const std::string name = zeroEnded(m_name), vendor = zeroEnded(m_vendor);
    const size_t count = m_fonts.size();
    // No font or one gives 36 bytes, three fonts give 44.
    const size_t headerSize = count <= 1 ? kSmallHeader : 32 + 4 * count;
    // Every font's offset first: the header's table comes before them.
    std::vector<uint32_t> offsets;
    // end runs along as the next free offset. Example: one font, a 5-byte name and a 3-byte vendor
    // text start the font at 44. With 2 codes its record takes 30 bytes, with a 6-byte face and a
    // 4-byte selection end becomes 84, and the closing mark makes the file 87 bytes long.
    size_t end = headerSize + name.size() + vendor.size();
    for (const Font& font : m_fonts) {
        texts.push_back({zeroEnded(font.name), zeroEnded(font.selection),
            static_cast<uint32_t>(kRecordHead + 2 * font.fields.characterSets.size())});
        offsets.push_back(static_cast<uint32_t>(end));
        end += texts.back().recordSize + texts.back().face.size() + texts.back().selection.size();
    }

    std::vector<uint8_t> bytes;
    bytes.reserve(end + 3);
    kv::platform::ByteWriter out(bytes);
    out.writeU32(m_leading);
    // The length leaves out the closing mark, which follows at exactly this offset.
    out.writeU32(static_cast<uint32_t>(end));
    out.writeU32(m_saveCount + 1);
    out.writeU16(static_cast<uint16_t>(name.size()));
    out.writeU32(static_cast<uint32_t>(headerSize));
    out.writeU16(static_cast<uint16_t>(vendor.size()));
    out.writeU32(static_cast<uint32_t>(headerSize + name.size()));
    out.writeU32(m_format);
    out.writeU32(static_cast<uint32_t>(count));
    for (uint32_t offset : offsets)
        out.writeU32(offset);
    // Fills the unused offset slot: 4 bytes without fonts, otherwise 0.
    out.skip(headerSize - 32 - 4 * count);
    out.writeBytes(name.data(), name.size());
    out.writeBytes(vendor.data(), vendor.size());
    size_t index = 0;
    for (const Font& font : m_fonts) {
        const Texts& text = texts[index++];
        // Written twice with different meanings: here as the record's size, then as the face
        // name's offset, since the name follows the record directly. Both text offsets count from
        // the start of the font, so in the example above the face is at 30 and the selection at
        // 36.
        out.writeU32(text.recordSize);
        out.writeU16(static_cast<uint16_t>(text.face.size()));
        out.writeU32(text.recordSize);
        out.writeU16(static_cast<uint16_t>(text.selection.size()));
        out.writeU32(text.recordSize + static_cast<uint32_t>(text.face.size()));
        out.writeI16(font.fields.weight);
        out.writeU16(font.fields.italic);
        out.writeU8(font.fields.pitchAndFamily);
        out.writeU8(font.fields.technology);
        out.writeI16(font.fields.height);
        out.writeU16(static_cast<uint16_t>(font.fields.characterSets.size()));
        for (uint16_t code : font.fields.characterSets)
            out.writeU16(code);
        out.writeBytes(text.face.data(), text.face.size());
        out.writeBytes(text.selection.data(), text.selection.size());
    }
    out.writeBytes(kEndMark, 3);

    if (m_filePath.isNull()) resolvePath();
    const auto hostPath = kv::platform::hostPathOf(std::u16string_view(m_filePath.str()));
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // On failure the save count and the storage's path setting stay as they were; both are updated
    // only once the file is in place.
    if (!hostPath || !kv::platform::replaceFile(*hostPath, content)) return 0;
    ++m_saveCount;
    if (m_settings) (void)SetFontStoragePath(*m_settings, storageIndex(), m_filePath);
    return 1;
}

void GFontDimmDescription::resolvePath()
{
    GOSFactory* factory = GOSFactory::instance();
    RWWString directory, name;
    if (factory) {
        factory->driverDirectory(directory);
        const int index = storageIndex();
        // Guards the template table; an index outside it falls through to the fixed name below.
        if (index >= 0 && index < kFontStorageCount)
            factory->uniqueFileName(name, directory, RWWString(kTemplates[index]), 0);
    }
    // Reached without a factory, without a template or when no unique name came back. Without a
    // factory the directory is empty too, so the path is "/kvmsdXXX.dat".
    if (name.isNull()) {
        std::u16string fallback = directory.str();
        fallback += factory ? factory->pathSeparator() : u'/';
        fallback += u"kvmsdXXX.dat";
        name = RWWString(std::move(fallback));
    }
    m_filePath = name;
    m_newPath = true;
}

// Marks the description changed, so saveIfChanged writes even when no font was touched.
void GFontDimmDescription::setName(const RWWString& name)
{
    readFonts();
    m_name = name;
    m_changed = true;
}

void GFontDimmDescription::setVendor(const RWWString& vendor)
{
    readFonts();
    m_vendor = vendor;
    m_changed = true;
}
