/*
 * Keeps the mass storage fonts switch in two places: the document setting behind the base class
 * and the printer's own settings store. setValue updates the store first and the document setting
 * last. The remaining methods only read, from the configuration or from the store.
 */
#include "uiplugin/features/GMassStorageFontsFeature.h"

#include "driverui/GNTDriver.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GSettingsStore.h"
#include "engine/foundation/osfactry.h"
#include "uiplugin/sheet/GSheetModel.h"

namespace {

// Both ends are included, so switching off covers storages 6, 7, 8 and 9.
constexpr int kFirstDimmStorage = 6, kLastDimmStorage = 9;

}  // namespace

GMassStorageFontsFeature::GMassStorageFontsFeature(GSheetModel* model)
    : GValueFeature(model, eAttr_MassStorageFonts) { }

GMassStorageFontsFeature::~GMassStorageFontsFeature() = default;

int GMassStorageFontsFeature::setValue(int16_t value)
{
    // The comparison has to come before the base class stores the new value, or no change would be
    // seen. An unchanged value leaves the printer's settings alone.
    if (value != GValueFeature::value()) {
        // Without a store this part is skipped, and the document setting is still written below.
        if (std::unique_ptr<GSettingsStore> settings = printerSettings()) {
            if (value == 1) {
                SetHasMassStorageFonts(1, *settings);
            } else {
                // Switching on takes one call, but switching off goes through the storages one by
                // one.
                for (int index = kFirstDimmStorage; index <= kLastDimmStorage; ++index)
                    EnableFontStorage(*settings, index, 0);
            }
        }
    }
    return GValueFeature::setValue(value);
}

int GMassStorageFontsFeature::hasStorageOption()
{
    int32_t value = 0;
    model()->configurationAccess().getValue(eAttr_MassStorageOffered, value);
    return value == 1 ? 1 : 0;
}

int16_t GMassStorageFontsFeature::value568()
{
    int32_t value = 0;
    model()->configurationAccess().getValue(eAttr_MassStorageFontsValue, value);
    return static_cast<int16_t>(value);
}

int GMassStorageFontsFeature::massStorageFontsFlag()
{
    std::unique_ptr<GSettingsStore> settings = printerSettings();
    // Without a store the answer is 0, the same as for no fonts.
    return settings ? HasMassStorageFonts(*settings) : 0;
}

int16_t GMassStorageFontsFeature::condition() { return static_cast<int16_t>(hasStorageOption()); }

// Only 1 counts as available, while value568 passes other values on.
int16_t GMassStorageFontsFeature::available() { return value568() == 1 ? 1 : 0; }

std::unique_ptr<GSettingsStore> GMassStorageFontsFeature::printerSettings()
{
    GOSFactory* factory = GOSFactory::instance();
    // Each call asks for a new store, which the caller owns; the result is null when there is no
    // factory.
    return std::unique_ptr<GSettingsStore>(factory ? factory->newSettingsStore(&model()->driverObject()) : nullptr);
}
