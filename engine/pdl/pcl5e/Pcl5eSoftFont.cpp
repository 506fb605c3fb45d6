/*
 * Turns fonts into the header and character blocks of PCL soft fonts, and reads the TrueType data
 * those blocks are built from. For an outline font, ReadTrueTypeFont gathers the raw tables,
 * TrueTypeHeader packs them into a header and TrueTypeCharacter wraps the bytes of one glyph as
 * ReadGlyph returns them. GlyphIndex looks character codes up in the bytes from ReadCharacterMap,
 * and CompositeComponents lists the glyphs that a composite glyph draws on. Bitmap fonts take a
 * separate path through BitmapHeader and BitmapCharacterBlocks. No state is kept between calls,
 * and the table readers and TrueTypeHeader answer an empty vector when the font data does not
 * suffice.
 */
#include "engine/pdl/pcl5e/Pcl5eSoftFont.h"

#include "engine/fonts/GTTFont.h"
#include "engine/fonts/GTTFontSource.h"
#include "engine/raster/GByteBlock.h"
#include "platform/bytes/BigEndian.h"

#include <algorithm>
#include <cstring>
#include <memory>

using kv::platform::AppendBigEndian16;
using kv::platform::AppendBigEndian32;
using kv::platform::ReadBigEndian16;
using kv::platform::ReadBigEndian32;

