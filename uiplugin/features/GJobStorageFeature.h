#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>
#include <string>

// Whether and how a job is kept in the printer (key 287: 0 not kept, 1 to 4
// the storage modes), whether a kept job is private (290), and the three
// texts the job header sends with it: the user name (440), the job name
// (282) and the four-digit key (284). A text the settings do not hold reads
// empty and is never written.
class GJobStorageFeature : public GValueFeature {
public:
    explicit GJobStorageFeature(GSheetModel* model);

    // The mode, the private flag or one of the three texts changed.
    int changedInEdit() override;

    std::u16string userName();
    void setUserName(const std::u16string& text);
    std::u16string jobName();
    void setJobName(const std::u16string& text);
    std::u16string holdKey();
    void setHoldKey(const std::u16string& text);
    int16_t holdType();
    void setHoldType(int16_t type);
    // Key 238 of the printer's configuration, 0 when absent.
    int16_t key238();
    // A disk is installed (key 239 holds 1): modes 1 and 3 may be chosen.
    bool storageInstalled();

private:
    std::u16string text(int32_t key);
    void setText(int32_t key, const std::u16string& text);
};
