/*
 * Keeps a group of quality settings in step with a preset by walking one table of key pairs.
 * Choosing a preset copies preset to document, storing copies document to the custom preset, and
 * matching compares both sides; each operation filters the rows by its own condition. Conditions
 * on the configuration are evaluated anew for each row, while the extended flag is taken from the
 * document settings at construction. The current preset is found by comparison, not stored, so
 * editing one covered value by hand can turn it from 0 or 1 into 2.
 */
#include "uiplugin/features/GQualityPresetFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSettingsAccess.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

namespace {

// When a pair takes part in one operation.
struct PresetCondition {
    enum Kind : uint8_t {
        eAlways,
        eNever,
        eScreenPresets,  // the configuration's switch 593 is not 0
        eConfigured,     // the configuration's top level holds `key`
        eExtended        // the document settings hold a dither mode
    };
    Kind kind;
    int32_t key = 0;
};

constexpr PresetCondition kAlways {PresetCondition::eAlways};
constexpr PresetCondition kNever {PresetCondition::eNever};
constexpr PresetCondition kScreen {PresetCondition::eScreenPresets};
constexpr PresetCondition kExtended {PresetCondition::eExtended};
constexpr PresetCondition configured(int32_t key) { return {PresetCondition::eConfigured, key}; }

// How the two values of a pair are compared.
enum class PresetMatch : uint8_t {
    eEqual,
    eEnhancement,  // any value above 0 counts as 4 on both sides
    eEdgeToEdge    // a document value of -1 matches any preset value
};

struct PresetPair {
    int32_t presetKey;
    int32_t documentKey;
    // Used by setPreset, storeCustomPreset and matchesPreset in turn; wasChanged accepts a row
    // when one of the three holds. A row may differ between them: the dither mode is applied and
    // matched in the extended form but never stored.
    PresetCondition apply, store, match;
    // The document value counts as 0 in a match unless this holds.
    PresetCondition documentRead = kAlways;
    PresetMatch compare = PresetMatch::eEqual;
    bool resolution = false;  // inside 222 of the preset and 249 of the document
};

// In the order the values are written when a preset is chosen.
const PresetPair kPresetPairs[] = {
    {eAttr_PresetBackSide, eAttr_PrintOnBackSide, configured(eAttr_PresetBackSide), configured(eAttr_PrintOnBackSide),
        configured(eAttr_PresetBackSide)},
    {eAttr_PresetDitherMode, eAttr_DitherMode, kExtended, kNever, kExtended},
    {eAttr_PresetCleaning, eAttr_Cleaning, configured(eAttr_Cleaning), configured(eAttr_Cleaning),
        configured(eAttr_PresetCleaning)},
    {eAttr_PresetVendorExtension, eAttr_VendorExtension, configured(eAttr_PresetVendorExtension),
        configured(eAttr_PresetVendorExtension), configured(eAttr_PresetVendorExtension)},
    {eAttr_PresetResolutionEnhancement, eAttr_ResolutionEnhancement, kAlways, kAlways, kAlways, kAlways,
        PresetMatch::eEnhancement},
    {eAttr_PresetGrayscale, eAttr_GrayscaleOutput, kAlways, kAlways, kAlways},
    {eAttr_PresetEdgeToEdge, eAttr_EdgeToEdge, kAlways, kAlways, kAlways, kAlways, PresetMatch::eEdgeToEdge},
    {eAttr_PresetPageProtect, eAttr_PageProtect, kAlways, kAlways, kAlways},
    {eAttr_PresetRenderMode, eAttr_RenderMode, kAlways, kAlways, kAlways},
    {eAttr_RenderModeOption220, eAttr_AlternateTextTable, kAlways, kAlways, kAlways},
    {eAttr_PresetDefaultScreen, eAttr_DefaultScreen, kScreen, kScreen, kScreen},
    {eAttr_PresetScreenFrequency, eAttr_ScreenFrequency, kScreen, kScreen, kScreen},
    {eAttr_PresetScreenAngle, eAttr_ScreenAngle, kScreen, kScreen, kScreen},
    {eAttr_PresetRenderOption, eAttr_RenderOption585, kAlways, kAlways, kAlways},
    {eAttr_PresetVariableDataForms, eAttr_VariableDataForms, kNever, kNever, configured(eAttr_PresetVariableDataForms),
        configured(eAttr_VariableDataForms)},
    {eAttr_PresetXResolution, eAttr_XResolution, kAlways, kAlways, kAlways, kAlways, PresetMatch::eEqual, true},
    {eAttr_PresetYResolution, eAttr_YResolution, kAlways, kAlways, kAlways, kAlways, PresetMatch::eEqual, true},
    {eAttr_PresetBitsPerPixel, eAttr_BitsPerPixel, kAlways, kAlways, kAlways, kAlways, PresetMatch::eEqual, true},
    {eAttr_PresetDitherKind, eAttr_DitherKind, kExtended, kExtended, kExtended},
};

// The accessor a pair's value is read or written through: inside the
// resolution composite for the resolution pairs, on nothing when that is
// missing.
GSettingsAccess pairSide(const GSettingsAccess& base, bool resolution, const int32_t& composite)
{
    GSettingsAccess side(base);
    // An accessor on no node keeps a missing composite from sending the read or write to the same
    // resolution keys at the outer level.
    if (resolution && !side.descend(composite)) return GSettingsAccess(base.model(), nullptr, base.mode());
    return side;
}

// Folds every positive value into 4: a preset 4 and a document 1 agree, while 0 and -1 stay
// distinct.
int32_t countedEnhancement(int32_t value) { return value > 0 ? 4 : value; }

bool conditionHolds(const PresetCondition& condition, GSheetModel& model, bool extended)
{
    switch (condition.kind) {
    case PresetCondition::eAlways:
        return true;
    case PresetCondition::eNever:
        return false;
    case PresetCondition::eScreenPresets: {
        int32_t value = 0;
        // A configuration without the switch leaves 0, so the three screen pairs drop out.
        model.configurationAccess().getChildValue(eAttr_ScreenPresetsOffered, value);
        return value != 0;
    }
    case PresetCondition::eConfigured:
        // Presence alone decides; a stored 0 still counts.
        return model.configurationAccess().findChild(condition.key) != nullptr;
    case PresetCondition::eExtended:
        return extended;
    }
    return false;
}

}  // namespace