namespace Pcl5eSoftFont {

namespace {

constexpr uint32_t kHeaderBase = 72;
constexpr uint32_t kFaceNameOffset = 48;
constexpr uint32_t kFaceNameLength = 16;
// The header checksum leaves out the bytes before this offset. The face name field, 16 bytes from
// offset 48, ends exactly here.
constexpr uint32_t kChecksumStart = 64;
// head: checkSumAdjustment, unitsPerEm, xMin, yMin, xMax, yMax.
constexpr uint32_t kHeadAdjustment = 8;
constexpr uint32_t kHeadUnitsPerEm = 18;
constexpr uint32_t kHeadBox = 36;
// The bounding box is four 16-bit values, so a head table must reach offset 44 before its box may
// be read.
constexpr uint32_t kHeadMinimum = kHeadBox + 8;
// PCLT: pitch, xHeight and capHeight.
constexpr uint32_t kPcltPitch = 8;
constexpr uint32_t kPcltXHeight = 10;
constexpr uint32_t kPcltCapHeight = 16;
constexpr uint32_t kPcltMinimum = kPcltCapHeight + 2;
constexpr uint32_t kOS2Panose = 32;
constexpr uint32_t kPanoseLength = 10;
// A 16-bit segment or character size field holds no more.
constexpr uint32_t kShortSizeLimit = 0xFFFF;

constexpr uint32_t kBitmapDescriptor = 16;
constexpr uint32_t kBitmapSingleBlockLimit = 32768;
constexpr uint32_t kBitmapFirstBlockData = 16384;
constexpr uint32_t kBitmapContinuationData = 16400;

// Overwrites two bytes in place and does not grow the vector, so the header must already have its
// full fixed size. Values wider than 16 bits lose their upper bits.
void put16(std::vector<uint8_t>& out, uint32_t at, uint32_t value)
{
    kv::platform::StoreBigEndian16(out.data() + at, static_cast<uint16_t>(value));
}

// A name longer than 16 bytes is cut. A shorter one keeps the zero bytes the header was created
// with as padding.
void putName(std::vector<uint8_t>& out, const RWCString& name)
{
    const size_t n = std::min<size_t>(name.length(), kFaceNameLength);
    std::memcpy(out.data() + kFaceNameOffset, name.data(), n);
}

// The narrow form drops the upper 16 bits, so callers must make sure the size fits. A size of 300
// becomes 00 00 01 2C when wide and 01 2C when not.
void appendSize(std::vector<uint8_t>& out, uint32_t size, bool wide)
{
    if (wide)
        AppendBigEndian32(out, size);
    else
        AppendBigEndian16(out, static_cast<uint16_t>(size));
}

void appendBytes(std::vector<uint8_t>& out, const uint8_t* data, size_t length)
{
    out.insert(out.end(), data, data + length);
}

// Must be the last step of a header, because the checksum covers the segments already appended.
// The two bytes are pushed first since HeaderChecksum expects a size that includes them.
void finishHeader(std::vector<uint8_t>& out)
{
    out.push_back(0);
    out.push_back(0);
    out.back() = HeaderChecksum(out.data(), static_cast<uint32_t>(out.size()));
}

// A directory entry of the "GT" segment, in tag order.
struct DirectoryEntry {
    const char* tag;
    int table;  // -1: the empty "gdir" entry
};
constexpr DirectoryEntry kDirectory[] = {{"cvt ", eCvt}, {"fpgm", eFpgm}, {"gdir", -1}, {"head", eHead},
    {"hhea", eHhea}, {"hmtx", eHmtx}, {"maxp", eMaxp}, {"prep", ePrep}, {"vhea", eVhea}, {"vmtx", eVmtx}};

bool isOptional(int table)
{
    return table == eCvt || table == eFpgm || table == ePrep || table == eVhea || table == eVmtx;
}

// Builds a small TrueType file image: a 12-byte head, one 16-byte entry per table, then the tables
// padded to four bytes. Optional tables that are empty get no entry. The caller must have checked
// that head is long enough, because its adjustment field is read here.
std::vector<uint8_t> trueTypeDirectory(const TrueTypeFont& font)
{
    std::vector<const DirectoryEntry*> entries;
    // The "gdir" entry has table -1. It counts as not optional, so the test stops before -1 could
    // be used as an index.
    for (const DirectoryEntry& entry : kDirectory)
        if (!isOptional(entry.table) || !font.tables[static_cast<size_t>(entry.table)].empty())
            entries.push_back(&entry);
    const auto n = static_cast<uint32_t>(entries.size());
    uint32_t b = 1;
    uint32_t log = 0;
    // Finds the largest power of two not above n, for the search fields of the file head. With 10
    // entries b is 8 and log is 3, so the fields become 128, 3 and 160 - 128 = 32.
    while (b * 2 <= n) {
        b *= 2;
        ++log;
    }
    std::vector<uint8_t> out;
    AppendBigEndian32(out, 0x00010000);
    AppendBigEndian16(out, static_cast<uint16_t>(n));
    AppendBigEndian16(out, static_cast<uint16_t>(16 * b));
    AppendBigEndian16(out, static_cast<uint16_t>(log));
    AppendBigEndian16(out, static_cast<uint16_t>(16 * n - 16 * b));
    // Offsets count from the start of this directory, and the first table follows the last entry.
    // With 10 entries that is 12 + 160 = 172.
    uint32_t offset = 12 + 16 * n;
    for (const DirectoryEntry* entry : entries) {
        appendBytes(out, reinterpret_cast<const uint8_t*>(entry->tag), 4);
        if (entry->table < 0) {
            AppendBigEndian32(out, 0);
            AppendBigEndian32(out, 0);
            AppendBigEndian32(out, 0);
            continue;
        }
        const std::vector<uint8_t>& table = font.tables[static_cast<size_t>(entry->table)];
        const auto length = static_cast<uint32_t>(table.size());
        uint32_t checksum = TableChecksum(table.data(), length);
        // A font file's head checksum leaves out the file's checksum
        // adjustment, as every reader checking it expects.
        if (entry->table == eHead) checksum -= ReadBigEndian32(table.data() + kHeadAdjustment);
        AppendBigEndian32(out, checksum);
        AppendBigEndian32(out, offset);
        AppendBigEndian32(out, length);
        // Rounds up to a multiple of four, so a table of 54 bytes advances the offset by 56. The
        // padding written in the second loop must match this, or the later offsets point to the
        // wrong place.
        offset += (length + 3) & ~3u;
    }
    // The tables must follow in the order of the entries, since the offsets were added up in that
    // order.
    for (const DirectoryEntry* entry : entries) {
        if (entry->table < 0) continue;
        const std::vector<uint8_t>& table = font.tables[static_cast<size_t>(entry->table)];
        appendBytes(out, table.data(), table.size());
        out.resize(out.size() + ((4 - table.size() % 4) % 4), 0);
    }
    return out;
}

}  // namespace

// Maps the font weights 100 to 900 to a signed stroke weight stored as a byte, so 100 gives -5,
// stored as 251. Weights 400 and 500 and those not listed, such as 350, give 0.
uint8_t StrokeWeight(int32_t weight)
{
    switch (weight) {
    case 100:
        return static_cast<uint8_t>(-5);
    case 200:
        return static_cast<uint8_t>(-4);
    case 300:
        return static_cast<uint8_t>(-3);
    case 600:
        return 1;
    case 700:
        return 3;
    case 800:
        return 4;
    case 900:
        return 5;
    default:
        return 0;
    }
}

// Answers the byte that brings the sum from offset 64 to a multiple of 256. The last two bytes of
// `size` are left out: a zero byte and the checksum's own place. A sum of 300 leaves 44 and gives
// 212; the outer remainder turns 256 into 0 when the sum is already a multiple.
uint8_t HeaderChecksum(const uint8_t* header, uint32_t size)
{
    uint32_t sum = 0;
    for (uint32_t i = kChecksumStart; i + 2 < size; ++i)
        sum += header[i];
    return static_cast<uint8_t>((256 - sum % 256) % 256);
}

// Adds the table up as big-endian 32-bit words, wrapping on overflow. A last word of fewer than
// four bytes is filled with zeros, so a 5-byte table counts as two words and nothing is read past
// its end.
uint32_t TableChecksum(const uint8_t* data, uint32_t length)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; i += 4) {
        uint8_t word[4] = {0, 0, 0, 0};
        std::memcpy(word, data + i, std::min<uint32_t>(4, length - i));
        sum += ReadBigEndian32(word);
    }
    return sum;
}

