#pragma once
#include "uiplugin/features/GFeature.h"

// Putting the printer's default settings in place of the document's, the UI
// state and the stored groups kept.
class GRestoreDefaultsFeature : public GFeature {
public:
    explicit GRestoreDefaultsFeature(GSheetModel* model) : GFeature(model) { }

    void restore();
};
