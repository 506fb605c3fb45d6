/*
 * Builds a medium from a custom paper size through three entry points, each handing on to the one
 * with fewer lookups left to do. The outermost reads the resolutions, the next reads the
 * orientation, and the innermost reads the margins and does the geometry. A missing value ends the
 * chain with null.
 */
#include "engine/device/MediaFromCustomSize.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/GEnumAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/device/GMedia.h"

#include <new>
#include <utility>

namespace {

// The value under `key`: a value or range attribute, or the current choice
// of an enumeration of them. False when there is none.
bool valueUnder(const MPersistentObject* tree, int32_t key, int32_t& value)
{
    // Accepting null here lets callers pass the result of a findByKey straight in.
    if (tree == nullptr) return false;
    const std::optional<int16_t> number = ChosenAttributeNumber(tree->findByKey(key));
    if (!number) return false;
    value = *number;
    return true;
}

// Dots for a length in 1/10000 inch, truncated.
int16_t dots(int64_t length, uint16_t resolution) { return static_cast<int16_t>(length * resolution / 10000); }

}  // namespace

GMedia* MakeMediaFromCustomSize(const GCustomMediaSize* size, const MPersistentObject* configuration,
    uint16_t xResolution, uint16_t yResolution, int32_t orientation)
{
    if (size == nullptr || configuration == nullptr) return nullptr;
    const MPersistentObject* geometry = configuration->findByKey(eAttr_PageGeometry);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    if (!valueUnder(geometry, eAttr_PageGeometry332, left) || !valueUnder(geometry, eAttr_PageGeometry333, top) ||
        !valueUnder(geometry, eAttr_PageGeometry334, right) || !valueUnder(geometry, eAttr_PageGeometry335, bottom))
        return nullptr;
    // Only a quarter turn swaps width and height; 0, 180 and other values leave the paper upright.
    const bool turned = orientation == 90 || orientation == 270;
    GCustomMediaSize::Size paper = size->sizeInDots(xResolution, yResolution);
    GCustomMediaSize::Size inches = size->sizeIn(GCustomMediaSize::eUnit_TenThousandthInch);
    // Both measures of the paper are swapped together, so the paper size in dots and the printable
    // area agree. The margins and resolutions keep their axes.
    if (turned) {
        std::swap(paper.width, paper.height);
        std::swap(inches.width, inches.height);
    }
    // A left margin of 2500 at a resolution of 600 gives 2500 * 600 / 10000 = 150 dots.
    const GPoint origin(dots(left, xResolution), dots(top, yResolution));
    // The margins are taken off before the conversion, so truncation happens once. A width of
    // 85000 with margins of 2500 on both sides leaves 80000, which is 4800 dots at 600.
    const GPoint printable(dots(int64_t {inches.width} - right - left, xResolution),
        dots(int64_t {inches.height} - bottom - top, yResolution));
    // The nothrow form makes a failed allocation of the medium answer null, like a missing input.
    return new (std::nothrow)
        GMedia(size->name().data(), GPoint(static_cast<int16_t>(paper.width), static_cast<int16_t>(paper.height)),
            printable, origin, orientation, size->id(), xResolution, yResolution, eAttr_Media, 0, nullptr, nullptr);
}

GMedia* MakeMediaFromCustomSizeAt(const GCustomMediaSize* size, const MPersistentObject* settings,
    const MPersistentObject* configuration, uint16_t xResolution, uint16_t yResolution)
{
    int32_t orientation = 0;
    // There is no default orientation: null settings or a missing value give no medium.
    if (!valueUnder(settings, eAttr_Orientation, orientation)) return nullptr;
    return MakeMediaFromCustomSize(size, configuration, xResolution, yResolution, orientation);
}

GMedia* MakeMediaFromCustomSizeForSettings(
    const GCustomMediaSize* size, const MPersistentObject* settings, const MPersistentObject* configuration)
{
    const MPersistentObject* resolution = settings != nullptr ? settings->findByKey(eAttr_Resolution) : nullptr;
    int32_t x = 0, y = 0;
    if (!valueUnder(resolution, eAttr_XResolution, x) || !valueUnder(resolution, eAttr_YResolution, y)) return nullptr;
    // Neither the size nor the configuration is checked on the way; MakeMediaFromCustomSize tests
    // both for null.
    return MakeMediaFromCustomSizeAt(size, settings, configuration, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}