// Answers an empty vector when head is too short, when hhea, hmtx or maxp is missing, or when
// format 15 is asked for and the directory exceeds its 16-bit size field. `universal` selects
// format 16 with 32-bit segment sizes. These checks come before anything is written, so there is
// no partial header.
std::vector<uint8_t> TrueTypeHeader(const TrueTypeFont& font, bool universal)
{
    const std::vector<uint8_t>& head = font.tables[eHead];
    if (head.size() < kHeadMinimum || font.tables[eHhea].empty() || font.tables[eHmtx].empty() ||
        font.tables[eMaxp].empty())
        return {};
    const std::vector<uint8_t>& pclt = font.tables[ePCLT];
    const bool hasPclt = pclt.size() >= kPcltMinimum;
    const std::vector<uint8_t>& os2 = font.tables[eOS2];
    const std::vector<uint8_t> directory = trueTypeDirectory(font);
    if (!universal && directory.size() > kShortSizeLimit) return {};

    std::vector<uint8_t> out(kHeaderBase, 0);
    put16(out, 0, kHeaderBase);
    out[2] = universal ? 16 : 15;
    out[3] = universal ? 3 : 2;
    out[4] = 3;
    const auto box = [&](uint32_t at) { return static_cast<int16_t>(ReadBigEndian16(head.data() + kHeadBox + at)); };
    put16(out, 8, static_cast<uint16_t>(box(4) - box(0)));
    put16(out, 10, static_cast<uint16_t>(box(6) - box(2)));
    out[13] = 1;
    put16(out, 14, 513);
    // Without a usable PCLT table the pitch falls back to the advance of the space character,
    // while the x-height and cap height fields stay 0.
    put16(out, 16, hasPclt ? ReadBigEndian16(pclt.data() + kPcltPitch) : font.spaceAdvance);
    if (hasPclt) put16(out, 20, ReadBigEndian16(pclt.data() + kPcltXHeight));
    out[23] = 224;
    out[24] = StrokeWeight(font.weight);
    out[25] = static_cast<uint8_t>(font.fontNumber);
    out[26] = 240;
    out[28] = 2;
    put16(out, 38, universal ? 65535 : 255);
    if (hasPclt) put16(out, 42, ReadBigEndian16(pclt.data() + kPcltCapHeight));
    putName(out, font.faceName);
    put16(out, 64, ReadBigEndian16(head.data() + kHeadUnitsPerEm));
    out[70] = 1;

    // Every segment size is as wide as the format's (4 bytes in format 16,
    // 2 in format 15), the character encoding segment's included.
    static constexpr uint8_t kCE[] = {0x00, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x00};
    static constexpr uint8_t kCC[] = {0x00, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xFE};
    static constexpr uint8_t kGC[] = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xFE, 0xFF, 0xFF};
    // Appends the two-letter id, the size and the data. The size counts the data alone, not the id
    // or the size field itself.
    const auto segment = [&](const char* id, const uint8_t* data, size_t length) {
        appendBytes(out, reinterpret_cast<const uint8_t*>(id), 2);
        appendSize(out, static_cast<uint32_t>(length), universal);
        appendBytes(out, data, length);
    };
    segment("CE", kCE, sizeof kCE);
    if (universal) {
        segment("CC", kCC, sizeof kCC);
        segment("GC", kGC, sizeof kGC);
    }
    // The ten PANOSE bytes end at offset 42 of OS/2, so a shorter table simply yields no "PA"
    // segment.
    if (os2.size() >= kOS2Panose + kPanoseLength) segment("PA", os2.data() + kOS2Panose, kPanoseLength);
    segment("GT", directory.data(), directory.size());
    // The segment list ends with the id FF FF and size 0, written in the same width as the other
    // sizes. It must come before the checksum bytes.
    out.push_back(0xFF);
    out.push_back(0xFF);
    appendSize(out, 0, universal);
    finishHeader(out);
    return out;
}

