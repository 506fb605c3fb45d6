/*
 * Holds the codes of a text and converts them between character sets, with Unicode as the bridge
 * between two others. The converting constructor picks a branch by source and target set, and
 * outside the plain copy that branch also fixes the width of the result. Conversion and storing
 * rely on forEachCode to supply exactly length codes, with 0 where the block has none. saveFields
 * and restoreFields must keep the same field order and the same test of the width.
 */
#include "engine/fonts/GTextString.h"

#include "engine/fonts/unicode.h"
#include "engine/foundation/GCodeRemapTable.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace {

KV_REGISTER_CLASS(GTextString);

// Width 1 and 2 carry characters; a string of any other width has none.
std::unique_ptr<GElementBlock> copyOf(const GElementBlock* block, int32_t width)
{
    if (block == nullptr || (width != 1 && width != 2)) return nullptr;
    return std::unique_ptr<GElementBlock>(GElementBlock::inlined(block->width(), block->count(), block->bytes()));
}

// An owned block of the codes at width 2, or of their low bytes at width 1.
std::unique_ptr<GElementBlock> blockOf(int32_t width, const std::vector<uint16_t>& codes)
{
    const auto count = static_cast<uint32_t>(codes.size());
    if (width == 2)
        return std::unique_ptr<GElementBlock>(GElementBlock::inlined(GElementBlock::eWidth_Word, count, codes.data()));
    const std::vector<uint8_t> bytes(codes.begin(), codes.end());
    return std::unique_ptr<GElementBlock>(GElementBlock::inlined(GElementBlock::eWidth_Byte, count, bytes.data()));
}

// Whether a code is 0x80 or above, the codes read four at a time.
bool anyAboveAscii(const uint16_t* codes, size_t count)
{
    // ORing the codes together lets one test answer for the whole text: a code is 0x80 or above
    // exactly when one of its bits 7 to 15 is set. Codes 0x41 and 0xE9 leave bit 7 set, so the
    // answer is true. memcpy is used because the codes need not be aligned for a 64-bit read.
    uint64_t all = 0;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        uint64_t four = 0;
        std::memcpy(&four, codes + i, sizeof four);
        all |= four;
    }
    // The last one to three codes go into the lowest 16 bits, which the mask covers as well.
    for (; i < count; ++i)
        all |= codes[i];
    return (all & 0xFF80'FF80'FF80'FF80) != 0;
}

uint16_t toUnicode(uint16_t code, int32_t characterSet)
{
    GUnicodeConverter* converter = UnicodeConverter();
    return converter != nullptr ? converter->toUnicode(code, characterSet) : 0;
}

uint16_t fromUnicode(uint16_t code, int32_t characterSet)
{
    GUnicodeConverter* converter = UnicodeConverter();
    return converter != nullptr ? converter->fromUnicode(code, characterSet) : 0;
}

}  // namespace

GTextString::GTextString(GElementBlock* characters, uint16_t length, int32_t charWidth, int32_t encoding)
    : m_characters(characters), m_length(length), m_charWidth(charWidth), m_encoding(encoding)
{ }

GTextString::GTextString(const GTextString& source, int32_t target, GCodeRemapTable* remapTable)
    : m_length(source.m_length), m_encoding(target)
{
    const int32_t from = source.m_encoding;
    // An unchanged set is copied before the other tests, so text that is already remapped does not
    // pass the remap table a second time.
    if (target == from) {
        m_charWidth = source.m_charWidth;
        m_characters = copyOf(source.m_characters.get(), m_charWidth);
        return;
    }
    if (target == kCharSetRemapped && source.m_charWidth == 2) {
        // The common conversion of text for a soft font: straight into the
        // block.
        m_charWidth = 2;
        // Null when the source is empty or its block is missing, of another width or shorter than
        // length. The codes are then filled in below by forEachCode, with 0 for those not stored.
        const uint16_t* whole = source.allWideChars();
        m_characters.reset(GElementBlock::inlined(GElementBlock::eWidth_Word, m_length, whole));
        uint16_t* codes = m_characters->words();
        if (codes == nullptr) return;
        if (whole == nullptr) source.forEachCode([&](uint16_t i, uint16_t code) { codes[i] = code; });
        // ASCII passes every remap table unchanged, so it costs no call.
        if (remapTable != nullptr && anyAboveAscii(codes, m_length))
            for (uint16_t& code : std::span(codes, m_length))
                if (code >= 0x80) code = remapTable->remap(code);
        return;
    }
    std::vector<uint16_t> codes(m_length);
    source.forEachCode([&](uint16_t i, uint16_t code) { codes[i] = code; });
    if (target == kCharSetRemapped) {
        m_charWidth = 1;
    } else if (from == kCharSetGlyphIndex || from == kCharSetRemapped || target == kCharSetGlyphIndex) {
        // This test comes before the Unicode ones, so glyph indices asked for in Unicode end here
        // too: three of them become three zero bytes at width 1.
        m_charWidth = 1;
        codes.assign(m_length, 0);
    } else if (from == kCharSetUnicode && isSingleByteSet(target)) {
        m_charWidth = 1;
        for (uint16_t& code : codes)
            code = fromUnicode(code, target) & 0xFF;
    } else if (target == kCharSetUnicode) {
        m_charWidth = 2;
        for (uint16_t& code : codes)
            code = toUnicode(code, from);
    } else {
        // Between two sets that are not Unicode the code goes through Unicode:
        // handing the source code to fromUnicode as it is gives wrong characters.
        m_charWidth = 2;
        // A source already in Unicode skips the first step. The result is 16 bits wide for each
        // pair of sets that gets here, so readers must go by charWidth and not infer it from the
        // encoding.
        for (uint16_t& code : codes)
            code = fromUnicode(from == kCharSetUnicode ? code : toUnicode(code, from), target);
    }
    m_characters = blockOf(m_charWidth, codes);
}

