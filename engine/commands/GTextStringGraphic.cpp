#include "engine/commands/GTextStringGraphic.h"

#include "engine/commands/GPointList.h"
#include "engine/fonts/GElementBlock.h"
#include "engine/fonts/GFont.h"
#include "engine/fonts/GSpacingStepper.h"
#include "engine/fonts/GTextEscapements.h"
#include "engine/fonts/GTextString.h"
#include "engine/foundation/GAngle.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MPersistentObjectStreaming.h"
#include "platform/bytes/WordRuns.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWSizeCounter.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

KV_REGISTER_CLASS(GTextStringGraphic);

struct TextByteRange {
    uint8_t first;
    uint8_t last;
    bool holds(uint8_t byte) const { return byte >= first && byte <= last; }
};

struct TextCodeRange {
    uint16_t first;
    uint16_t last;
    bool holds(uint16_t code) const { return code >= first && code <= last; }
};

// The two-byte codes whose first byte lies in `lead` and second in `trail`.
struct TextCodeBox {
    TextByteRange lead;
    TextByteRange trail;
    bool holds(uint16_t code) const
    {
        return lead.holds(static_cast<uint8_t>(code >> 8)) && trail.holds(static_cast<uint8_t>(code & 0xFF));
    }
};

// The lead bytes and the user-defined characters of the wide and double-byte
// encodings; every range includes both ends. A user-defined character lies in
// one of the code ranges or one of the boxes.
struct TextEncodingRanges {
    int32_t encoding;
    std::span<const TextByteRange> leadBytes;
    std::span<const TextCodeRange> userCodes;
    std::span<const TextCodeBox> userBoxes;
};

constexpr TextByteRange kLeadBytes17[] = {{0x81, 0x9F}, {0xE0, 0xFC}};
constexpr TextByteRange kLeadBytesA1[] = {{0xA1, 0xFE}};
constexpr TextByteRange kLeadBytes81[] = {{0x81, 0xFE}};
constexpr TextByteRange kLeadBytes22[] = {{0x84, 0xF9}};

constexpr TextCodeRange kUserCodes16[] = {{0xE000, 0xEDE7}};
constexpr TextCodeRange kUserCodes17[] = {{0xF040, 0xF9FC}};
constexpr TextCodeRange kUserCodes18[] = {{0x9A41, 0xA0FE}, {0xAA41, 0xAFFE}, {0xF8A1, 0xFEFE}};
constexpr TextCodeBox kUserBoxes19[] = {
    {{0xA1, 0xA7}, {0x40, 0x7E}},
    {{0xA1, 0xA7}, {0x80, 0xA0}},
    {{0xAA, 0xAF}, {0xA1, 0xFE}},
    {{0xF8, 0xFE}, {0xA1, 0xFE}},
};
constexpr TextCodeRange kUserCodes21[] = {{0xC9A1, 0xC9FE}, {0xFEA1, 0xFEFE}};
constexpr TextCodeRange kUserCodes23[] = {{0x8140, 0x8DFE}, {0x8E40, 0xA0FE}, {0xC6A1, 0xC8FE}, {0xFA40, 0xFEFE}};

constexpr TextEncodingRanges kTextEncodings[] = {
    {16, {}, kUserCodes16, {}},
    {17, kLeadBytes17, kUserCodes17, {}},
    {18, kLeadBytesA1, kUserCodes18, {}},
    {19, kLeadBytes81, {}, kUserBoxes19},
    {20, kLeadBytesA1, {}, {}},
    {21, kLeadBytes81, kUserCodes21, {}},
    {22, kLeadBytes22, {}, {}},
    {23, kLeadBytes81, kUserCodes23, {}},
};

const TextEncodingRanges* textEncodingRanges(int32_t encoding)
{
    for (const TextEncodingRanges& ranges : kTextEncodings)
        if (ranges.encoding == encoding) return &ranges;
    return nullptr;
}

bool isUserDefinedCode(const TextEncodingRanges& ranges, uint16_t code)
{
    return std::ranges::any_of(ranges.userCodes, [code](const TextCodeRange& r) { return r.holds(code); }) ||
        std::ranges::any_of(ranges.userBoxes, [code](const TextCodeBox& b) { return b.holds(code); });
}

// Both missing or one object, else their own equivalence.
bool equivalentTextMembers(const MPersistentObject* mine, const MPersistentObject* theirs)
{
    if (mine == theirs) return true;
    if (mine == nullptr || theirs == nullptr) return false;
    return mine->isEquivalent(theirs);
}