// A glyph font uses format 20 whatever `universal` says; other fonts use format 20 or 16. Format
// 20 is a fixed 68 bytes that ends with the two resolutions. Format 16 has 72 bytes and carries
// the resolutions in a "BR" segment, followed by the closing segment and the checksum.
std::vector<uint8_t> BitmapHeader(const BitmapFont& font, bool universal, bool glyphFont)
{
    const bool format20 = glyphFont || !universal;
    std::vector<uint8_t> out(format20 ? 68 : kHeaderBase, 0);
    put16(out, 0, static_cast<uint32_t>(out.size()));
    out[2] = format20 ? 20 : 16;
    out[3] = format20 ? 2 : 3;
    put16(out, 6, static_cast<uint16_t>(font.height));
    put16(out, 8, static_cast<uint16_t>(font.maxCharWidth));
    put16(out, 10, static_cast<uint16_t>(font.emSize + font.internalLeading));
    out[13] = 1;
    put16(out, 14, glyphFont ? 309 : 21);
    put16(out, 16, 108);
    // Adds one pixel before the division to make up for truncation: at 300 dpi an em of 49 gives
    // (3528 + 72) / 300 = 12 points, where 3528 / 300 would give 11. The field then holds 12 *
    // 1200 / 72 = 200. A zero resolution gives 0 instead of dividing by it.
    const int32_t pointSize =
        font.yResolution != 0 ? (static_cast<int32_t>(font.emSize) * 72 + 72) / font.yResolution : 0;
    put16(out, 18, static_cast<uint16_t>(pointSize * 1200 / 72));
    out[24] = StrokeWeight(font.weight);
    out[25] = glyphFont ? 254 : font.typeface;
    out[26] = 240;
    out[28] = 2;
    out[30] = 249;
    put16(out, 38, format20 ? 255 : 65535);
    putName(out, font.faceName);
    if (format20) {
        put16(out, 64, font.xResolution);
        put16(out, 66, font.yResolution);
        return out;
    }
    out[70] = 254;
    appendBytes(out, reinterpret_cast<const uint8_t*>("BR"), 2);
    // This path is reached in format 16 alone, so the segment size is written with four bytes
    // without asking.
    AppendBigEndian32(out, 4);
    AppendBigEndian16(out, font.xResolution);
    AppendBigEndian16(out, font.yResolution);
    static constexpr uint8_t kNull[] = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
    appendBytes(out, kNull, sizeof kNull);
    finishHeader(out);
    return out;
}

