#pragma once
#include "engine/commands/GGraphic.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>
#include <memory>

class GFont;
class GPoint;
class GPointList;
class GSpacingStepper;
class GTextEscapements;
class GTextString;

// One run of characters or glyphs in one font: the font, the codes, the
// advance from each character to the next and the origin of the first
// character, in device coordinates. The command owns its font, text and
// escapements; any of them may be missing.
//
// The rendering driver's forms may borrow the caller's codes and widths: the
// caller keeps them alive while the command is in use, and code that keeps
// the command longer calls ownData first.
//
// Stored form after the graphic part: version word 1, the font, the text and
// the escapements as object references (nil when missing), then
// totalAdvance (16 bits), x and y (signed 16 bits).
class GTextStringGraphic : public MPersistentClass<GTextStringGraphic, GGraphic, ClassID::GTextStringGraphic> {
public:
    // The classes of character codes an encoding gives (encodingClass).
    enum EncodingClass : int32_t {
        eEncodingClass_Byte = 0,        // 8-bit characters
        eEncodingClass_Wide = 1,        // 16-bit characters
        eEncodingClass_DoubleByte = 2,  // one- and two-byte characters of a code page
    };

    // No font, text or escapements; totalAdvance, x and y 0.
    GTextStringGraphic();
    // Gives the copy its own copies of the members a source has; key 0.
    GTextStringGraphic(const GTextStringGraphic& other);
    GTextStringGraphic& operator=(const GTextStringGraphic& other) = delete;
    // Glyph codes and the origin of every glyph, the rendering driver's form.
    // Adopts `font`. `codes` holds `count` 16-bit codes: with `codesOwned` 1
    // the array, made with new[], becomes the command's; with 0 the text
    // borrows it. The first `count` positions are read; a list holding fewer
    // shortens the text to the points it has. x and y are the first position
    // and the escapements the differences between neighbouring positions;
    // an axis along which no position changes has no array. `state` is a
    // graphics bundle or null.
    GTextStringGraphic(GFont* font, uint16_t* codes, int32_t codesOwned, int32_t encoding, const GPointList& positions,
        uint16_t count, MPersistentObject* state);
    // The same with `count` positions in a plain array.
    GTextStringGraphic(GFont* font, uint16_t* codes, int32_t codesOwned, int32_t encoding, const GPoint* positions,
        uint16_t count, MPersistentObject* state);
    // `length` characters in the form of the encoding's class: bytes for
    // classes 0 and 2, 16-bit units for class 1. `widths` is null (the font
    // gives the advances) or `length` advance widths, borrowed unless they
    // must change. `origin` packs x (low 16 bits) and y (high 16 bits).
    // An active `spacing` stepper adds its extras to the widths. Adopts
    // `font`; the text may borrow `text`.
    GTextStringGraphic(GFont* font, int32_t encoding, const void* text, const int16_t* widths, uint16_t length,
        uint32_t origin, GSpacingStepper* spacing, MPersistentObject* state);
    ~GTextStringGraphic() override;

    // The same class, graphic part, totalAdvance, x and y, and equivalent (or
    // both missing) fonts, texts and escapements.
    bool isEquivalent(const MPersistentObject* other) const override;
    // Prepares the font's glyphs for the text, then copies the codes and
    // advances the command borrows.
    void ownData() override;
    // visitTextStringGraphic.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    // The members, still the command's; null when missing.
    GFont* font() const { return m_font.get(); }
    GTextString* textString() const { return m_text.get(); }
    GTextEscapements* escapements() const { return m_escapements.get(); }
    uint16_t totalAdvance() const { return m_totalAdvance; }
    int16_t x() const { return m_x; }
    int16_t y() const { return m_y; }
    // Deletes the current font, adopts `font` and answers it.
    GFont* replaceFont(GFont* font);
    // The members and the serial number a run made of the same arguments in
    // the driver's form with borrowed codes would have, in place of the
    // current ones; the state and the key stay. Adopts `font`. For a run that
    // nothing but its maker holds any more, which sends it again with other
    // text.
    void assignRun(GFont* font, uint16_t* codes, int32_t encoding, const GPoint* positions, uint16_t count);
    // Deletes the font and the escapements, and the text unless it borrows
    // its codes: that one borrows none, for assignRun to use again.
    // totalAdvance, x and y become 0.
    void clearRun();
    // 1 when the text is 16-bit and holds a code in the user-defined range
    // of its encoding, else 0.
    int32_t hasUserDefinedCharacters() const;
    // `codes` is a 16-bit count n followed by n 16-bit codes in ascending
    // order. 1 when some character of the text is among them; 0 for a null
    // or empty list.
    int32_t containsAnyOf(const uint16_t* codes) const;

    // 1 for encodings 1 and 16, 2 for the double-byte code pages 17 to 23,
    // 0 for every other encoding.
    static int32_t encodingClass(int32_t encoding);
    // Whether `byte` starts a two-byte character of the double-byte
    // encoding; 0 for encodings outside 17 to 23.
    static int32_t isLeadByte(int32_t encoding, uint8_t byte);

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
    void prepareGlyphs() const;
    // The origin and the escapements of `count` positions.
    void placeAt(const GPoint* positions, uint16_t count);

    std::unique_ptr<GFont> m_font;
    std::unique_ptr<GTextString> m_text;
    std::unique_ptr<GTextEscapements> m_escapements;
    uint16_t m_totalAdvance = 0;
    int16_t m_x = 0;
    int16_t m_y = 0;
};

extern template class MPersistentClass<GTextStringGraphic, GGraphic, ClassID::GTextStringGraphic>;
