#pragma once
#include "engine/commands/GCommand.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class GFont;

// Asks the generators to download a whole font face ahead of the text that
// uses it, its character codes 32 to 255 prepared under one encoding. It
// carries no graphics state and travels outside any text command.
//
// Only the face and the encoding take part in equivalence and in the stored
// form (after the command part: version word 1, the face as an object
// reference, the encoding as 32 bits); the font number, face name and extra
// value stay with the object that was given them.
class GDownloadFace : public MPersistentClass<GDownloadFace, GCommand, ClassID::GDownloadFace> {
public:
    static constexpr size_t kMaxFaceName = 128;

    // No face, encoding 0.
    GDownloadFace();
    // Adopts `face`; key 0.
    GDownloadFace(GFont* face, int32_t encoding);
    // The copy gets its own copy of the face and the same encoding; key 0.
    GDownloadFace(const GDownloadFace& other);
    GDownloadFace& operator=(const GDownloadFace& other) = delete;
    ~GDownloadFace() override;

    // The same class and encoding, and equivalent (or both missing) faces.
    bool isEquivalent(const MPersistentObject* other) const override;
    // Prepares the face's glyphs for the codes 32 to 255 under the encoding.
    void ownData() override;
    // visitDownloadFace.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    // The face, still the command's; null when missing.
    GFont* face() const { return m_face.get(); }
    // Takes `face` in place of the current one, which is not deleted: whoever
    // set it takes it back first (face()). Answers 1.
    int32_t setFace(GFont* face);
    // Deletes the current face, adopts `face` and answers it.
    GFont* replaceFace(GFont* face);
    int32_t encoding() const { return m_encoding; }
    uint16_t fontNumber() const { return m_fontNumber; }
    int32_t setFontNumber(uint16_t number);
    // Copies at most 128 characters and a zero into `buffer`, which holds
    // at least 129 bytes.
    void faceName(char* buffer) const;
    // Keeps at most 128 characters of the zero-terminated `name`; null is
    // taken as an empty name. Answers 1.
    int32_t setFaceName(const char* name);
    int32_t extraValue() const { return m_extraValue; }
    int32_t setExtraValue(int32_t value);

    // The encoding functions of the text strings, for the generators that
    // download faces.
    static int32_t encodingClass(int32_t encoding);
    static int32_t isLeadByte(int32_t encoding, uint8_t byte);

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
    void prepareGlyphs() const;

    std::unique_ptr<GFont> m_face;
    int32_t m_encoding = 0;
    uint16_t m_fontNumber = 0;
    char m_faceName[kMaxFaceName + 1] = {};
    int32_t m_extraValue = 0;
};

extern template class MPersistentClass<GDownloadFace, GCommand, ClassID::GDownloadFace>;
