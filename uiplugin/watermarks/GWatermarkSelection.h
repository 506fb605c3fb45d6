#pragma once
#include "platform/rw/RWWString.h"
#include "uiplugin/features/GFeature.h"

#include <cstdint>

// The effects page's view of the watermark choice: the selected name (key
// 383) with its mode (key 382), and the names of the definitions in the
// watermark list.
class GWatermarkSelection : public GFeature {
public:
    explicit GWatermarkSelection(GSheetModel* model);

    bool nameChanged();
    bool listChanged();
    void beginDefinitions();
    // The name of the next definition; false at the end or at an entry
    // without a name (the name empty).
    bool nextDefinitionName(RWWString& name);
    // Selects the name; the none label and the empty name mean no watermark
    // (mode 2), another name turns mode 2 into every page (mode 1 stays).
    void select(const RWWString& name);
    // The selected name: true when it is stored and names a definition.
    bool currentName(RWWString& name);
    // Whether a definition carries the name (exact); otherwise the name is
    // emptied and no watermark is selected.
    bool validateName(RWWString& name);

private:
    uint32_t m_next = 0;
};