template <class T>
std::unique_ptr<T> copiedTextMember(const std::unique_ptr<T>& member)
{
    return member != nullptr ? std::unique_ptr<T>(static_cast<T*>(member->copy())) : nullptr;
}

// The escapement array along x (`kAxis` 0) or y (1) over `count` positions:
// the difference from each position to the next, wrapping at 16 bits, and 0
// last. A point is its x and then its y, 16 bits each.
template <int kAxis>
GElementBlock* positionDifferences(const GPoint* positions, uint16_t count)
{
    static_assert(sizeof(GPoint) == 2 * sizeof(int16_t) && std::is_trivially_copyable_v<GPoint>);
    // The values share the block's allocation.
    GElementBlock* block = GElementBlock::inlined(GElementBlock::eWidth_Word, count);
    kv::platform::storePairHalfSteps<kAxis>(block->values(), positions, count);
    return block;
}

}  // namespace

GTextStringGraphic::GTextStringGraphic() = default;

GTextStringGraphic::GTextStringGraphic(const GTextStringGraphic& other)
    : MPersistentClass(other),
      m_font(copiedTextMember(other.m_font)),
      m_text(copiedTextMember(other.m_text)),
      m_escapements(copiedTextMember(other.m_escapements)),
      m_totalAdvance(other.m_totalAdvance),
      m_x(other.m_x),
      m_y(other.m_y)
{ }

GTextStringGraphic::GTextStringGraphic(GFont* font, uint16_t* codes, int32_t codesOwned, int32_t encoding,
    const GPointList& positions, uint16_t count, MPersistentObject* state)
    : GTextStringGraphic(font, codes, codesOwned, encoding, positions.first(),
          static_cast<uint16_t>(std::min<uint32_t>(count, positions.count())), state)
{ }

GTextStringGraphic::GTextStringGraphic(GFont* font, uint16_t* codes, int32_t codesOwned, int32_t encoding,
    const GPoint* positions, uint16_t count, MPersistentObject* state)
    : MPersistentClass(state, 0), m_font(font)
{
    if (positions == nullptr || codes == nullptr) count = 0;
    GElementBlock* characters = nullptr;
    if (count != 0)
        characters = codesOwned == 1 ? GElementBlock::adopting(count, codes)
                                     : GElementBlock::borrowing(GElementBlock::eWidth_Word, count, codes);
    else if (codesOwned == 1)
        delete[] codes;
    m_text = std::make_unique<GTextString>(characters, count, 2, encoding);
    placeAt(positions, count);
}

void GTextStringGraphic::placeAt(const GPoint* positions, uint16_t count)
{
    if (count != 0) {
        m_x = positions[0].x();
        m_y = positions[0].y();
    }
    // An axis changes between some neighbours exactly when some position
    // differs along it from the first.
    const unsigned axes = kv::platform::pairHalvesChanging(positions, count);
    m_escapements =
        std::make_unique<GTextEscapements>((axes & 1) != 0 ? positionDifferences<0>(positions, count) : nullptr,
            (axes & 2) != 0 ? positionDifferences<1>(positions, count) : nullptr, count);
}

void GTextStringGraphic::assignRun(
    GFont* font, uint16_t* codes, int32_t encoding, const GPoint* positions, uint16_t count)
{
    if (positions == nullptr || codes == nullptr) count = 0;
    // A text that borrows its codes borrows the new ones; the serial numbers
    // are taken in the order the constructor takes them.
    if (count != 0 && m_text != nullptr && m_text->borrowWordsInstead(codes, count, encoding)) {
        assignSerialNumber();
        m_text->assignSerialNumber();
        m_text->setKey(0);
        m_font.reset(font);
        m_totalAdvance = 0;
        placeAt(positions, count);
        return;
    }
    GTextStringGraphic made(font, codes, 0, encoding, positions, count, nullptr);
    m_font = std::move(made.m_font);
    m_text = std::move(made.m_text);
    m_escapements = std::move(made.m_escapements);
    m_totalAdvance = made.m_totalAdvance;
    m_x = made.m_x;
    m_y = made.m_y;
    setSerialNumber(made.serialNumber());
}

