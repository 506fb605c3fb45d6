#pragma once
#include "engine/fonts/GBitmapFontManager.h"
#include "engine/foundation/ClassIDs.h"

#include <map>
#include <memory>
#include <optional>

class GGlyphCache;

namespace kv::host {

// The glyph store of this host: glyphs it lacks are rendered from the font
// file the platform's font services registered under the font ID, the
// character code taken in its character set, at the size, scale and
// orientation asked for. A glyph is kept under its code and all of these:
// the stored glyphs (the base's store, which the stored form keeps) are
// those of the first rendering asked for, the font's own; glyphs of any
// other rendering are kept beside them while the store lives.
class HostBitmapFontManager
    : public MPersistentClass<HostBitmapFontManager, GBitmapFontManager, ClassID::HostBitmapFontManager> {
public:
    HostBitmapFontManager();
    // Copies the root part only, as the base does.
    HostBitmapFontManager(const HostBitmapFontManager& other);
    ~HostBitmapFontManager() override;

    // Without the font or its glyph: an empty cell and block, and 0.
    uint32_t cacheGlyph(int32_t fontId, uint16_t code, int32_t characterSet, int32_t store, const GAngle& orientation,
        int32_t sizeValue, float xScale, float yScale, GGlyphCell& cell, GByteBlock*& result,
        int32_t embolden) override;
    // The stored cell at the orientation of the stored glyphs; a font ID
    // names no size, so a glyph not yet rendered has no cell here.
    int32_t queryGlyphCell(int32_t fontId, uint16_t code, const GAngle& orientation, GGlyphCell& cell) override;

    // What a glyph is rendered for, beside its code.
    struct Rendering {
        int32_t characterSet = 0;
        float degrees = 0.0f;
        int32_t sizeValue = 0;
        float xScale = 1.0f;
        float yScale = 1.0f;
        bool operator<(const Rendering& other) const;
        bool operator==(const Rendering& other) const;
    };

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink&) const
    { }
    template <class Source>
    void restoreFields(Source&)
    { }

    std::optional<Rendering> m_own;  // the rendering of the base's store, once asked for
    std::map<Rendering, std::unique_ptr<GGlyphCache>> m_others;
};

}  // namespace kv::host

extern template class MPersistentClass<kv::host::HostBitmapFontManager, GBitmapFontManager,
    ClassID::HostBitmapFontManager>;
