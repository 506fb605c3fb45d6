#pragma once
#include "engine/fonts/GFontImp.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>
#include <vector>

class GDownloadedFontRef;
class GJobContext;
class GTextString;

// A font as commands hold it: a small handle sharing a body with every other
// handle of the same realised font. Each handle on a body holds one use of
// it. Writing a handle writes the body's key and version and puts the body
// into the owner's font database; reading one finds the body there again.
// Queries on a handle without a body answer 0.
class GFont : public MPersistentClass<GFont, MPersistentObject, ClassID::GFont> {
public:
    // For restoring: no body, no owner.
    GFont() = default;
    // Adds a use to the body.
    GFont(GFontImp* body, GJobContext* owner);
    GFont(const GFont& other);
    GFont& operator=(const GFont& other) = delete;
    // Drops the use; the last one deletes the body.
    ~GFont() override;

    virtual int16_t fontKind() const = 0;
    virtual int32_t hasFontData() const = 0;
    virtual const GFontInfo* info() const { return m_body ? m_body->info() : nullptr; }
    virtual const GFontRendition* rendition() const { return m_body ? m_body->rendition() : nullptr; }
    virtual int32_t fontId() const { return m_body ? m_body->fontId() : 0; }
    virtual int16_t xResolution() const { return m_body ? m_body->xResolution() : 0; }
    virtual int16_t yResolution() const { return m_body ? m_body->yResolution() : 0; }
    virtual int16_t ascent() const { return m_body ? m_body->ascent() : 0; }
    virtual int16_t internalLeading() const { return m_body ? m_body->internalLeading() : 0; }
    virtual int16_t externalLeading() const { return m_body ? m_body->externalLeading() : 0; }
    virtual int32_t isItalic() const { return m_body ? m_body->isItalic() : 0; }
    virtual int32_t isUnderline() const { return m_body ? m_body->isUnderline() : 0; }
    virtual int32_t isStrikeOut() const { return m_body ? m_body->isStrikeOut() : 0; }
    virtual uint16_t weight() const { return m_body ? m_body->weight() : 0; }
    virtual int32_t characterSet() const { return m_body ? m_body->characterSet() : 0; }
    virtual float xScale() const { return m_body ? m_body->xScale() : 0.0f; }
    virtual float yScale() const { return m_body ? m_body->yScale() : 0.0f; }
    virtual int16_t emSize() const { return m_body ? m_body->emSize() : 0; }
    virtual int32_t isFixedPitch() const { return m_body ? m_body->isFixedPitch() : 0; }
    virtual int32_t family() const { return m_body ? m_body->family() : 0; }
    virtual int16_t averageCharWidth() const { return m_body ? m_body->averageCharWidth() : 0; }
    virtual int16_t maxCharWidth() const { return m_body ? m_body->maxCharWidth() : 0; }
    virtual uint16_t firstCharacter() const { return m_body ? m_body->firstCharacter() : 0; }
    virtual uint16_t lastCharacter() const { return m_body ? m_body->lastCharacter() : 0; }
    virtual uint16_t defaultCharacter() const { return m_body ? m_body->defaultCharacter() : 0; }
    virtual uint16_t breakCharacter() const { return m_body ? m_body->breakCharacter() : 0; }
    virtual const RWCString* faceName() const { return m_body ? m_body->faceName() : nullptr; }
    virtual int32_t isVertical() const { return m_body ? m_body->isVertical() : 0; }
    virtual GAngle& escapement(GAngle& angle) const { return m_body ? m_body->escapement(angle) : angle; }
    virtual GAngle& auxiliaryAngle(GAngle& angle) const { return m_body ? m_body->auxiliaryAngle(angle) : angle; }
    virtual GAngle& orientation(GAngle& angle) const { return m_body ? m_body->orientation(angle) : angle; }
    virtual int32_t requestedItalic() const { return m_body ? m_body->requestedItalic() : 0; }
    virtual int32_t requestedUnderline() const { return m_body ? m_body->requestedUnderline() : 0; }
    virtual int32_t requestedStrikeOut() const { return m_body ? m_body->requestedStrikeOut() : 0; }
    virtual uint16_t requestedWeight() const { return m_body ? m_body->requestedWeight() : 0; }
    virtual uint32_t flags() const { return m_body ? m_body->flags() : 0; }
    virtual int32_t metricValues(const GTextString& text, std::vector<int16_t>& values);
    virtual int32_t metricValueRange(uint16_t first, uint16_t last, std::vector<int16_t>& values);
    virtual int32_t underlinePosition(int32_t& position, int32_t& thickness);
    virtual int32_t strikeOutPosition(int32_t& position, int32_t& thickness);
    virtual int16_t userValue16() const { return m_body ? m_body->userValue16() : 0; }
    virtual int16_t setUserValue16(int16_t value) { return m_body ? m_body->setUserValue16(value) : 0; }
    virtual int32_t userValue32() const { return m_body ? m_body->userValue32() : 0; }
    virtual int32_t setUserValue32(int32_t value) { return m_body ? m_body->setUserValue32(value) : 0; }

    int32_t setFontId(int32_t id);
    void clearFontId() { (void)setFontId(0); }
    // Notes every character of the text for glyph preparation; answers its
    // length.
    uint16_t recordCodes(const GTextString& text);
    // Prepares the glyphs of the recorded codes in ascending order.
    int32_t cacheRecordedGlyphs();
    // Prepare the glyphs of a text or of a face before they are drawn or
    // downloaded; 1 on success.
    int32_t prepareTextGlyphs(const GTextString& text, int32_t mode);
    int32_t prepareGlyphRange(int32_t mode, int32_t encoding);
    // The generator's download record kept with the body (null before a
    // download or without a body).
    GDownloadedFontRef* downloadedFont() const { return m_body ? m_body->downloadedFont() : nullptr; }
    // Attaches `handle` to the body, which then owns it, and answers it; one
    // attached before is not deleted (take it first). Without a body the
    // handle is deleted and the answer is null.
    GDownloadedFontRef* setDownloadedFont(GDownloadedFontRef* handle);
    // Detaches the body's handle and hands it to the caller.
    GDownloadedFontRef* takeDownloadedFont() { return m_body ? m_body->takeDownloadedFont() : nullptr; }
    // Answers the previous owner.
    GJobContext* setOwner(GJobContext* owner);
    GJobContext* owner() const { return m_owner; }
    int16_t unitsPerEm() const { return m_body ? m_body->unitsPerEm() : 0; }
    int16_t setUnitsPerEm(int16_t value) { return m_body ? m_body->setUnitsPerEm(value) : 0; }
    GFontImp* body() const { return m_body; }

    bool isEquivalent(const MPersistentObject* other) const override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
    void releaseBody();

    GFontImp* m_body = nullptr;
    GJobContext* m_owner = nullptr;
};

extern template class MPersistentClass<GFont, MPersistentObject, ClassID::GFont>;
