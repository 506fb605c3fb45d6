#pragma once
#include "uiplugin/GValueFeature.h"

#include <cstdint>
#include <memory>

class GSettingsStore;

// The switch of the printer's mass-storage fonts: a change is carried into
// the printer's own settings before the document's value is written.
class GMassStorageFontsFeature : public GValueFeature {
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

private:
    std::unique_ptr<GSettingsStore> printerSettings();
};
