#pragma once
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"
#include "uiplugin/features/GFeature.h"

#include <vector>

// The optional paper-handling input device the user has (key 315, its
// name; empty for none). Choosing another one sends the paper back to the
// automatic source.
class GOptionalDeviceFeature : public GFeature {
public:
    struct Entry {
        RWWString shown;
        RWCString name;  // stored in key 315
    };

    using GFeature::GFeature;

    // "None" (string 11150, stored name empty), then every optional input
    // device of the configuration, named by its display string, else by its
    // name; an empty name shows 11150 and the name "XXXX1" string 11192.
    std::vector<Entry> devices();
    RWCString name();
    // Writes key 315; a new name also clears key 264, sets both sources
    // (258, 263) to 19 and has the driver reconcile the settings. The result
    // of the name's write.
    int setName(const RWCString& name);
    int changedInEdit();
};
