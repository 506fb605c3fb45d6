#pragma once
#include "engine/attributes/GAttributeComposite.h"
#include "uiplugin/sheet/GSheetModel.h"

#include <cstdint>
#include <memory>

// What every watermark editor feature of one sheet shares: the definition
// being edited (never itself in the list), the edit state, the limit of the
// list and the walk over it. The sheet model's record table holds it; the
// last feature that lets go drops it.
class GWatermarkEditState : public GSheetRecord {
public:
    // The edit states.
    enum State : int16_t {
        eState_None = 0,      // nothing selected; the working copy is the template's
        eState_New = 1,       // an unsaved new definition with the default text
        eState_Typed = 2,     // an unsaved new definition whose text was typed
        eState_Selected = 3,  // an existing definition, unchanged
        eState_Modified = 4,  // an existing definition being changed
    };

    int16_t limit = 31;
    uint32_t next = 0;  // index of the walk over the list
    std::unique_ptr<GAttributeComposite> working;
    int16_t state = eState_None;
    int16_t references = 0;
};