std::vector<uint8_t> TrueTypeCharacter(uint16_t glyph, const uint8_t* data, uint32_t length)
{
    // The size field also counts itself and the glyph number, four bytes in all. Data of 65532
    // bytes would need 65536, which does not fit, so the character is then sent without data, as
    // it is for a null pointer.
    if (data == nullptr || length + 4 > kShortSizeLimit) length = 0;
    std::vector<uint8_t> out = {15, 0, 2, 15};
    AppendBigEndian16(out, static_cast<uint16_t>(length + 4));
    AppendBigEndian16(out, glyph);
    if (length != 0) appendBytes(out, data, length);
    out.push_back(0);
    uint32_t sum = 0;
    // The checksum starts at the size field and skips the first four bytes. Glyph 5 without data
    // sums to 4 + 5 = 9, and the byte becomes 247.
    for (size_t i = 4; i < out.size(); ++i)
        sum += out[i];
    out.push_back(static_cast<uint8_t>((256 - sum % 256) % 256));
    return out;
}

// Lists the direct components, each once and in order of first use; components that are composites
// themselves are not followed. A negative contour count marks a composite, so a simple, null or
// too short glyph gives an empty list. A record cut off by the end of the data stops the walk and
// keeps what was found.
std::vector<uint16_t> CompositeComponents(const uint8_t* glyph, uint32_t length)
{
    constexpr uint32_t kGlyphHeader = 10;
    std::vector<uint16_t> out;
    if (glyph == nullptr || length < kGlyphHeader || static_cast<int16_t>(ReadBigEndian16(glyph)) >= 0) return out;
    uint32_t at = kGlyphHeader;
    uint16_t flags = 0;
    do {
        if (at + 4 > length) break;
        flags = ReadBigEndian16(glyph + at);
        const uint16_t component = ReadBigEndian16(glyph + at + 2);
        if (std::find(out.begin(), out.end(), component) == out.end()) out.push_back(component);
        // Steps over the two placement arguments, words or bytes by flag 0x0001, and then over a
        // 2x2 matrix, separate x and y scales or a single scale. Flags 0x0029 advance by 4 + 4 + 2
        // = 10 bytes. Flag 0x0020 says that another record follows.
        at += 4 + ((flags & 0x0001) != 0 ? 4 : 2);
        if ((flags & 0x0080) != 0)
            at += 8;
        else if ((flags & 0x0040) != 0)
            at += 4;
        else if ((flags & 0x0008) != 0)
            at += 2;
    } while ((flags & 0x0020) != 0);
    return out;
}

