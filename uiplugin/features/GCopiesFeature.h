#pragma once
#include "uiplugin/features/GValueRangeFeature.h"

// The number of copies (key 291) within the printer's copy range (key 199
// of the configuration).
class GCopiesFeature : public GValueRangeFeature {
public:
    explicit GCopiesFeature(GSheetModel* model);
};
