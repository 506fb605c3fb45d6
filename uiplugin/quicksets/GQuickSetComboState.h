#pragma once
#include "platform/rw/RWCString.h"

#include <cstdint>

// What the quick-set combo controls of one sheet share: the combo state, the
// button's text, the name typed into the edit field and the two texts the
// combo shows. The sheet's quick-set state holds it; the last combo control
// that lets go drops it.
class GQuickSetComboState {
public:
    // The combo states.
    enum State : int16_t {
        eState_Defaults = 0,  // the printer defaults, unchanged
        eState_Stored = 1,    // a stored quick set, unchanged
        eState_Untitled = 2,  // settings that differ from every quick set
        eState_Renaming = 3,  // a stored quick set whose new name is typed
        eState_Naming = 4,    // changed settings (or the defaults) being named
    };

    int16_t state = eState_Defaults;
    int16_t buttonText = 11028;
    int32_t firstAttach = 1;
    RWCString typedName;
    RWCString defaultsName;
    RWCString untitledText;
    int32_t references = 0;
};
