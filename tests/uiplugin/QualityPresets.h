#pragma once
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "uiplugin/sheet/GSettingsAccess.h"
#include "uiplugin/sheet/GSheetModel.h"

#include <cstddef>
#include <cstdint>

namespace kv::test {

// The print-quality presets' pairs of preset key and document key; the last
// three live inside 222 of a preset and 249 of the document.
struct PresetKeyPair {
    int32_t preset, document;
};
inline constexpr PresetKeyPair kPresetKeyPairs[] = {{218, 250}, {219, 251}, {242, 255}, {443, 442}, {221, 277},
    {220, 293}, {586, 582}, {587, 583}, {588, 584}, {589, 585}, {402, 245}, {705, 703}, {704, 702}, {404, 900},
    {913, 910}, {912, 911}, {223, 323}, {224, 324}, {225, 325}};
inline constexpr size_t kFirstResolutionPair = 16;
// The configuration's top-level keys the pairs' conditions look at.
inline constexpr int32_t kPresetConditionKeys[] = {593, 402, 245, 703, 705, 702, 704, 404};
inline constexpr int32_t kFirstReadyPreset = 326, kSecondReadyPreset = 327, kCustomPreset = 328;

// A preset whose i-th pair holds base + i.
inline GAttributeComposite* makeQualityPreset(int32_t key, int16_t base)
{
    auto* composite = new GAttributeComposite(key);
    auto* resolution = new GAttributeComposite(222);
    for (size_t i = 0; i < std::size(kPresetKeyPairs); ++i)
        (i < kFirstResolutionPair ? composite : resolution)
            ->insert(new GValueAttribute(static_cast<int16_t>(base + i), kPresetKeyPairs[i].preset));
    composite->insert(resolution);
    return composite;
}

// Sets the document value of the i-th pair without a record, adding it (and
// the resolution composite) where missing.
inline void setPresetPairValue(GAttributeComposite& settings, size_t i, int16_t value)
{
    GAttributeComposite* node = &settings;
    if (i >= kFirstResolutionPair) {
        node = dynamic_cast<GAttributeComposite*>(settings.findByKey(eAttr_Resolution));
        if (!node) {
            node = new GAttributeComposite(eAttr_Resolution);
            settings.insert(node);
        }
    }
    if (auto* found = dynamic_cast<GValueAttribute*>(node->findByKey(kPresetKeyPairs[i].document)))
        found->setValue(value);
    else
        node->insert(new GValueAttribute(value, kPresetKeyPairs[i].document));
}

// The document value of the i-th pair, or `absent`.
inline int32_t presetPairValue(GSheetModel& model, size_t i, int32_t absent)
{
    GSettingsAccess access = model.documentSettings();
    if (i >= kFirstResolutionPair) access.descend(eAttr_Resolution);
    int32_t value = 0;
    return access.getValue(kPresetKeyPairs[i].document, value) ? value : absent;
}

// The custom preset's value of the i-th pair, or `absent`.
inline int32_t customPresetValue(GSheetModel& model, size_t i, int32_t absent)
{
    GSettingsAccess access = model.documentSettings();
    access.descend(kCustomPreset);
    if (i >= kFirstResolutionPair) access.descend(222);
    int32_t value = 0;
    return access.getValue(kPresetKeyPairs[i].preset, value) ? value : absent;
}

}  // namespace kv::test
