#pragma once
#include "uiplugin/features/GFeature.h"

#include <cstdint>

class GSettingsAccess;

// One choice for a whole group of print-quality settings. The printer's
// configuration carries two ready presets (0 and 1), the document settings a
// custom one (2, and any other number). Each preset is a composite whose
// values mirror document keys; some pairs take part only under a condition
// on the configuration's own top-level keys, and the dither pairs only when
// the document settings hold a dither mode.
class GQualityPresetFeature : public GFeature {
public:
    explicit GQualityPresetFeature(GSheetModel* model);

    // Copies the preset's values into the document settings through the
    // recording accessor; only the values the preset holds are copied. 0
    // when the preset's composite is missing.
    int setPreset(int16_t preset);
    // Copies the document's values into the custom preset: 0 without it.
    int storeCustomPreset();
    // Whether a document key of a pair that takes part changed in the
    // current change.
    int wasChanged();
    // 0 or 1 for the first ready preset the document matches, else 2.
    int16_t currentPreset();
    // Whether every pair that takes part agrees between the preset composite
    // under `presetKey` in the configuration and the document values; 0
    // when the configuration has no such composite.
    int matchesPreset(const int32_t& presetKey, GSettingsAccess& documentValues);
    // The UI-state lock of the custom preset; 0 when absent.
    int16_t customLocked();
    // The string id of the second ready preset's caption, and its companion
    // value; 0 when absent.
    int16_t presetCaption();
    int16_t presetValue551();
    bool extended() const { return m_extended; }

private:
    int16_t secondPresetValue(const int32_t& key);

    bool m_extended;  // the document settings hold a dither mode
};
