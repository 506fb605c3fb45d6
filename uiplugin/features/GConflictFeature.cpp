/*
 * Decides whether a conflict indicator shows from the sheet's access flags and two neighbouring UI
 * state values.
 */
#include "uiplugin/features/GConflictFeature.h"

namespace {

constexpr int16_t kLockedMessage = 11902;
constexpr int16_t kFirstRuleMessage = 5300;
constexpr int16_t kLastRuleMessage = 5399;

}  // namespace

int16_t GConflictFeature::state()
{
    if (accessFlags() & 1) return eState_Hidden;
    const int16_t message = messageId();
    if (uiStateValue(m_stateKey) == 1) return message == kLockedMessage ? eState_Hidden : eState_Enabled;
    // With the state at 0, message 5350 still shows the indicator, while 5400 hides it.
    return message >= kFirstRuleMessage && message <= kLastRuleMessage ? eState_Enabled : eState_Hidden;
}

int16_t GConflictFeature::messageId() { return uiStateValue(m_stateKey + 1); }