// The flag is sampled once: a dither mode key that comes or goes later does not change which rows
// this object uses.
GQualityPresetFeature::GQualityPresetFeature(GSheetModel* model)
    : GFeature(model), m_extended(model->documentSettings().has(eAttr_DitherMode) != 0)
{ }

int GQualityPresetFeature::setPreset(int16_t preset)
{
    GSettingsAccess document = model()->documentSettings();
    // Presets 0 and 1 are read from the configuration; the custom one lives in the document, so
    // there source and target share one tree.
    GSettingsAccess source = preset == 0 || preset == 1 ? model()->configurationAccess() : document;
    const int32_t composite = preset == 0 ? eAttr_FirstQualityPreset
        : preset == 1                     ? eAttr_SecondQualityPreset
                                          : eAttr_CustomQualityPreset;
    // Leaves before the first write, so a missing preset changes nothing.
    if (!source.descend(composite)) return 0;
    for (const PresetPair& pair : kPresetPairs) {
        if (!conditionHolds(pair.apply, *model(), m_extended)) continue;
        int32_t value = 0;
        // A value the preset lacks leaves the document's own value standing, so the result can mix
        // the two.
        if (!pairSide(source, pair.resolution, eAttr_PresetResolution).getValue(pair.presetKey, value)) continue;
        pairSide(document, pair.resolution, eAttr_Resolution).setValue(pair.documentKey, static_cast<int16_t>(value));
    }
    return 1;
}

