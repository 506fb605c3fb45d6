/*
 * Follows the fonts, characters, images and raster patterns through a PCL XL operator stream,
 * appends a listing of them to the caller's text, and throws a Failure with an offset at a fault.
 * The operators go to take() in stream order, and finish() comes after the last one. Between a
 * Begin operator and its End, one of m_header, m_charFont or m_image is set, and an operator that
 * does not belong to it is refused. A finished font header becomes an entry of m_downloads, and
 * m_live maps the name of a font still in force to its index there. Malformed data fails in either
 * mode, while m_check adds the rules on font use and image completeness.
 */
#include "tools/pxldump/PxlContent.h"

#include "tools/pxldump/PxlFontData.h"
#include "tools/pxldump/PxlRaster.h"
#include "tools/pxldump/PxlTables.h"

namespace pxldump {

namespace {

// Operator bytes that take() acts on. A byte not named here does nothing there, unless a font
// header, character or image is open, when it is a fault.
enum : uint8_t {
    kOpBeginSession = 0x41,
    kOpEndSession = 0x42,
    kOpBeginPage = 0x43,
    kOpBeginFontHeader = 0x4F,
    kOpReadFontHeader = 0x50,
    kOpEndFontHeader = 0x51,
    kOpBeginChar = 0x52,
    kOpReadChar = 0x53,
    kOpEndChar = 0x54,
    kOpRemoveFont = 0x55,
    kOpSetColorSpace = 0x6A,
    kOpSetFont = 0x6F,
    kOpText = 0xA8,
    kOpBeginImage = 0xB0,
    kOpReadImage = 0xB1,
    kOpEndImage = 0xB2,
    kOpBeginRastPattern = 0xB3,
    kOpReadRastPattern = 0xB4,
    kOpEndRastPattern = 0xB5,
};

// Attribute ids looked up inside one operator. They are numbered apart from the operators: 0xA8 is
// FontName here and Text above, so an id must not be passed where an operator code is expected.
enum : uint8_t {
    kAttrColorSpace = 0x03,
    kAttrPaletteData = 0x06,
    kAttrColorDepth = 0x62,
    kAttrBlockHeight = 0x63,
    kAttrColorMapping = 0x64,
    kAttrCompressMode = 0x65,
    kAttrDestinationSize = 0x67,
    kAttrPatternDefineID = 0x69,
    kAttrSourceHeight = 0x6B,
    kAttrSourceWidth = 0x6C,
    kAttrStartLine = 0x6D,
    kAttrCharCode = 0xA2,
    kAttrCharDataSize = 0xA3,
    kAttrFontHeaderLength = 0xA7,
    kAttrFontName = 0xA8,
    kAttrTextData = 0xAB,
};

// Character codes are below this, which lets readChar() and text() keep them as uint16_t.
constexpr uint32_t kCodeCount = 0x10000;

// Turns a missing attribute into a Failure at the operator's offset, so callers use the result
// without a null test.
const Value& contentRequired(const OperatorRecord& op, uint8_t id)
{
    const Value* value = op.find(id);
    if (value == nullptr) throw Failure {op.offset, operatorName(op.code) + " without " + attributeName(id)};
    return *value;
}

// A whole number of at most `limit`, from a scalar attribute.
uint32_t contentNumber(const OperatorRecord& op, uint8_t id, uint32_t limit)
{
    const Value& value = contentRequired(op, id);
    if (!value.isScalar() || value.isReal()) throw Failure {op.offset, attributeName(id) + " is not a whole number"};
    // Tested while still 64 bits wide and signed, so that -1 is reported as out of range instead
    // of wrapping to 4294967295. After the test the narrowing below loses nothing.
    const int64_t number = value.element(0);
    if (number < 0 || number > limit)
        throw Failure {op.offset, attributeName(id) + " " + std::to_string(number) + " is out of range"};
    return static_cast<uint32_t>(number);
}

// The name is the key of m_live, m_removedAt and m_usedBeforeHeader. Its bytes are taken as sent,
// without trimming or case folding, so two names that differ by a trailing space are two fonts.
std::string contentFontName(const OperatorRecord& op)
{
    const Value& value = contentRequired(op, kAttrFontName);
    if (value.tag != 0xC8) throw Failure {op.offset, "FontName is not a ubyte_array"};
    std::string name;
    for (uint32_t byte : value.numbers)
        name += static_cast<char>(byte);
    return name;
}

// Mapping 1 wins over the colour space: 8 bits give "8-bit indexed" even in colour space 2, while
// mapping 0 there gives "8-bit RGB", the bits being those of one component. A colour space without
// a name here is listed by its number.
std::string contentColors(uint32_t mapping, uint32_t colorSpace, unsigned bits)
{
    std::string space = "colour space " + std::to_string(colorSpace);
    if (mapping == 1)
        space = "indexed";
    else if (colorSpace == 0)
        space = "bilevel";
    else if (colorSpace == 1)
        space = "gray";
    else if (colorSpace == 2)
        space = "RGB";
    return std::to_string(bits) + "-bit " + space;
}

}  // namespace

// The three guards run before the switch, so an operator that interrupts an open download or image
// fails before it changes any state. They also keep two of these from being open at once, which
// the handlers and finish() rely on.
void PxlContent::take(const OperatorRecord& op, std::string& out)
{
    const uint8_t code = op.code;
    if (m_header && code != kOpReadFontHeader && code != kOpEndFontHeader)
        throw Failure {op.offset, operatorName(code) + " inside a font header"};
    if (m_charFont && code != kOpReadChar && code != kOpEndChar)
        throw Failure {op.offset, operatorName(code) + " inside a character download"};
    if (m_image) {
        // The pattern flag picks the accepted pair: ReadImage inside a raster pattern fails just
        // as an unrelated operator does, and so does a second Begin.
        const bool inside = m_image->pattern ? code == kOpReadRastPattern || code == kOpEndRastPattern
                                             : code == kOpReadImage || code == kOpEndImage;
        if (!inside)
            throw Failure {
                op.offset, operatorName(code) + (m_image->pattern ? " inside a raster pattern" : " inside an image")};
    }
    switch (code) {
    case kOpBeginSession:
        m_font.reset();
        break;
    case kOpEndSession:
        // Soft fonts do not outlive their session.
        for (const auto& entry : m_live)
            m_removedAt[entry.first] = op.offset;
        // Comes after the loop, which needs the entries to note where each font went away;
        // setFont() and text() quote that offset later.
        m_live.clear();
        m_font.reset();
        break;
    case kOpBeginPage:
        // A page starts with no font selected and in gray. Checked text therefore needs a SetFont
        // on its own page, even if the page before used the same font.
        m_font.reset();
        m_colorSpace = 1;
        break;
    case kOpBeginFontHeader:
        beginFontHeader(op);
        break;
    case kOpReadFontHeader:
        readFontHeader(op);
        break;
    case kOpEndFontHeader:
        endFontHeader(op, out);
        break;
    case kOpBeginChar:
        beginChar(op);
        break;
    case kOpReadChar:
        readChar(op, out);
        break;
    case kOpEndChar:
        if (!m_charFont) throw Failure {op.offset, "EndChar outside a character download"};
        m_charFont.reset();
        break;
    case kOpRemoveFont:
        removeFont(op);
        break;
    case kOpSetColorSpace:
        // Without a ColorSpace attribute the current space stays, and the entry size below follows
        // it.
        if (op.find(kAttrColorSpace) != nullptr) m_colorSpace = contentNumber(op, kAttrColorSpace, 0xFF);
        // The palette is replaced whole, so an operator without PaletteData leaves none. Entries
        // have three bytes in colour space 2 and one elsewhere: six bytes are two RGB entries or
        // six gray ones.
        m_palette.clear();
        m_paletteComponents = m_colorSpace == 2 ? 3 : 1;
        if (const Value* data = op.find(kAttrPaletteData); data != nullptr && data->isArray())
            for (size_t i = 0; i < data->numbers.size(); ++i)
                m_palette.push_back(static_cast<uint8_t>(data->numbers[i]));
        break;
    case kOpSetFont:
        setFont(op);
        break;
    case kOpText:
        text(op);
        break;
    case kOpBeginImage:
        beginImage(op, false, out);
        break;
    case kOpReadImage:
        readImage(op, false, out);
        break;
    case kOpEndImage:
        endImage(op, false, out);
        break;
    case kOpBeginRastPattern:
        beginImage(op, true, out);
        break;
    case kOpReadRastPattern:
        readImage(op, true, out);
        break;
    case kOpEndRastPattern:
        endImage(op, true, out);
        break;
    default:
        break;
    }
}

// Reports whatever is still open at the offset where it began, since the stream's end says little
// about the cause. The closing line on the checks needs no test of its own: a failed check has
// thrown before this point.
void PxlContent::finish(std::string& out)
{
    if (m_header) throw Failure {m_header->offset, "BeginFontHeader without EndFontHeader"};
    if (m_charFont) throw Failure {m_charOffset, "BeginChar without EndChar"};
    if (m_image)
        throw Failure {m_image->offset,
            m_image->pattern ? "BeginRastPattern without EndRastPattern" : "BeginImage without EndImage"};
    if (m_summary) summarize(out);
    if (m_check) out += "Checks passed: fonts downloaded once before use, characters present, images complete\n";
}

// Counts downloads, not distinct fonts: m_downloads keeps removed entries, so a font sent, removed
// and sent again appears twice. Characters are likewise counted as sent, repeated codes included.
void PxlContent::summarize(std::string& out) const
{
    size_t characters = 0;
    for (const Download& download : m_downloads)
        characters += download.characters;
    out += "Summary: fonts " + std::to_string(m_downloads.size()) + ", characters " + std::to_string(characters) +
        ", images " + std::to_string(m_images) + ", patterns " + std::to_string(m_patterns) + "\n";
    for (const Download& download : m_downloads)
        out += "  font " + quotedName(download.name) + " " + technologyName(download.technology) + ": characters " +
            std::to_string(download.characters) + "\n";
}

void PxlContent::beginFontHeader(const OperatorRecord& op)
{
    OpenHeader header;
    header.name = contentFontName(op);
    header.offset = op.offset;
    if (m_check) {
        if (const Download* download = live(header.name))
            throw Failure {op.offset, "font " + quotedName(download->name) + " is downloaded again without RemoveFont"};
        // An earlier SetFont of this name was let through because it could have meant a resident
        // font. The header now shows otherwise, so the fault is placed at that SetFont: selected
        // at offset 100 and sent at 200, it is reported at 100.
        const auto used = m_usedBeforeHeader.find(header.name);
        if (used != m_usedBeforeHeader.end())
            throw Failure {used->second,
                "SetFont names font " + quotedName(header.name) + " before its header is sent at offset " +
                    std::to_string(op.offset)};
    }
    m_header = std::move(header);
}

// A header may come in several pieces, which are joined in order and parsed at EndFontHeader. Each
// piece must match its own announced length, and its position is stored with it.
void PxlContent::readFontHeader(const OperatorRecord& op)
{
    if (!m_header) throw Failure {op.offset, "ReadFontHeader outside a font header"};
    const uint32_t length = contentNumber(op, kAttrFontHeaderLength, 0xFFFFFFFF);
    if (op.dataLength() != length)
        throw Failure {op.dataOffset(),
            "ReadFontHeader announces " + std::to_string(length) + " bytes, " + std::to_string(op.dataLength()) +
                " sent"};
    for (const DataBlock& block : op.data)
        m_header->bytes.append(block.data, block.length, block.dataOffset);
}

void PxlContent::endFontHeader(const OperatorRecord& op, std::string& out)
{
    if (!m_header) throw Failure {op.offset, "EndFontHeader outside a font header"};
    // The qualification is needed: the member function of the same name would otherwise hide the
    // free function that parses the joined bytes.
    const FontHeader font = pxldump::readFontHeader(m_header->bytes, op.offset);
    Download download;
    download.name = m_header->name;
    download.technology = font.technology;
    out += "  font " + quotedName(download.name) + ": " + technologyName(font.technology) + ", symbol set " +
        std::to_string(font.symbolSet) + ", glyph slots " + std::to_string(font.glyphSlots) + ", segments";
    for (const FontSegment& segment : font.segments)
        out += " " + segment.tag + "(" + std::to_string(segment.size) + ")";
    out += "\n";
    for (const FontSegment& segment : font.segments)
        for (const FontTable& table : segment.tables)
            out += "    table \"" + table.tag + "\" offset " + std::to_string(table.offset) + " length " +
                std::to_string(table.length) + "\n";
    // The size before push_back is the index the new entry will get. An index stays valid when the
    // vector grows, which a pointer would not. The name is used here and in the next statement
    // before the entry is moved away.
    m_live[download.name] = m_downloads.size();
    // The font is in force again, so an old removal offset must not be quoted for it.
    m_removedAt.erase(download.name);
    m_downloads.push_back(std::move(download));
    m_header.reset();
}

// Without m_check a font that was never sent is accepted, and readChar() then lists its characters
// without counting them.
void PxlContent::beginChar(const OperatorRecord& op)
{
    std::string name = contentFontName(op);
    if (m_check && live(name) == nullptr)
        throw Failure {op.offset, "BeginChar names font " + quotedName(name) + " whose header was not sent"};
    m_charFont = std::move(name);
    // Kept for finish(), which reports a missing EndChar at this place.
    m_charOffset = op.offset;
}

void PxlContent::readChar(const OperatorRecord& op, std::string& out)
{
    if (!m_charFont) throw Failure {op.offset, "ReadChar outside a character download"};
    const uint32_t code = contentNumber(op, kAttrCharCode, kCodeCount - 1);
    const uint32_t size = contentNumber(op, kAttrCharDataSize, 0xFFFFFFFF);
    if (op.dataLength() != size)
        throw Failure {op.dataOffset(),
            "ReadChar announces CharDataSize " + std::to_string(size) + ", " + std::to_string(op.dataLength()) +
                " bytes sent"};
    const CharHeader header = readCharHeader(op.gatherData(), op.offset);
    // Null is possible only without m_check: beginChar() has tested the name otherwise, and the
    // guards in take() let no operator remove the font in between.
    Download* download = live(*m_charFont);
    if (download != nullptr) {
        // Class 0 must go with a bitmap font and every other class with a font of another
        // technology. A mismatch fails with or without m_check.
        const bool bitmap = download->technology == kTechnologyBitmap;
        if (bitmap != (header.charClass == 0))
            throw Failure {op.dataOffset(),
                "class " + std::to_string(header.charClass) + " character in a " +
                    technologyName(download->technology) + " font"};
        // The set is what text() looks codes up in. A code sent twice is one entry here but raises
        // the character count twice.
        download->codes.insert(static_cast<uint16_t>(code));
        ++download->characters;
    }
    out += "  char " + std::to_string(code) + " in " + quotedName(*m_charFont) + ": " + std::to_string(size) +
        " bytes, class " + std::to_string(header.charClass);
    if (header.charClass == 0)
        out += ", left " + std::to_string(header.left) + ", top " + std::to_string(header.top) + ", " +
            std::to_string(header.width) + "x" + std::to_string(header.height) + ", bitmap " +
            std::to_string(header.glyphBytes) + " bytes\n";
    else
        out += ", glyph " + std::to_string(header.glyphIndex) + ", outline " + std::to_string(header.glyphBytes) +
            " bytes\n";
}

void PxlContent::removeFont(const OperatorRecord& op)
{
    const std::string name = contentFontName(op);
    if (live(name) == nullptr) {
        if (m_check) throw Failure {op.offset, "RemoveFont names font " + quotedName(name) + " that is not downloaded"};
        return;
    }
    // The entry in m_downloads stays for the summary. The selection stays too, so later text in
    // this font is reported with the removal offset.
    m_live.erase(name);
    m_removedAt[name] = op.offset;
}

void PxlContent::setFont(const OperatorRecord& op)
{
    std::string name = contentFontName(op);
    if (m_check && live(name) == nullptr) {
        // A removed font fails at once, but a name never seen may still be a resident font, so it
        // is only noted for beginFontHeader() and text() to settle.
        const auto removed = m_removedAt.find(name);
        if (removed != m_removedAt.end())
            throw Failure {op.offset,
                "SetFont names font " + quotedName(name) + ", no longer downloaded since offset " +
                    std::to_string(removed->second)};
        // emplace keeps the first offset when the same name is selected again, so a later fault
        // points at the earliest use.
        m_usedBeforeHeader.emplace(name, op.offset);
    }
    m_font = std::move(name);
}

void PxlContent::text(const OperatorRecord& op)
{
    // Nothing below adds to the listing, so without m_check even the attributes go unread.
    if (!m_check) return;
    if (!m_font) throw Failure {op.offset, "Text without a font selected"};
    const Value& data = contentRequired(op, kAttrTextData);
    if (data.tag != 0xC8 && data.tag != 0xC9)
        throw Failure {op.offset, "TextData is not a ubyte_array or uint16_array"};
    // The order of the lookups matters: a current download comes first, then a removal, then the
    // resident fonts. A font that was downloaded and removed is thus a fault even if a resident
    // font has its name.
    const Download* download = live(*m_font);
    if (download == nullptr) {
        const auto removed = m_removedAt.find(*m_font);
        if (removed != m_removedAt.end())
            throw Failure {op.offset,
                "Text in font " + quotedName(*m_font) + ", no longer downloaded since offset " +
                    std::to_string(removed->second)};
        if (m_residentFonts.count(*m_font) != 0) return;  // its codes are the printer's
        throw Failure {op.offset,
            "Text in font " + quotedName(*m_font) + ", which was never downloaded and is not printer-resident"};
    }
    for (uint32_t code : data.numbers)
        if (download->codes.count(static_cast<uint16_t>(code)) == 0)
            throw Failure {
                op.offset, "Text code " + std::to_string(code) + " is not downloaded in font " + quotedName(*m_font)};
}

void PxlContent::beginImage(const OperatorRecord& op, bool pattern, std::string& out)
{
    const uint32_t mapping = contentNumber(op, kAttrColorMapping, 0xFF);
    const uint32_t depth = contentNumber(op, kAttrColorDepth, 0xFF);
    const uint32_t width = contentNumber(op, kAttrSourceWidth, 0xFFFF);
    const uint32_t height = contentNumber(op, kAttrSourceHeight, 0xFFFF);
    const Value& destination = contentRequired(op, kAttrDestinationSize);
    if (!destination.isPair() || destination.isReal())
        throw Failure {op.offset, "DestinationSize is not a pair of whole numbers"};
    if (mapping > 1) throw Failure {op.offset, "ColorMapping " + std::to_string(mapping) + " is not 0 or 1"};
    const unsigned bits = bitsOfColorDepth(depth);
    if (bits == 0) throw Failure {op.offset, "ColorDepth " + std::to_string(depth) + " is not 0, 1 or 2"};
    // Only direct RGB pixels carry three samples; an indexed pixel is a single index whatever the
    // colour space. A row of 10 pixels at 8 bits thus holds 30 bytes of samples in RGB and 10 when
    // indexed, before padding.
    const unsigned components = mapping == 0 && m_colorSpace == 2 ? 3 : 1;
    Image image;
    image.pattern = pattern;
    image.offset = op.offset;
    image.height = height;
    image.rowBytes = paddedRowBytes(width, bits * components);
    image.width = width;
    image.bits = bits;
    image.components = components;
    image.indexed = mapping == 1;
    image.palette = m_palette;
    image.paletteComponents = m_paletteComponents;
    out += "  ";
    if (pattern) {
        const Value& id = contentRequired(op, kAttrPatternDefineID);
        if (!id.isScalar() || id.isReal()) throw Failure {op.offset, "PatternDefineID is not a whole number"};
        out += "pattern " + std::to_string(id.element(0)) + ": ";
    } else {
        out += "image ";
    }
    out += std::to_string(width) + "x" + std::to_string(height) + ", " + contentColors(mapping, m_colorSpace, bits) +
        ", " + std::to_string(image.rowBytes) + " bytes a row, destination " + std::to_string(destination.element(0)) +
        "x" + std::to_string(destination.element(1)) + "\n";
    // Set last, so a fault in the attributes leaves no image open.
    m_image = image;
}

void PxlContent::readImage(const OperatorRecord& op, bool pattern, std::string& out)
{
    if (!m_image)
        throw Failure {
            op.offset, operatorName(op.code) + (pattern ? " outside a raster pattern" : " outside an image")};
    Image& image = *m_image;
    const uint32_t start = contentNumber(op, kAttrStartLine, 0xFFFF);
    const uint32_t rows = contentNumber(op, kAttrBlockHeight, 0xFFFF);
    const uint32_t mode = contentNumber(op, kAttrCompressMode, 0xFF);
    // Blocks must follow each other without gap or overlap: after rows 0 to 15 the next StartLine
    // has to be 16.
    if (start != image.rows)
        throw Failure {
            op.offset, "StartLine " + std::to_string(start) + " where row " + std::to_string(image.rows) + " is next"};
    if (rows == 0) throw Failure {op.offset, "block of 0 rows"};
    // Keeps image.rows at or below image.height, so the subtraction cannot wrap. With 96 of 100
    // rows received, a block of 4 passes and one of 5 fails.
    if (rows > image.height - image.rows)
        throw Failure {op.offset,
            "block of " + std::to_string(rows) + " rows from row " + std::to_string(start) +
                " runs past SourceHeight " + std::to_string(image.height)};
    const size_t length = op.dataLength();
    if (mode == kCompressNone) {
        // Uncompressed data must fit exactly, padding included: 16 rows of 12 bytes need 192, and
        // both 191 and 193 fail.
        const uint64_t needed = image.rowBytes * rows;
        if (length != needed)
            throw Failure {op.dataOffset(),
                "image block of " + std::to_string(length) + " bytes where " + std::to_string(rows) + " rows of " +
                    std::to_string(image.rowBytes) + " bytes need " + std::to_string(needed)};
    } else if (mode == kCompressRunLength) {
        // The position just past the last data byte, or the operator itself when it came without
        // data, as back() needs a block.
        const size_t end = op.data.empty() ? op.offset : op.data.back().dataOffset + op.data.back().length;
        checkRunLengthRows(op.gatherData(), rows, image.rowBytes, end);
    } else {
        throw Failure {op.offset, "unknown CompressMode " + std::to_string(mode)};
    }
    // Pixels are kept only when a receiver is set, so a plain listing does not hold whole images
    // in memory. Run-length data has been through checkRunLengthRows() by now.
    if (m_onImage) {
        const Gathered data = op.gatherData();
        if (mode == kCompressNone)
            image.pixels.insert(image.pixels.end(), data.data(), data.data() + data.size());
        else
            appendRunLengthRows(data, rows, image.rowBytes, image.pixels);
    }
    // Advanced only once the block is accepted. The listing below takes its range from the old
    // start, both ends included, and the refusal of 0 rows keeps its "- 1" from running below the
    // start. The bytes count data as sent, before expansion.
    image.rows += rows;
    image.bytes += length;
    out += "  rows " + std::to_string(start) + " to " + std::to_string(start + rows - 1) + ", " +
        (mode == kCompressNone ? "uncompressed, " : "run-length, ") + std::to_string(length) + " bytes\n";
}

void PxlContent::endImage(const OperatorRecord& op, bool pattern, std::string& out)
{
    if (!m_image)
        throw Failure {
            op.offset, operatorName(op.code) + (pattern ? " outside a raster pattern" : " outside an image")};
    // Without m_check a short image is still listed and counted, but the test further down keeps
    // it from the receiver.
    if (m_check && m_image->rows != m_image->height)
        throw Failure {op.offset,
            operatorName(op.code) + " after " + std::to_string(m_image->rows) + " of " +
                std::to_string(m_image->height) + " rows"};
    out += std::string("  ") + (pattern ? "pattern" : "image") + " of " + std::to_string(m_image->rows) + " rows, " +
        std::to_string(m_image->bytes) + " bytes sent\n";
    ++(pattern ? m_patterns : m_images);
    if (m_onImage && m_image->rows == m_image->height) {
        // Gives decoded() a buffer of exactly the size it indexes, whatever the blocks appended.
        m_image->pixels.resize(m_image->rowBytes * m_image->height);
        m_onImage(decoded(*m_image));
    }
    m_image.reset();
}

// Expects image.pixels to hold rowBytes times height bytes, as endImage() ensures, and returns
// three bytes a pixel, row after row without padding.
DecodedImage PxlContent::decoded(const Image& image) const
{
    DecodedImage result;
    result.pattern = image.pattern;
    result.width = image.width;
    result.height = image.height;
    result.rgb.reserve(size_t(image.width) * image.height * 3);
    const unsigned perPixel = image.bits * image.components;
    // The largest sample value, used as mask and as divisor: 4 bits give 15, so a sample of 15
    // becomes 255 and one of 7 becomes 119.
    const uint32_t levels = (1u << image.bits) - 1;
    for (uint32_t y = 0; y < image.height; ++y) {
        // Steps by the padded row length, so the padding at a row's end is never read as pixels.
        const uint8_t* row = image.pixels.data() + image.rowBytes * y;
        for (uint32_t x = 0; x < image.width; ++x) {
            uint8_t rgb[3] = {0, 0, 0};
            for (unsigned c = 0; c < image.components; ++c) {
                // Samples are packed from the high bit down. For RGB at 4 bits, pixel 1 starts at
                // bit 12; its green is at bit 16, the high half of byte 2, and its blue at bit 20,
                // the low half. A sample width that divides 8 never straddles two bytes.
                const uint64_t bit = uint64_t(x) * perPixel + c * image.bits;
                const uint32_t value = (row[bit / 8] >> (8 - image.bits - bit % 8)) & levels;
                rgb[c] = static_cast<uint8_t>(value * 255 / levels);
            }
            if (image.indexed) {
                const uint32_t index =
                    (row[uint64_t(x) * image.bits / 8] >> (8 - image.bits - uint64_t(x) * image.bits % 8)) & levels;
                const size_t at = size_t(index) * image.paletteComponents;
                // The whole entry must lie inside the palette. With six bytes of RGB entries,
                // index 1 starts at 3 and fits, while index 2 starts at 6 and does not.
                if (at + image.paletteComponents <= image.palette.size()) {
                    for (unsigned c = 0; c < 3; ++c)
                        rgb[c] = image.palette[at + (image.paletteComponents == 3 ? c : 0)];
                } else {
                    // No palette entry: a grey ramp over the index.
                    rgb[0] = static_cast<uint8_t>(index * 255 / levels);
                }
            }
            // A single direct sample is a gray level and goes to all three channels.
            if (image.components == 1 && !image.indexed) rgb[1] = rgb[2] = rgb[0];
            if (image.indexed && image.paletteComponents == 1) rgb[1] = rgb[2] = rgb[0];
            result.rgb.insert(result.rgb.end(), rgb, rgb + 3);
        }
    }
    return result;
}

// Null for a font never downloaded or already removed. The pointer goes into m_downloads, so it
// must not be kept past the next EndFontHeader, which may move the entries.
PxlContent::Download* PxlContent::live(const std::string& name)
{
    const auto found = m_live.find(name);
    return found == m_live.end() ? nullptr : &m_downloads[found->second];
}

}  // namespace pxldump
