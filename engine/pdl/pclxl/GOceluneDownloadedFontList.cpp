/*
 * Looks for a downloaded font that can serve in place of the one asked about. The record kind
 * wanted is derived from the font's flags, then the nodes are walked in list order and the first
 * that agrees in face and passes the test for its kind wins. Scalable printer fonts and TrueType
 * fonts match at any size, while other device fonts and bitmap fonts need the same realisation.
 */
#include "engine/pdl/pclxl/GOceluneDownloadedFontList.h"

#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GDownloadedFontRef.h"
#include "engine/fonts/GFont.h"

namespace {

// Font kind bits (GFont::fontKind) and the rendition flag of a font the
// printer holds itself.
constexpr int16_t kListKindBitmap = 1;
constexpr int16_t kListKindTrueType = 2;
constexpr uint32_t kListFlagPrinterResident = 2;

// Record kinds.
constexpr int32_t kListRecordDevice = 1;
constexpr int32_t kListRecordBitmap = 2;
constexpr int32_t kListRecordTrueType = 3;

// A fixed realisation: the same size, weight and style asked for, the same
// writing direction, angle and stretch.
bool sameRealisation(const GDownloadedFontList::Node& node, const GFontInfo& info, const GFontRendition& rendition)
{
    // The numbers are compared exactly, so a bitmap font made at a slightly different size or
    // scale does not match.
    return node.info.emSize == info.emSize && node.rendition.requestedWeight == rendition.requestedWeight &&
        node.rendition.requestedItalic == rendition.requestedItalic && node.info.isVertical == info.isVertical &&
        node.rendition.escapement.degrees() == rendition.escapement.degrees() && node.info.xScale == info.xScale &&
        node.info.yScale == info.yScale;
}

}  // namespace

GDownloadedFontRef* GOceluneDownloadedFontList::findMatching(GFont& font)
{
    const GFontInfo* info = font.info();
    const GFontRendition* rendition = font.rendition();
    if (info == nullptr || rendition == nullptr) return nullptr;
    const int16_t kindBits = font.fontKind();
    // The resident flag is tested before the TrueType bit and wins over it; a font with neither is
    // looked for as a bitmap.
    int32_t wanted = kListRecordBitmap;
    if ((rendition->flags & kListFlagPrinterResident) != 0)
        wanted = kListRecordDevice;
    else if ((kindBits & kListKindTrueType) != 0)
        wanted = kListRecordTrueType;

    for (const Node* node = first(); node != nullptr; node = node->next) {
        const GDownloadedFontRef* handle = node->handle;
        if (node->info.faceName != info->faceName || node->info.isItalic != info->isItalic ||
            node->info.weight != info->weight || node->info.characterSet != info->characterSet ||
            handle->kind() != wanted)
            continue;
        bool matches = false;
        switch (wanted) {
        case kListRecordDevice: {
            // The handle's value carries a pointer to the description here. When it is null, a
            // match needs the same realisation.
            const auto* description = reinterpret_cast<const GDeviceFontDescription*>(handle->value());
            matches =
                (description != nullptr && description->isScalable() != 0) || sameRealisation(*node, *info, *rendition);
            break;
        }
        case kListRecordTrueType:
            // Size and angle are left out, but writing direction counts, because a vertical font's
            // header carries segments of its own.
            matches = (kindBits & kListKindTrueType) != 0 && node->info.isVertical == info->isVertical;
            break;
        default:
            matches = (kindBits & kListKindBitmap) != 0 && sameRealisation(*node, *info, *rendition);
            break;
        }
        if (matches) return handle->clone();
    }
    return nullptr;
}