// `data` must hold `length` bytes. The first block starts with a 16-byte descriptor, and
// continuation blocks with two bytes. A length of 40000 gives blocks with 16384, 16400 and 7216
// data bytes.
std::vector<std::vector<uint8_t>> BitmapCharacterBlocks(const BitmapGlyph& glyph, const uint8_t* data, uint32_t length)
{
    std::vector<uint8_t> first = {4, 0, 14, 1, 0, 0};
    AppendBigEndian16(first, static_cast<uint16_t>(glyph.left));
    AppendBigEndian16(first, static_cast<uint16_t>(glyph.top));
    AppendBigEndian16(first, glyph.width);
    AppendBigEndian16(first, glyph.height);
    AppendBigEndian16(first, static_cast<uint16_t>(glyph.width * 4));
    std::vector<std::vector<uint8_t>> blocks;
    if (length + kBitmapDescriptor < kBitmapSingleBlockLimit) {
        appendBytes(first, data, length);
        blocks.push_back(std::move(first));
        return blocks;
    }
    // Splitting starts at a length of 32752, so the data is long enough for this fixed first part.
    appendBytes(first, data, kBitmapFirstBlockData);
    blocks.push_back(std::move(first));
    for (uint32_t at = kBitmapFirstBlockData; at < length;) {
        const uint32_t k = std::min(length - at, kBitmapContinuationData);
        std::vector<uint8_t> block = {4, 1};
        appendBytes(block, data + at, k);
        blocks.push_back(std::move(block));
        at += k;
    }
    return blocks;
}

namespace {

// Takes ownership of the block the font hands back, so it is freed on each way out. A missing
// block or a short read gives an empty vector, which callers treat like an absent table.
std::vector<uint8_t> readTable(GTTFont& font, uint32_t index)
{
    const uint32_t length = font.tableLength(index);
    if (length == 0) return {};
    GByteBlock* read = nullptr;
    const uint32_t answered = font.readTable(index, 1, read);
    const std::unique_ptr<GByteBlock> block(read);
    if (block == nullptr || block->data() == nullptr || answered < length || block->size() < length) return {};
    return std::vector<uint8_t>(block->data(), block->data() + length);
}

}  // namespace

TrueTypeFont ReadTrueTypeFont(GTTFont& font, int32_t fontNumber)
{
    using Source = GTTFontSource;
    // The position here is the index into `tables`, so the order must stay that of the table
    // enumeration.
    static constexpr std::array<uint32_t, eTableCount> kSourceIndex = {Source::eTable_cvt, Source::eTable_fpgm,
        Source::eTable_head, Source::eTable_hhea, Source::eTable_hmtx, Source::eTable_maxp, Source::eTable_prep,
        Source::eTable_vhea, Source::eTable_vmtx, Source::eTable_OS2, Source::eTable_PCLT};
    TrueTypeFont out;
    for (size_t i = 0; i < kSourceIndex.size(); ++i)
        out.tables[i] = readTable(font, kSourceIndex[i]);
    if (const RWCString* name = font.faceName()) out.faceName = *name;
    out.weight = font.weight();
    out.fontNumber = fontNumber;
    // hhea's numberOfHMetrics at offset 34; hmtx entries of 4 bytes.
    const std::vector<uint8_t>& hhea = out.tables[eHhea];
    const std::vector<uint8_t>& hmtx = out.tables[eHmtx];
    if (hhea.size() >= 36) {
        const uint32_t metrics = ReadBigEndian16(hhea.data() + 34);
        if (metrics != 0) {
            // Glyphs past the last full hmtx entry share its advance, hence the limit to metrics -
            // 1; the zero test above keeps that from wrapping. A font without a space glyph yields
            // index 0 and so the advance of glyph 0.
            const uint32_t glyph = std::min<uint32_t>(GlyphIndex(ReadCharacterMap(font), 32), metrics - 1);
            if (4ull * glyph + 2 <= hmtx.size()) out.spaceAdvance = ReadBigEndian16(hmtx.data() + 4 * glyph);
        }
    }
    return out;
}

std::vector<uint8_t> ReadCharacterMap(GTTFont& font) { return readTable(font, GTTFontSource::eTable_cmap); }

// Answers the glyph's bytes, or an empty vector when there is no block, no data, or a reported
// length larger than the block.
std::vector<uint8_t> ReadGlyph(GTTFont& font, uint16_t glyph)
{
    GByteBlock* read = nullptr;
    const uint32_t length = font.glyphData(0, glyph, read);
    const std::unique_ptr<GByteBlock> block(read);
    if (block == nullptr || length == 0 || block->data() == nullptr || length > block->size()) return {};
    return std::vector<uint8_t>(block->data(), block->data() + length);
}

