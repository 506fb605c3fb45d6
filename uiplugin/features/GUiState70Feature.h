#pragma once
#include "uiplugin/features/GValueFeature.h"

// The page-only value 0x40000070 of the UI state, read and written as any
// value feature's setting; no page shows it.
class GUiState70Feature : public GValueFeature {
public:
    explicit GUiState70Feature(GSheetModel* model);
};