// A text of a width other than 1 or 2 is copied without its block but keeps its length, so its
// characters read as 0.
GTextString::GTextString(const GTextString& other)
    : MPersistentClass(other),
      m_characters(copyOf(other.m_characters.get(), other.m_charWidth)),
      m_length(other.m_length),
      m_charWidth(other.m_charWidth),
      m_encoding(other.m_encoding)
{ }

GTextString& GTextString::operator=(const GTextString& other)
{
    if (this == &other) return *this;
    MPersistentClass::operator=(other);
    m_characters = copyOf(other.m_characters.get(), other.m_charWidth);
    m_length = other.m_length;
    m_charWidth = other.m_charWidth;
    m_encoding = other.m_encoding;
    return *this;
}

GTextString::~GTextString() = default;

bool GTextString::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || !MPersistentObject::isEquivalent(other)) return false;
    const auto* that = static_cast<const GTextString*>(other);
    if (m_length != that->m_length || m_charWidth != that->m_charWidth || m_encoding != that->m_encoding) return false;
    const GElementBlock* mine = m_characters.get();
    const GElementBlock* theirs = that->m_characters.get();
    if (mine == theirs) return true;
    if (mine == nullptr || theirs == nullptr || mine->count() != theirs->count() || mine->width() != theirs->width())
        return false;
    // The size is in bytes, so four 16-bit codes compare 8. The whole block is compared, including
    // codes past length.
    const size_t size = static_cast<size_t>(mine->count()) * mine->width();
    return size == 0 || std::memcmp(mine->bytes(), theirs->bytes(), size) == 0;
}

const uint16_t* GTextString::wideChars() const
{
    // The block's own width is tested here, not m_charWidth. as_const selects the reading
    // accessor, since the writable one answers null for borrowed codes.
    const bool wide = m_characters != nullptr && m_characters->width() == GElementBlock::eWidth_Word;
    return wide && m_characters->count() != 0 ? std::as_const(*m_characters).words() : nullptr;
}

void GTextString::ownCharacters()
{
    if (m_characters != nullptr) m_characters->makeOwned();
}

bool GTextString::borrowWordsInstead(const uint16_t* codes, uint16_t length, int32_t encoding)
{
    GElementBlock* block = m_characters.get();
    // borrowInstead stands last in the chain, so it is not called unless the width tests pass;
    // length and encoding follow once it has accepted the new codes.
    if (block == nullptr || m_charWidth != 2 || block->width() != GElementBlock::eWidth_Word ||
        !block->borrowInstead(length, codes))
        return false;
    m_length = codes == nullptr ? 0 : length;
    m_encoding = encoding;
    return true;
}

bool GTextString::isSingleByteSet(int32_t characterSet)
{
    // Both ends of each range belong to it, so 13 and 16 to 23 answer false. A true answer makes
    // the converting constructor cut codes coming from Unicode down to one byte.
    return (characterSet >= 3 && characterSet <= 12) || characterSet == 14 || characterSet == 15 ||
        (characterSet >= 24 && characterSet <= 52);
}

template <class Sink>
void GTextString::saveFields(Sink& sink) const
{
    sink << version() << m_length << m_charWidth << m_encoding;
    if (m_charWidth != 1 && m_charWidth != 2) return;
    forEachCode([&](uint16_t, uint16_t code) {
        if (m_charWidth == 1)
            sink << static_cast<char>(code);
        else
            sink << code;
    });
}

template <class Source>
void GTextString::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    uint16_t length = 0;
    int32_t width = 0, encoding = 0;
    source >> length >> width >> encoding;
    if (!source.good()) return;
    std::unique_ptr<GElementBlock> characters;
    if (width == 1 || width == 2) {
        // The length comes from the stream and sizes the vector, so it is checked first.
        if (!source.checkCount(length)) return;
        std::vector<uint16_t> codes(length);
        for (uint16_t& code : codes) {
            if (width == 1) {
                char c = 0;
                source >> c;
                // Going through uint8_t prevents sign extension where char is signed: byte 0xE9
                // would otherwise become 0xFFE9.
                code = static_cast<uint8_t>(c);
            } else {
                source >> code;
            }
        }
        if (!source.good()) return;
        characters = blockOf(width, codes);
    }
    // The members change after the last read, so a failed restore leaves the text as it was. For a
    // width other than 1 or 2 the null block replaces the old one.
    m_characters = std::move(characters);
    m_length = length;
    m_charWidth = width;
    m_encoding = encoding;
}

template class MPersistentClass<GTextString, MPersistentObject, ClassID::GTextString>;
