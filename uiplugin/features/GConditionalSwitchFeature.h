#pragma once
#include "uiplugin/features/GValueFeature.h"

// Copies of the whole job, a switch offered only while collation is.
class GConditionalSwitchFeature : public GValueFeature {
public:
    explicit GConditionalSwitchFeature(GSheetModel* model);

    // Whether the document's collation availability is 1.
    int isOffered();
};