void GTextStringGraphic::clearRun()
{
    m_font.reset();
    if (m_text != nullptr && !m_text->borrowWordsInstead(nullptr, 0, 0)) m_text.reset();
    m_escapements.reset();
    m_totalAdvance = 0;
    m_x = 0;
    m_y = 0;
}

GTextStringGraphic::GTextStringGraphic(GFont* font, int32_t encoding, const void* text, const int16_t* widths,
    uint16_t length, uint32_t origin, GSpacingStepper* spacing, MPersistentObject* state)
    : MPersistentClass(state, 0),
      m_font(font),
      m_x(static_cast<int16_t>(origin & 0xFFFF)),
      m_y(static_cast<int16_t>(origin >> 16))
{
    if (text == nullptr) length = 0;
    std::unique_ptr<GElementBlock> characters;
    std::unique_ptr<GElementBlock> advances;
    uint16_t count = length;
    int32_t charWidth = 1;
    switch (encodingClass(encoding)) {
    case eEncodingClass_Wide: {
        const auto* units = static_cast<const uint16_t*>(text);
        if (std::all_of(units, units + length, [](uint16_t unit) { return unit <= 0xFF; })) {
            const std::vector<uint8_t> bytes(units, units + length);
            characters = std::make_unique<GElementBlock>(GElementBlock::eWidth_Byte, length, bytes.data());
        } else {
            characters.reset(GElementBlock::borrowing(GElementBlock::eWidth_Word, length, units));
            charWidth = 2;
        }
        break;
    }
    case eEncodingClass_DoubleByte: {
        const auto* bytes = static_cast<const uint8_t*>(text);
        std::vector<uint16_t> codes;
        std::vector<int16_t> joinedWidths;
        bool pairs = false;
        for (uint16_t i = 0; i < length; ++i) {
            const bool pair = i + 1 < length && isLeadByte(encoding, bytes[i]) != 0;
            codes.push_back(pair ? static_cast<uint16_t>((bytes[i] << 8) | bytes[i + 1]) : bytes[i]);
            if (widths != nullptr)
                joinedWidths.push_back(pair ? static_cast<int16_t>(widths[i] + widths[i + 1]) : widths[i]);
            pairs = pairs || pair;
            if (pair) ++i;
        }
        if (!pairs) {
            characters.reset(GElementBlock::borrowing(GElementBlock::eWidth_Byte, length, bytes));
            break;
        }
        count = static_cast<uint16_t>(codes.size());
        charWidth = 2;
        characters = std::make_unique<GElementBlock>(GElementBlock::eWidth_Word, count, codes.data());
        if (widths != nullptr)
            advances = std::make_unique<GElementBlock>(GElementBlock::eWidth_Word, count, joinedWidths.data());
        break;
    }
    default:
        characters.reset(GElementBlock::borrowing(GElementBlock::eWidth_Byte, length, text));
        break;
    }
    m_text = std::make_unique<GTextString>(characters.release(), count, charWidth, encoding);

    if (advances == nullptr && widths != nullptr) {
        advances.reset(GElementBlock::borrowing(GElementBlock::eWidth_Word, count, widths));
    } else if (advances == nullptr) {
        std::vector<int16_t> values(count);
        if (m_font != nullptr) (void)m_font->metricValues(*m_text, values);
        advances = std::make_unique<GElementBlock>(GElementBlock::eWidth_Word, count, values.data());
    }
    if (spacing != nullptr && spacing->isActive()) {
        advances->makeOwned();
        int16_t* values = advances->values();
        m_text->forEachCode([&](uint16_t i, uint16_t code) {
            if (i >= count) return;
            const bool isBreak = m_font != nullptr && code == m_font->breakCharacter();
            values[i] = static_cast<int16_t>(values[i] + (isBreak ? spacing->breakStep() : spacing->characterStep()));
        });
    }
    // Read through a const block: borrowed widths are not writable.
    const int16_t* values = std::as_const(*advances).values();
    uint16_t total = 0;
    for (uint16_t i = 0; i < count; ++i)
        total = static_cast<uint16_t>(total + static_cast<uint16_t>(values[i]));
    m_totalAdvance = total;
    GAngle angle;
    if (m_font != nullptr) (void)m_font->escapement(angle);
    m_escapements = std::make_unique<GTextEscapements>(angle, advances.release());
}

GTextStringGraphic::~GTextStringGraphic() = default;

