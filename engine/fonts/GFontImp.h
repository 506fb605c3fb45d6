#pragma once
#include "engine/fonts/GUseCounted.h"
#include "engine/fonts/GCharCodeSet.h"
#include "engine/fonts/GFontInfo.h"
#include "engine/fonts/GFontRendition.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>
#include <memory>
#include <vector>

class GDownloadedFontRef;
class GFontMetrics;
class GTextString;
struct GFontRequest;

// The body that all handles of one realised font share: its information and
// rendition records, its platform metrics service and the characters noted
// for glyph preparation. Shared by an explicit use count (handles and font
// database entries); the holder that drops the last use deletes it. A body is
// known across spool files by (databaseKey, fontVersion): the key never
// changes and the version only grows.
class GFontImp : public MPersistentClass<GFontImp, MPersistentObject, ClassID::GFontImp>, public GUseCounted {
public:
    static constexpr uint32_t kFinalVersion = 0xFFFFFFFF;
    // The version word of the stored form.
    static constexpr uint32_t kStoredVersion = 1;

    // For restoring: no key, no metrics service.
    GFontImp();
    // Takes the next database key and a metrics service from the platform.
    explicit GFontImp(const GFontRequest& request);
    // Copies the records only: no metrics service, download record, uses or
    // marks.
    GFontImp(const GFontImp& other);
    // Deletes the metrics service and the attached download record.
    ~GFontImp() override;

    virtual int16_t fontKind() const = 0;  // 1 bitmap font, 3 TrueType font
    virtual int32_t hasFontData() = 0;
    virtual const GFontInfo* info() const { return &m_info; }
    virtual const GFontRendition* rendition() const { return &m_rendition; }
    virtual int32_t fontId() const { return m_fontId; }
    virtual int16_t xResolution() const { return m_info.xResolution; }
    virtual int16_t yResolution() const { return m_info.yResolution; }
    virtual int16_t ascent() const { return m_info.ascent; }
    virtual int16_t internalLeading() const { return m_info.internalLeading; }
    virtual int16_t externalLeading() const { return m_info.externalLeading; }
    virtual int32_t isItalic() const { return m_info.isItalic; }
    virtual int32_t isUnderline() const { return m_info.isUnderline; }
    virtual int32_t isStrikeOut() const { return m_info.isStrikeOut; }
    virtual uint16_t weight() const { return m_info.weight; }
    virtual int32_t characterSet() const { return m_info.characterSet; }
    virtual float xScale() const { return m_info.xScale; }
    virtual float yScale() const { return m_info.yScale; }
    virtual int16_t emSize() const { return m_info.emSize; }
    virtual int32_t isFixedPitch() const { return m_info.isFixedPitch; }
    virtual int32_t family() const { return m_info.family; }
    virtual int16_t averageCharWidth() const { return m_info.averageCharWidth; }
    virtual int16_t maxCharWidth() const { return m_info.maxCharWidth; }
    virtual uint16_t firstCharacter() const { return m_info.firstCharacter; }
    virtual uint16_t lastCharacter() const { return m_info.lastCharacter; }
    virtual uint16_t defaultCharacter() const { return m_info.defaultCharacter; }
    virtual uint16_t breakCharacter() const { return m_info.breakCharacter; }
    virtual const RWCString* faceName() const { return &m_info.faceName; }
    virtual int32_t isVertical() const { return m_info.isVertical; }
    virtual GAngle& escapement(GAngle& angle) const { return angle = m_rendition.escapement; }
    virtual GAngle& orientation(GAngle& angle) const { return angle = m_rendition.orientation; }
    virtual GAngle& auxiliaryAngle(GAngle& angle) const { return angle = m_rendition.auxiliaryAngle; }
    virtual int32_t requestedItalic() const { return m_rendition.requestedItalic; }
    virtual int32_t requestedUnderline() const { return m_rendition.requestedUnderline; }
    virtual int32_t requestedStrikeOut() const { return m_rendition.requestedStrikeOut; }
    virtual uint16_t requestedWeight() const { return m_rendition.requestedWeight; }
    virtual uint32_t flags() const { return m_rendition.flags; }
    // A handle of the body is being written for the job.
    virtual void markForSave(uint32_t context);
    // Takes over the other body's glyph store; bodies without one ignore it.
    virtual void adoptGlyphStore(GFontImp& other);
    // One more glyph prepared; the final version never changes.
    virtual void bumpVersion();
    // The version of the shared source the body reads its glyphs from, which
    // is saved with it; 0 for a body without one.
    virtual uint32_t sourceVersion() const { return 0; }
    // One value per character of the text (or per code of the range, at
    // code - first); a code without a value takes the default character's.
    // 0 when that has none either; positions written stay.
    virtual int32_t metricValues(const GTextString& text, std::vector<int16_t>& values);
    virtual int32_t metricValueRange(uint16_t first, uint16_t last, std::vector<int16_t>& values);
    virtual int32_t underlinePosition(int32_t& position, int32_t& thickness);
    virtual int32_t strikeOutPosition(int32_t& position, int32_t& thickness);
    virtual int32_t prepareForDownload() { return 1; }
    virtual int32_t cacheGlyph(uint16_t code, int32_t characterSet) = 0;
    virtual int32_t prepareGlyphRange(int32_t mode, int32_t encoding) = 0;
    virtual int32_t prepareTextGlyphs(const GTextString& text, int32_t mode) = 0;
    virtual int16_t userValue16() const { return m_userValue16; }
    virtual int16_t setUserValue16(int16_t value) { return m_userValue16 = value; }
    virtual int32_t userValue32() const { return m_userValue32; }
    virtual int32_t setUserValue32(int32_t value) { return m_userValue32 = value; }

    int32_t saveMark() const { return m_saveMark; }
    void setSaveMark(int32_t mark) { m_saveMark = mark; }
    int32_t setFontId(int32_t id) { return m_fontId = id; }
    uint32_t databaseKey() const { return m_databaseKey; }
    uint32_t fontVersion() const { return m_version; }
    void setFontVersion(uint32_t version) { m_version = version; }
    int16_t unitsPerEm() const { return m_info.unitsPerEm; }
    int16_t setUnitsPerEm(int16_t value) { return m_info.unitsPerEm = value; }
    GCharCodeSet& recordedCodes() { return m_recordedCodes; }
    GFontMetrics* metrics() const { return m_metrics.get(); }
    // The download record a generator attached, owned by the body; null
    // before a download.
    GDownloadedFontRef* downloadedFont() const { return m_downloadedFont; }
    // Attaches `handle`, which the body then owns, and answers it. A handle
    // attached before is not deleted: whoever replaces one takes it first.
    GDownloadedFontRef* setDownloadedFont(GDownloadedFontRef* handle) { return m_downloadedFont = handle; }
    // Detaches the attached handle and hands it to the caller.
    GDownloadedFontRef* takeDownloadedFont();

    bool isEquivalent(const MPersistentObject* other) const override;

protected:
    GFontInfo m_info;
    GFontRendition m_rendition;

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
    int32_t defaultValue(int16_t& value, bool& known, int16_t& cached);

    int32_t m_saveMark = 0;
    int32_t m_fontId = 0;
    uint32_t m_version = 0;
    uint32_t m_databaseKey = 0;
    std::unique_ptr<GFontMetrics> m_metrics;
    GDownloadedFontRef* m_downloadedFont = nullptr;  // owned
    GCharCodeSet m_recordedCodes;
    int16_t m_userValue16 = 0;
    int32_t m_userValue32 = 0;
};

extern template class MPersistentClass<GFontImp, MPersistentObject, ClassID::GFontImp>;
