#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// The disk switch: turning it sets the installed memory to the amount for
// its state, keeps collation in step where the document asks for it, and
// carries the held-job choice the device may offer.
class GAmountSwitchFeature : public GValueFeature {
public:
    explicit GAmountSwitchFeature(GSheetModel* model);

    // The memory amount first (the document's 336 off and 337 on when it
    // holds both, else 414 and 1157), collation with key 855 at 1, then the
    // switch: the switch's write result.
    int setValue(int16_t value) override;
    // Whether the switch, the held-job enable or key 925 changed.
    int changedInEdit() override;
    int16_t amount();
    int16_t value319();
    // The device's held-job support.
    int16_t heldJobAvailable();
    // The held-job choice; 0 without the device's support.
    int16_t heldJob();
    // Writes the choice when the device supports held jobs (the write's
    // result); else writes nothing and answers the support value.
    int setHeldJob(int16_t value);
    int16_t deviceValue519();
    // 0 when absent.
    int16_t value925();
    // 1 without key 928, else whether it is not 0.
    int enabled928();

private:
    int16_t documentValue(const int32_t& key);
    int16_t deviceValue(const int32_t& key);
};