bool GTextStringGraphic::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || !GGraphic::isEquivalent(other)) return false;
    const auto* that = static_cast<const GTextStringGraphic*>(other);
    return m_totalAdvance == that->m_totalAdvance && m_x == that->m_x && m_y == that->m_y &&
        equivalentTextMembers(m_font.get(), that->m_font.get()) &&
        equivalentTextMembers(m_text.get(), that->m_text.get()) &&
        equivalentTextMembers(m_escapements.get(), that->m_escapements.get());
}

void GTextStringGraphic::ownData()
{
    GGraphic::ownData();
    prepareGlyphs();
    if (m_text != nullptr) m_text->ownCharacters();
    // Advances given by the caller are borrowed as much as its codes.
    if (m_escapements != nullptr) m_escapements->ownArrays();
}

uint16_t GTextStringGraphic::accept(GVisitor* visitor) { return visitor->visitTextStringGraphic(this); }

GFont* GTextStringGraphic::replaceFont(GFont* font)
{
    m_font.reset(font);
    return font;
}

int32_t GTextStringGraphic::hasUserDefinedCharacters() const
{
    if (m_text == nullptr || m_text->charWidth() != 2) return 0;
    const TextEncodingRanges* ranges = textEncodingRanges(m_text->encoding());
    if (ranges == nullptr) return 0;
    bool found = false;
    m_text->forEachCode([&](uint16_t, uint16_t code) { found = found || isUserDefinedCode(*ranges, code); });
    return found ? 1 : 0;
}

int32_t GTextStringGraphic::containsAnyOf(const uint16_t* codes) const
{
    if (codes == nullptr || codes[0] == 0 || m_text == nullptr) return 0;
    const std::span<const uint16_t> list(codes + 1, codes[0]);
    for (uint16_t i = 0; i < m_text->length(); ++i) {
        const uint16_t character = m_text->charAt(i);
        // The list is ascending: nothing after a larger code can match.
        for (const uint16_t code : list) {
            if (code == character) return 1;
            if (code > character) break;
        }
    }
    return 0;
}

int32_t GTextStringGraphic::encodingClass(int32_t encoding)
{
    if (encoding == 1 || encoding == 16) return eEncodingClass_Wide;
    if (encoding >= 17 && encoding <= 23) return eEncodingClass_DoubleByte;
    return eEncodingClass_Byte;
}

int32_t GTextStringGraphic::isLeadByte(int32_t encoding, uint8_t byte)
{
    if (encodingClass(encoding) != eEncodingClass_DoubleByte) return 0;
    const TextEncodingRanges* ranges = textEncodingRanges(encoding);
    return ranges != nullptr &&
            std::ranges::any_of(ranges->leadBytes, [byte](const TextByteRange& r) { return r.holds(byte); })
        ? 1
        : 0;
}

// Bitmap fonts prepare glyph bitmaps, the others their outlines.
void GTextStringGraphic::prepareGlyphs() const
{
    if (m_font == nullptr || m_text == nullptr) return;
    (void)m_font->prepareTextGlyphs(*m_text, m_font->fontKind() == 1 ? 1 : 2);
}

template <class Sink>
void GTextStringGraphic::saveFields(Sink& sink) const
{
    if constexpr (!std::is_same_v<Sink, RWSizeCounter>) prepareGlyphs();
    sink << version() << static_cast<const RWCollectable*>(m_font.get())
         << static_cast<const RWCollectable*>(m_text.get()) << static_cast<const RWCollectable*>(m_escapements.get())
         << m_totalAdvance << m_x << m_y;
}

// Another version restores the graphic part only.
template <class Source>
void GTextStringGraphic::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    std::unique_ptr<GFont> font(restoreOwnedObjectOf<GFont>(source));
    if (!source.good()) return;
    std::unique_ptr<GTextString> text(restoreOwnedObjectOf<GTextString>(source));
    if (!source.good()) return;
    std::unique_ptr<GTextEscapements> escapements(restoreOwnedObjectOf<GTextEscapements>(source));
    uint16_t totalAdvance = 0;
    int16_t x = 0, y = 0;
    source >> totalAdvance >> x >> y;
    if (!source.good()) return;
    m_font = std::move(font);
    m_text = std::move(text);
    m_escapements = std::move(escapements);
    m_totalAdvance = totalAdvance;
    m_x = x;
    m_y = y;
}

template class MPersistentClass<GTextStringGraphic, GGraphic, ClassID::GTextStringGraphic>;
