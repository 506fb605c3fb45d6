#pragma once
#include "uiplugin/controls/GCheckWithDialogControl.h"
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>
#include <memory>

class GSettingsStore;

// The switch of the printer's mass-storage fonts: a change is carried into
// the printer's own settings before the document's value is written. A box
// with a sub-dialog offers it while the configuration has the storage option
// (237) and lets it be used while key 568 is 1.
class GMassStorageFontsFeature : public GValueFeature, public GCheckWithDialogControl::Condition {
public:
    explicit GMassStorageFontsFeature(GSheetModel* model);
    ~GMassStorageFontsFeature() override;

    // Only a different value touches the printer: 1 sets its mass-storage
    // fonts flag, any other value switches the four DIMM storages off and
    // leaves the flag and the other storages. The document's write result.
    int setValue(int16_t value) override;
    // Whether the configuration's storage option (237) is 1.
    int hasStorageOption();
    // 0 when absent.
    int16_t value568();
    // The printer's mass-storage fonts flag; 0 when its settings cannot be
    // read.
    int massStorageFontsFlag();

    // `hasStorageOption`.
    int16_t condition() override;
    // 1 when `value568` is 1.
    int16_t available() override;

private:
    std::unique_ptr<GSettingsStore> printerSettings();
};
