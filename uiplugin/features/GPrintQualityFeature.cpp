/*
 * Maps resolution, depth and, in the extended form, dither kind to one choice number and back.
 * Reading gathers a triple from the document or from a configuration mode and passes it to
 * classify; writing picks fixed values for the choice and hands them to writeTriple. The dither
 * kind sits beside the document's resolution composite but inside each configuration mode, so the
 * two read paths fetch it differently.
 */
#include "uiplugin/features/GPrintQualityFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/device/GMedia.h"
#include "engine/attributes/GAttributeComposite.h"
#include "uiplugin/sheet/GSheetModel.h"

namespace {

constexpr uint16_t kHighResolution = 1200;

// Reads the triple under `settings`, stopping at the first missing key.
GPrintQualityFeature::Triple readTriple(const GSettingsAccess& settings, bool withKind)
{
    // Starts at 600 x 600 x 1, so a mode holding only x = 1200 reads as 1200 x 600 x 1 and falls
    // in class 2.
    GPrintQualityFeature::Triple triple;
    int32_t value = 0;
    if (!settings.getValue(eAttr_XResolution, value)) return triple;
    triple.x = static_cast<uint16_t>(value);
    if (!settings.getValue(eAttr_YResolution, value)) return triple;
    triple.y = static_cast<uint16_t>(value);
    if (!settings.getValue(eAttr_BitsPerPixel, value)) return triple;
    triple.bits = static_cast<uint16_t>(value);
    if (withKind && settings.getValue(eAttr_DitherKind, value)) triple.kind = static_cast<int16_t>(value);
    return triple;
}

}  // namespace

GPrintQualityFeature::GPrintQualityFeature(GSheetModel* model)
    : GFeature(model), m_extended(model->documentSettings().has(eAttr_DitherMode) != 0)
{ }

int16_t GPrintQualityFeature::classify(const Triple& triple, bool extended)
{
    // The basic classes: x, y and depth (0 for any depth) of each.
    struct BasicClass {
        uint16_t x;
        uint16_t y;
        uint16_t bits;
        int16_t choice;
    };
    static constexpr BasicClass kBasicClasses[] = {
        {600, 600, 2, 0},
        {kHighResolution, kHighResolution, 0, 1},
        {300, 300, 1, 3},
    };
    static constexpr int16_t kOtherClass = 2;
    for (const BasicClass& basic : kBasicClasses) {
        // A size match with the wrong depth moves on to the next row: 300 x 300 x 2 matches none
        // and ends as 2.
        if (triple.x != basic.x || triple.y != basic.y || (basic.bits != 0 && triple.bits != basic.bits)) continue;
        // Just the 1200 dpi row is split further by dither kind, and just in the extended form.
        if (basic.choice != 1 || !extended) return basic.choice;
        switch (triple.kind) {
        case 0:
            return 1;
        case 141:
            return 4;
        case 180:
            return 5;
        case 212:
            return 6;
        default:
            return kOtherClass;
        }
    }
    return kOtherClass;
}

GPrintQualityFeature::Triple GPrintQualityFeature::currentTriple()
{
    GSettingsAccess resolution = model()->documentSettings();
    if (!resolution.descend(eAttr_Resolution)) return Triple();
    Triple triple = readTriple(resolution, false);
    int32_t kind = 0;
    // Read from the top of the settings, where writeTriple puts it, not from the composite.
    if (m_extended && model()->documentSettings().getValue(eAttr_DitherKind, kind))
        triple.kind = static_cast<int16_t>(kind);
    return triple;
}

void GPrintQualityFeature::choices(GValueList& list)
{
    GSettingsAccess modes = model()->configurationAccess();
    if (!modes.descend(eAttr_ResolutionModes)) return;
    const auto* composite = static_cast<const GAttributeComposite*>(modes.node());
    for (uint32_t i = 0; i < composite->entries(); ++i) {
        const GSettingsAccess mode(model(), composite->childAt(i), GSettingsAccess::eMode_ReadOnly);
        list.append(classify(readTriple(mode, m_extended), m_extended));
    }
}

void GPrintQualityFeature::writeTriple(uint16_t resolution, uint16_t bits, const int16_t* kind)
{
    GSettingsAccess target = model()->documentSettings();
    (void)target.descend(eAttr_Resolution);
    target.setValue(eAttr_XResolution, static_cast<int16_t>(resolution));
    target.setValue(eAttr_YResolution, static_cast<int16_t>(resolution));
    target.setValue(eAttr_BitsPerPixel, static_cast<int16_t>(bits));
    // A null kind leaves the stored dither kind as it is; the basic choices pass none.
    if (kind) model()->documentSettings().setValue(eAttr_DitherKind, *kind);
}

void GPrintQualityFeature::setChoice(int16_t choice)
{
    switch (choice) {
    case 0:
        writeTriple(600, 2, nullptr);
        break;
    case 1:
        writeTriple(kHighResolution, 1, nullptr);
        // The other basic choices leave resolution enhancement alone.
        model()->documentSettings().setValue(eAttr_ResolutionEnhancement, 0);
        break;
    case 3:
        writeTriple(300, 1, nullptr);
        break;
    default:
        writeTriple(600, 1, nullptr);
        break;
    }
}

void GPrintQualityFeature::setExtendedChoice(int16_t choice)
{
    struct Mode {
        uint16_t resolution;
        uint16_t bits;
        int16_t kind;
    };
    static constexpr Mode kModes[] = {
        {600, 2, 0},
        {kHighResolution, 1, 0},
        {600, 1, 0},
        {300, 1, 0},
        {kHighResolution, 1, 141},
        {kHighResolution, 1, 180},
        {kHighResolution, 1, 212},
    };
    // Numbers outside 0 to 6 fall back to entry 2, 600 x 600 x 1 with kind 0. The index is the
    // choice, so the table order must follow classify: entry 4 is 1200 dpi with kind 141, which
    // classify reads back as 4.
    const Mode& mode = choice >= 0 && choice <= 6 ? kModes[choice] : kModes[2];
    writeTriple(mode.resolution, mode.bits, &mode.kind);
    // Choices 1 and 6 write 0, 4 and 5 write -1, and the rest, out-of-range numbers included,
    // write 4.
    const int16_t enhancement = choice == 1 || choice == 6 ? 0 : choice == 4 || choice == 5 ? -1 : 4;
    model()->documentSettings().setValue(eAttr_ResolutionEnhancement, enhancement);
}

bool GPrintQualityFeature::highResolutionAvailable()
{
    int32_t orientation = 0;
    model()->documentSettings().getValue(eAttr_Orientation, orientation);
    return !model()->configurationAccess().findMedia(1, orientation, kHighResolution).isNil();
}

int GPrintQualityFeature::changedInEdit()
{
    GSettingsAccess settings = model()->documentSettings();
    GSettingsAccess resolution = settings;
    if (resolution.descend(eAttr_Resolution) &&
        (resolution.wasChanged(eAttr_XResolution) || resolution.wasChanged(eAttr_YResolution) ||
            resolution.wasChanged(eAttr_BitsPerPixel)))
        return 1;
    // The same keys may also sit at the top level, so a change there counts too; the dither kind
    // counts just in the extended form.
    return settings.wasChanged(eAttr_XResolution) || settings.wasChanged(eAttr_YResolution) ||
            settings.wasChanged(eAttr_BitsPerPixel) || (m_extended && settings.wasChanged(eAttr_DitherKind))
        ? 1
        : 0;
}
