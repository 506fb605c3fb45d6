/*
 * Writes the settings that depend on the disk switch before the switch itself, and reads the
 * related values one key at a time. Reads take one of two paths: documentValue looks in the
 * settings that hold the key, deviceValue in the device defaults. Both narrow the result to 16
 * bits and start from 0, which is what an absent key yields.
 */
#include "uiplugin/features/GAmountSwitchFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"

namespace {

// The installed memory for the switch off and on when the document names
// no amounts of its own.
constexpr int16_t kAmountOff = 414, kAmountOn = 1157;

}  // namespace

GAmountSwitchFeature::GAmountSwitchFeature(GSheetModel* model) : GValueFeature(model, eAttr_DiskInstalled) { }

int GAmountSwitchFeature::setValue(int16_t value)
{
    GSettingsAccess document = model()->documentSettings();
    // Anything but 0 counts as on here, while the base class below still receives the value as
    // given.
    int16_t amount = value == 0 ? kAmountOff : kAmountOn;
    // Both amounts must be present. A document holding just one gets the built-in pair, so the two
    // states never mix sources.
    if (document.has(eAttr_MemoryWithoutDisk) && document.has(eAttr_MemoryWithDisk))
        amount = documentValue(value == 0 ? eAttr_MemoryWithoutDisk : eAttr_MemoryWithDisk);
    document.setValue(eAttr_InstalledMemory, amount);
    int32_t collation = 0;
    // Collation follows the switch only if the key exists and is exactly 1. Availability and
    // collation then get the same 0 or 1, so the box and its setting agree.
    if (document.getValue(eAttr_CollateWithDisk, collation) && collation == 1) {
        const int16_t on = value == 0 ? 0 : 1;
        model()->settingsOf(eAttr_CollationAvailable).setValue(eAttr_CollationAvailable, on);
        document.setValue(eAttr_Collate, on);
    }
    return GValueFeature::setValue(value);
}

int GAmountSwitchFeature::changedInEdit()
{
    GSettingsAccess document = model()->documentSettings();
    return document.wasChanged(eAttr_DiskInstalled) || document.wasChanged(eAttr_HeldJobEnable) ||
            document.wasChanged(eAttr_AmountSwitchOption)
        ? 1
        : 0;
}

int16_t GAmountSwitchFeature::amount() { return documentValue(eAttr_InstalledMemory); }

int16_t GAmountSwitchFeature::value319() { return documentValue(eAttr_AmountSwitchValue); }

int16_t GAmountSwitchFeature::heldJobAvailable() { return deviceValue(eAttr_HeldJobEnable); }

// Without support the stored choice is masked, not erased.
int16_t GAmountSwitchFeature::heldJob() { return heldJobAvailable() == 1 ? documentValue(eAttr_HeldJob) : 0; }

int GAmountSwitchFeature::setHeldJob(int16_t value)
{
    const int16_t available = heldJobAvailable();
    // A support value of 0 comes back as 0 with the document untouched; only exactly 1 lets the
    // write through.
    if (available != 1) return available;
    return model()->documentSettings().setValue(eAttr_HeldJob, value);
}

int16_t GAmountSwitchFeature::deviceValue519() { return deviceValue(eAttr_JobHoldNeedsDisk); }

int16_t GAmountSwitchFeature::value925() { return documentValue(eAttr_AmountSwitchOption); }

int GAmountSwitchFeature::enabled928()
{
    int32_t value = 0;
    // A document without the key counts as enabled, so the failed read must be told apart from a
    // stored 0.
    if (!model()->documentSettings().getValue(eAttr_AmountSwitchEnable, value)) return 1;
    return value != 0 ? 1 : 0;
}

int16_t GAmountSwitchFeature::documentValue(const int32_t& key)
{
    int32_t value = 0;
    model()->settingsOf(key).getValue(key, value);
    return static_cast<int16_t>(value);
}

int16_t GAmountSwitchFeature::deviceValue(const int32_t& key)
{
    int32_t value = 0;
    model()->deviceDefaultsAccess().getValue(key, value);
    return static_cast<int16_t>(value);
}
