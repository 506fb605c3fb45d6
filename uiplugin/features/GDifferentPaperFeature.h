#pragma once
#include "uiplugin/features/GValueFeature.h"

// Whether the pages after the first use their own paper (key 264). While
// they do not, and whenever they start to, their source and media type
// (263, 262) are copied from the first paper's (258, 261).
class GDifferentPaperFeature : public GValueFeature {
public:
    explicit GDifferentPaperFeature(GSheetModel* model);

    // Hidden outside the first section of the paper page.
    int16_t state() override;
    int setValue(int16_t value) override;

private:
    void copyFirstPaper();
};
