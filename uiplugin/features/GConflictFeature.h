#pragma once
#include "uiplugin/features/GFeature.h"

#include <cstdint>

// The state of a conflict indicator from a pair of UI-state keys: the state
// key S that the rules set and the message key S + 1 that names the string
// explaining the conflict.
class GConflictFeature : public GFeature {
public:
    GConflictFeature(GSheetModel* model, int32_t stateKey) : GFeature(model), m_stateKey(stateKey) { }

    // Hidden (2) on a locked sheet. Shown (0) while S is 1, unless the
    // message is 11902; with S other than 1 only for a message from 5300 to
    // 5399. Hidden otherwise.
    int16_t state() override;
    // The string id of the message key; 0 when absent.
    int16_t messageId();
    int32_t stateKey() const { return m_stateKey; }

private:
    int32_t m_stateKey;
};
