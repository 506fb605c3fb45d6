/*
 * Lets a font reuse a record that the job has already made. A search walks the nodes in list
 * order, takes the first that fits, and hangs a clone of its handle on the font; findMatching
 * clones once more, so its caller gets a handle apart from the font's. The firstFont and nextFont
 * walk shares one cursor, so two walks cannot be interleaved.
 */
#include "engine/pdl/postscript/GPostScriptDownloadedFontList.h"

#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GFont.h"
#include "engine/pdl/postscript/GPostScriptDownloadedFontRef.h"

namespace {

// Font kind bits (GFont::fontKind) and the rendition flag of a font realised
// as a printer-resident font.
constexpr int16_t kMatchKindBitmap = 1;
constexpr int16_t kMatchKindTrueType = 2;
constexpr uint32_t kMatchFlagPrinterResident = 2;

// Record kinds.
constexpr int32_t kMatchRecordDevice = 1;
constexpr int32_t kMatchRecordType3 = 2;
constexpr int32_t kMatchRecordType1 = 3;

// A fixed realisation: the same size, stretch, writing direction and angle.
bool sameRealisation(const GDownloadedFontList::Node& node, const GFontInfo& info, const GFontRendition& rendition)
{
    // The comparison is exact: a node realised at emSize 40 does not serve a font at 41.
    return node.info.emSize == info.emSize && node.info.xScale == info.xScale && node.info.yScale == info.yScale &&
        node.info.isVertical == info.isVertical &&
        node.rendition.escapement.degrees() == rendition.escapement.degrees();
}

}  // namespace

GPostScriptDownloadedFontRef* GPostScriptDownloadedFontList::match(GFont& font)
{
    const GFontInfo* info = font.info();
    const GFontRendition* rendition = font.rendition();
    if (info == nullptr || rendition == nullptr) return nullptr;
    const int16_t kindBits = font.fontKind();
    // The printer-resident flag outranks the TrueType bit, and a font with neither falls back to
    // Type 3.
    int32_t wanted = kMatchRecordType3;
    if ((rendition->flags & kMatchFlagPrinterResident) != 0)
        wanted = kMatchRecordDevice;
    else if ((kindBits & kMatchKindTrueType) != 0)
        wanted = kMatchRecordType1;

    for (const Node* node = first(); node != nullptr; node = node->next) {
        // The cast gives null for a missing handle and for one of another class; both are passed
        // over.
        const auto* handle = dynamic_cast<const GPostScriptDownloadedFontRef*>(node->handle);
        if (handle == nullptr || node->info.faceName != info->faceName || node->info.isItalic != info->isItalic ||
            node->info.weight != info->weight || node->info.characterSet != info->characterSet ||
            handle->kind() != wanted)
            continue;
        bool fits = false;
        switch (wanted) {
        case kMatchRecordDevice: {
            // The value is read as a description only after the kind test above. A scalable device
            // font fits at any size, others need the same realisation.
            const auto* description = reinterpret_cast<const GDeviceFontDescription*>(handle->value());
            fits =
                (description != nullptr && description->isScalable() != 0) || sameRealisation(*node, *info, *rendition);
            break;
        }
        case kMatchRecordType1:
            // Size, stretch and angle are left out, so a record made at emSize 40 also serves 80.
            fits = (kindBits & kMatchKindTrueType) != 0 && node->info.isVertical == info->isVertical;
            break;
        default:
            // A font with neither the TrueType nor the bitmap bit ends here without a match.
            fits = (kindBits & kMatchKindBitmap) != 0 && sameRealisation(*node, *info, *rendition);
            break;
        }
        if (!fits) continue;
        // The new handle takes the place of a stale one left on the font.
        delete font.takeDownloadedFont();
        return static_cast<GPostScriptDownloadedFontRef*>(font.setDownloadedFont(handle->clone()));
    }
    return nullptr;
}

GDownloadedFontRef* GPostScriptDownloadedFontList::findMatching(GFont& font)
{
    GPostScriptDownloadedFontRef* attached = match(font);
    return attached != nullptr ? attached->clone() : nullptr;
}

void GPostScriptDownloadedFontList::releaseAll()
{
    // Without the clear that follows, encodingSent would still answer true for sets marked before
    // the release.
    GDownloadedFontList::releaseAll();
    m_encodingsSent.clear();
}

GPostScriptDownloadedFontRef* GPostScriptDownloadedFontList::firstFont()
{
    m_cursor = first();
    if (m_cursor == nullptr || m_cursor->handle == nullptr) return nullptr;
    return static_cast<GPostScriptDownloadedFontRef*>(m_cursor->handle->clone());
}

GPostScriptDownloadedFontRef* GPostScriptDownloadedFontList::nextFont()
{
    // Null before firstFont and after the end, so further calls stay at null.
    if (m_cursor == nullptr) return nullptr;
    m_cursor = m_cursor->next;
    if (m_cursor == nullptr || m_cursor->handle == nullptr) return nullptr;
    return static_cast<GPostScriptDownloadedFontRef*>(m_cursor->handle->clone());
}
