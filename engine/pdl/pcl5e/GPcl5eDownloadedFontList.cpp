/*
 * Looks for an already downloaded font that can stand in for the one about to be used. The font's
 * flags first fix the one record kind that can serve it, then the list is walked from its first
 * node and the first record that passes the face tests and the test for that kind wins. The search
 * itself changes neither the list nor the font; attaching the result to the font is a separate
 * step on top of it.
 */
#include "engine/pdl/pcl5e/GPcl5eDownloadedFontList.h"

#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GDownloadedFontRef.h"
#include "engine/fonts/GFont.h"
#include "engine/pdl/pcl5e/GPcl5eDownloadedFontRef.h"

namespace {

// Font kind bits (GFont::fontKind) and the rendition flag of a font the
// printer holds itself.
constexpr int16_t kPclKindBitmap = 1;
constexpr int16_t kPclKindOutline = 2;
constexpr uint32_t kPclFlagDeviceFont = 2;

// Record kinds.
constexpr int32_t kPclRecordDevice = 1;
constexpr int32_t kPclRecordBitmap = 2;
constexpr int32_t kPclRecordTrueType = 3;

// The same size, weight and style asked for, the same writing direction,
// angle and stretch.
bool sameSize(const GDownloadedFontList::Node& node, const GFontInfo& info, const GFontRendition& rendition)
{
    return node.info.emSize == info.emSize && node.rendition.requestedWeight == rendition.requestedWeight &&
        node.rendition.requestedItalic == rendition.requestedItalic && node.info.isVertical == info.isVertical &&
        node.rendition.escapement.degrees() == rendition.escapement.degrees() && node.info.xScale == info.xScale &&
        node.info.yScale == info.yScale;
}

}  // namespace

GDownloadedFontRef* GPcl5eDownloadedFontList::findMatching(GFont& font)
{
    const GFontInfo* info = font.info();
    const GFontRendition* rendition = font.rendition();
    if (info == nullptr || rendition == nullptr) return nullptr;
    const int16_t kindBits = font.fontKind();
    const bool deviceFont = (rendition->flags & kPclFlagDeviceFont) != 0;
    // The device flag outranks the outline bit. A font with neither lands on the bitmap kind,
    // where the bitmap bit is tested again below, so a font without any of the three matches
    // nothing.
    int32_t wanted = kPclRecordBitmap;
    if (deviceFont)
        wanted = kPclRecordDevice;
    else if ((kindBits & kPclKindOutline) != 0)
        wanted = kPclRecordTrueType;

    for (const Node* node = first(); node != nullptr; node = node->next) {
        const GDownloadedFontRef* handle = node->handle;
        if (handle == nullptr || handle->kind() != wanted || node->info.faceName != info->faceName ||
            node->info.isItalic != info->isItalic || node->info.weight != info->weight ||
            node->info.characterSet != info->characterSet)
            continue;
        bool matches = false;
        switch (wanted) {
        case kPclRecordDevice: {
            const auto* description = reinterpret_cast<const GDeviceFontDescription*>(handle->value());
            // A scalable printer font serves any size. Without a description, or with a fixed-size
            // one, the realisation has to agree.
            matches = (description != nullptr && description->isScalable() != 0) || sameSize(*node, *info, *rendition);
            break;
        }
        case kPclRecordTrueType:
            // Size, angle and stretch are left out: one TrueType record serves them all.
            matches = (kindBits & kPclKindOutline) != 0 && node->info.isVertical == info->isVertical;
            break;
        default:
            matches = (kindBits & kPclKindBitmap) != 0 && sameSize(*node, *info, *rendition);
            break;
        }
        if (matches) return handle->clone();
    }
    return nullptr;
}

GPcl5eDownloadedFontRef* GPcl5eDownloadedFontList::findFont(GFont& font)
{
    GDownloadedFontRef* found = findMatching(font);
    if (found == nullptr) return nullptr;
    // The clone is handed to the font here, so the caller must not delete the pointer it gets
    // back.
    return static_cast<GPcl5eDownloadedFontRef*>(font.setDownloadedFont(found));
}