int GQualityPresetFeature::storeCustomPreset()
{
    GSettingsAccess document = model()->documentSettings();
    // A second accessor descends, so that `document` stays at the top level for the reads.
    GSettingsAccess custom(document);
    if (!custom.descend(eAttr_CustomQualityPreset)) return 0;
    for (const PresetPair& pair : kPresetPairs) {
        if (!conditionHolds(pair.store, *model(), m_extended)) continue;
        int32_t value = 0;
        if (!pairSide(document, pair.resolution, eAttr_Resolution).getValue(pair.documentKey, value)) continue;
        pairSide(custom, pair.resolution, eAttr_PresetResolution).setValue(pair.presetKey, static_cast<int16_t>(value));
    }
    return 1;
}

int GQualityPresetFeature::wasChanged()
{
    GSettingsAccess document = model()->documentSettings();
    for (const PresetPair& pair : kPresetPairs) {
        // The variable data forms row counts here through its match condition alone, as it is
        // never applied or stored.
        const bool takesPart = conditionHolds(pair.apply, *model(), m_extended) ||
            conditionHolds(pair.store, *model(), m_extended) || conditionHolds(pair.match, *model(), m_extended);
        if (takesPart && pairSide(document, pair.resolution, eAttr_Resolution).wasChanged(pair.documentKey)) return 1;
    }
    return 0;
}

int16_t GQualityPresetFeature::currentPreset()
{
    GSettingsAccess document = model()->documentSettings();
    // Checked first, so it wins when the document matches both presets.
    if (matchesPreset(eAttr_FirstQualityPreset, document)) return 0;
    if (matchesPreset(eAttr_SecondQualityPreset, document)) return 1;
    return 2;
}

int GQualityPresetFeature::matchesPreset(const int32_t& presetKey, GSettingsAccess& documentValues)
{
    GSettingsAccess preset = model()->configurationAccess();
    if (!preset.descend(presetKey)) return 0;
    for (const PresetPair& pair : kPresetPairs) {
        if (!conditionHolds(pair.match, *model(), m_extended)) continue;
        // Both start at 0, so a value absent from one side agrees with a 0 on the other.
        int32_t presetValue = 0, documentValue = 0;
        pairSide(preset, pair.resolution, eAttr_PresetResolution).getValue(pair.presetKey, presetValue);
        // When the configuration lacks the variable data forms key, the document side of that row
        // stays 0, and the row agrees just when the preset's value is 0 as well.
        if (conditionHolds(pair.documentRead, *model(), m_extended))
            pairSide(documentValues, pair.resolution, eAttr_Resolution).getValue(pair.documentKey, documentValue);
        switch (pair.compare) {
        case PresetMatch::eEnhancement:
            presetValue = countedEnhancement(presetValue);
            documentValue = countedEnhancement(documentValue);
            break;
        case PresetMatch::eEdgeToEdge:
            // Takes over the preset's value, whatever it is, so this row cannot fail the match.
            if (documentValue == -1) documentValue = presetValue;
            break;
        case PresetMatch::eEqual:
            break;
        }
        if (presetValue != documentValue) return 0;
    }
    return 1;
}

int16_t GQualityPresetFeature::customLocked() { return uiStateValue(eAttr_UiCustomPresetLocked); }

int16_t GQualityPresetFeature::presetCaption() { return secondPresetValue(eAttr_PresetCaptionId); }

int16_t GQualityPresetFeature::presetValue551() { return secondPresetValue(eAttr_SecondPresetValue); }

// Reads from the configuration's second preset whichever preset is current, starting from 0 so
// that a failed descent needs no separate return.
int16_t GQualityPresetFeature::secondPresetValue(const int32_t& key)
{
    GSettingsAccess preset = model()->configurationAccess();
    int32_t value = 0;
    if (preset.descend(eAttr_SecondQualityPreset)) preset.getValue(key, value);
    return static_cast<int16_t>(value);
}
