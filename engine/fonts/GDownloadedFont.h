#pragma once
#include "engine/fonts/GCharCodeSet.h"
#include "platform/rw/RWCString.h"

#include <cstdint>

class GDownloadedFontRef;
class GFontDownloader;

// A generator's record of one font it sent to the printer: the printer-side
// name, the bytes the font holds in printer memory, its glyph slots, the codes
// already sent (a character code, or a glyph index + 0x10000) and the stamp
// of its last use, by which the least recently used font is evicted. Kinds:
// 1 a printer-resident font, 2 a bitmap soft font, 3 a TrueType soft font.
// The record is shared by GDownloadedFontRef handles; the last handle deletes
// it. Each generator derives its own records from this one.
class GDownloadedFont {
public:
    // New (isNew 1) and without a printer id (-1); everything else 0. The
    // generator is borrowed and may be null.
    explicit GDownloadedFont(GFontDownloader* generator);
    GDownloadedFont(const GDownloadedFont&) = delete;
    GDownloadedFont& operator=(const GDownloadedFont&) = delete;
    virtual ~GDownloadedFont();

    // The record no longer stands for a font its generator knows; handles
    // still attached to font bodies are then stale.
    virtual int32_t clearNew() { return m_isNew = 0; }
    virtual int32_t setKind(int32_t kind) { return m_kind = kind; }
    // Adds bytes held in printer memory and reserves them in the generator's
    // font budget (a negative count gives them back). Answers the new size.
    virtual int32_t addSize(int32_t bytes);
    virtual intptr_t setValue(intptr_t value) { return m_value = value; }
    // Back to not downloaded: when the font holds printer memory, the
    // generator removes it from the printer (a printer-resident font, kind 1,
    // is only forgotten) and gets its bytes back; size, glyph count and codes
    // are cleared. The record itself stays. Nothing happens at size 0.
    virtual void release();
    // The glyph slot capacity of the printer-side font.
    virtual int16_t setPrinterId(int16_t id) { return m_printerId = id; }
    // Adds slots in use; answers the new count.
    virtual int16_t addGlyphCount(int16_t count);
    virtual int32_t setUseStamp(int32_t stamp) { return m_useStamp = stamp; }
    // The character-set class of the text the font was made for.
    virtual int32_t setExtra(int32_t extra) { return m_extra = extra; }
    virtual void addCode(uint32_t code) { m_codes.add(code); }
    virtual void removeCode(uint32_t code) { m_codes.remove(code); }
    virtual int32_t kind() const { return m_kind; }
    virtual int32_t size() const { return m_size; }
    virtual int32_t isNew() const { return m_isNew; }
    virtual intptr_t value() const { return m_value; }
    virtual int32_t useStamp() const { return m_useStamp; }
    virtual int16_t printerId() const { return m_printerId; }
    virtual int16_t glyphCount() const { return m_glyphCount; }
    virtual int32_t extra() const { return m_extra; }
    virtual int32_t containsCode(uint32_t code) const { return m_codes.contains(code); }
    // Calls `callback` for every code sent, in ascending order (GCharCodeSet).
    virtual int32_t forEachCode(int (*callback)(uint32_t code, void* userData), void* userData) const
    {
        return m_codes.forEach(callback, userData);
    }

    const RWCString* name() const { return &m_name; }
    void setName(const RWCString& name) { m_name = name; }
    GFontDownloader* generator() const { return m_generator; }
    uint16_t references() const { return m_references; }

private:
    friend class GDownloadedFontRef;

    GFontDownloader* m_generator;  // borrowed: the generator outlives its records' use
    RWCString m_name;
    // Pointer-sized: a printer-resident font's record keeps the address of
    // its device font description here.
    intptr_t m_value = 0;
    int32_t m_isNew = 1;
    int16_t m_printerId = -1;
    int16_t m_glyphCount = 0;
    int32_t m_size = 0;
    int32_t m_useStamp = 0;
    int32_t m_kind = 0;
    int32_t m_extra = 0;
    GCharCodeSet m_codes;
    uint16_t m_references = 0;
};