// Answers 0, the missing glyph, when the code is not mapped or the table is cut off or of a format
// other than 0 and 4. The first Windows Unicode subtable (3, 1) is preferred, and the first
// Macintosh Roman one (1, 0) serves as fallback.
uint16_t GlyphIndex(const std::vector<uint8_t>& cmap, uint16_t code)
{
    const auto size = static_cast<uint32_t>(cmap.size());
    if (size < 4) return 0;
    const uint8_t* base = cmap.data();
    const uint32_t count = ReadBigEndian16(base + 2);
    // Offsets are unsigned 32-bit values, so the wider signed type leaves -1 free to mean not
    // found.
    int64_t chosen = -1;
    int64_t fallback = -1;
    for (uint32_t i = 0; i < count && 4 + 8 * i + 8 <= size; ++i) {
        const uint8_t* record = base + 4 + 8 * i;
        const uint16_t platform = ReadBigEndian16(record);
        const uint16_t encoding = ReadBigEndian16(record + 2);
        const uint32_t offset = ReadBigEndian32(record + 4);
        if (platform == 3 && encoding == 1 && chosen < 0) chosen = offset;
        if (platform == 1 && encoding == 0 && fallback < 0) fallback = offset;
    }
    if (chosen < 0) chosen = fallback;
    if (chosen < 0 || static_cast<uint64_t>(chosen) + 6 > size) return 0;
    const auto start = static_cast<uint32_t>(chosen);
    const uint8_t* table = base + start;
    const uint32_t available = size - start;
    const uint16_t format = ReadBigEndian16(table);
    if (format == 0) return code < 256 && 6u + code < available ? table[6 + code] : 0;
    if (format != 4 || available < 14) return 0;
    const uint32_t segments = ReadBigEndian16(table + 6) / 2;
    // endCode, a pad word, startCode, idDelta, idRangeOffset.
    const uint32_t ends = 14;
    const uint32_t starts = ends + 2 * segments + 2;
    const uint32_t deltas = starts + 2 * segments;
    const uint32_t ranges = deltas + 2 * segments;
    // One check for the end of the last array covers the reads of the four parallel arrays in the
    // loop.
    if (ranges + 2 * segments > available) return 0;
    for (uint32_t i = 0; i < segments; ++i) {
        const uint16_t end = ReadBigEndian16(table + ends + 2 * i);
        // Segments are sorted by end code, so the first one ending at or after the code is the
        // sole candidate. If it starts after the code, the code lies in a gap.
        if (end < code) continue;
        const uint16_t first = ReadBigEndian16(table + starts + 2 * i);
        if (first > code) return 0;
        const uint16_t delta = ReadBigEndian16(table + deltas + 2 * i);
        const uint16_t range = ReadBigEndian16(table + ranges + 2 * i);
        // The sum wraps at 16 bits, which lets a delta act as negative: code 32 with delta 65507
        // gives glyph 3.
        if (range == 0) return static_cast<uint16_t>(code + delta);
        // The range offset counts from its own place in the array. With two segments `ranges` is
        // 28, so segment 0 with range 4 and a code 3 past its start reads at 28 + 0 + 4 + 6 = 38.
        const uint64_t at = static_cast<uint64_t>(ranges) + 2 * i + range + 2ull * (code - first);
        if (at + 2 > available) return 0;
        const uint16_t glyph = ReadBigEndian16(table + at);
        // A stored 0 means no glyph and must not have the delta added, or it would turn into some
        // other glyph.
        return glyph != 0 ? static_cast<uint16_t>(glyph + delta) : 0;
    }
    return 0;
}

}  // namespace Pcl5eSoftFont
