#pragma once
#include "uiplugin/features/GMultiKeyFeature.h"

#include <cstdint>

// Two choices of the PostScript output: the option of key 570 (with the
// alternate text table 293 on exactly for option 1), the value of 571, and
// the value of 572.
class GPostScriptOptionsFeature : public GMultiKeyFeature {
public:
    explicit GPostScriptOptionsFeature(GSheetModel* model);

    int16_t option();
    // Key 570, and 293 set to 1 for option 1 and to 0 otherwise.
    void setOption(int16_t option);
    int16_t value571();
    void setValue571(int16_t value);
    int16_t value572();
    void setValue572(int16_t value);
};
