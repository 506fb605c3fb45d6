#pragma once
#include "engine/fonts/GElementBlock.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"

#include <algorithm>
#include <cstdint>
#include <memory>

class GCodeRemapTable;

// The characters of a text command: `length` 8-bit (width 1) or 16-bit
// (width 2) codes in the character set named by `encoding` (unicode.h).
//
// Stored form after the root part: version word 1, the length (16 bits), the
// width and the character-set code (32 bits each), then the length bytes
// (width 1) or 16-bit codes (width 2); nothing for any other width.
class GTextString : public MPersistentClass<GTextString, MPersistentObject, ClassID::GTextString> {
public:
    GTextString() = default;
    // Adopts `characters`, whose count is `length`.
    GTextString(GElementBlock* characters, uint16_t length, int32_t charWidth, int32_t encoding);
    // `source` converted to the character set `target`. The remap table is
    // used only for target 2; without one the codes stay as they are.
    // Characters that cannot be converted (from glyph indices or remapped
    // codes, or to glyph indices) become zero bytes.
    GTextString(const GTextString& source, int32_t target, GCodeRemapTable* remapTable);
    // Copies the characters into an owned block.
    GTextString(const GTextString& other);
    GTextString& operator=(const GTextString& other);
    ~GTextString() override;

    bool isEquivalent(const MPersistentObject* other) const override;

    uint16_t length() const { return m_length; }
    int32_t charWidth() const { return m_charWidth; }
    int32_t encoding() const { return m_encoding; }
    // Character i (below length): the unsigned byte for width 1, the code for
    // width 2, 0 for any other width.
    uint16_t charAt(uint16_t i) const
    {
        // Read through a const block: the writable accessors answer null for
        // borrowed characters.
        const GElementBlock* block = m_characters.get();
        if (block == nullptr || i >= block->count() || m_charWidth != static_cast<int32_t>(block->width())) return 0;
        return m_charWidth == 1 ? block->bytes()[i] : block->words()[i];
    }
    // Calls `visit(i, code)` for every i below length in order, with the code
    // charAt(i) answers; the block is looked up once, not per character.
    template <class Visit>
    void forEachCode(Visit&& visit) const
    {
        const GElementBlock* block = m_characters.get();
        const bool readable = block != nullptr && m_charWidth == static_cast<int32_t>(block->width());
        const uint16_t stored = readable ? static_cast<uint16_t>(std::min<uint32_t>(block->count(), m_length)) : 0;
        uint16_t i = 0;
        if (stored != 0 && m_charWidth == 1) {
            for (const uint8_t* bytes = block->bytes(); i < stored; ++i)
                visit(i, static_cast<uint16_t>(bytes[i]));
        } else if (stored != 0) {
            for (const uint16_t* words = block->words(); i < stored; ++i)
                visit(i, words[i]);
        }
        for (; i < m_length; ++i)
            visit(i, uint16_t {0});
    }
    // The codes as one array when all `length` are stored at width 2 (what
    // charAt answers for each); null otherwise and for an empty text.
    const uint16_t* allWideChars() const
    {
        const GElementBlock* block = m_characters.get();
        const bool whole = m_charWidth == 2 && m_length != 0 && block != nullptr &&
            block->width() == GElementBlock::eWidth_Word && block->count() >= m_length;
        return whole ? block->words() : nullptr;
    }
    // The 16-bit codes; null without characters.
    const uint16_t* wideChars() const;
    void ownCharacters();
    // A text whose characters are borrowed 16-bit codes borrows `length`
    // other codes (none when null) in the encoding instead: true. Any other
    // text stays as it is: false.
    bool borrowWordsInstead(const uint16_t* codes, uint16_t length, int32_t encoding);

    // Whether a character-set code counts as a single-byte set for
    // conversion.
    static bool isSingleByteSet(int32_t characterSet);

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    std::unique_ptr<GElementBlock> m_characters;
    uint16_t m_length = 0;
    int32_t m_charWidth = 0;
    int32_t m_encoding = 0;
};

extern template class MPersistentClass<GTextString, MPersistentObject, ClassID::GTextString>;
