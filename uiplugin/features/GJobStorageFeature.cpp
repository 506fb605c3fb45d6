/*
 * Reads and writes how a job is kept, in the document settings; only key238 asks the printer's
 * configuration instead. The three texts share the helpers text and setText, which convert between
 * the engine's string type and std::u16string. Numbers start from 0 before they are read, so an
 * absent key gives 0.
 */
#include "uiplugin/features/GJobStorageFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"

GJobStorageFeature::GJobStorageFeature(GSheetModel* model) : GValueFeature(model, eAttr_JobHold) { }

int GJobStorageFeature::changedInEdit()
{
    const GSettingsAccess settings = model()->documentSettings();
    // One changed key is enough. A further setting shown with this feature has to join this list,
    // or its changes go unnoticed here.
    for (const int32_t key :
        {eAttr_JobHold, eAttr_JobHoldType, eAttr_HeldJobUserName, eAttr_HeldJobName, eAttr_JobHoldKey})
        if (settings.wasChanged(key)) return 1;
    return 0;
}

std::u16string GJobStorageFeature::userName() { return text(eAttr_HeldJobUserName); }

void GJobStorageFeature::setUserName(const std::u16string& text) { setText(eAttr_HeldJobUserName, text); }

std::u16string GJobStorageFeature::jobName() { return text(eAttr_HeldJobName); }

void GJobStorageFeature::setJobName(const std::u16string& text) { setText(eAttr_HeldJobName, text); }

std::u16string GJobStorageFeature::holdKey() { return text(eAttr_JobHoldKey); }

void GJobStorageFeature::setHoldKey(const std::u16string& text) { setText(eAttr_JobHoldKey, text); }

int16_t GJobStorageFeature::holdType()
{
    int32_t value = 0;
    model()->documentSettings().getValue(eAttr_JobHoldType, value);
    return static_cast<int16_t>(value);
}

void GJobStorageFeature::setHoldType(int16_t type) { model()->documentSettings().setValue(eAttr_JobHoldType, type); }

int16_t GJobStorageFeature::key238()
{
    int32_t value = 0;
    // This comes from the configuration, so an edit of the document's settings is not what decides
    // it.
    model()->configurationAccess().getValue(eAttr_JobStorageAltCaptions, value);
    return static_cast<int16_t>(value);
}

bool GJobStorageFeature::storageInstalled()
{
    int32_t value = 0;
    model()->documentSettings().getValue(eAttr_DiskInstalled, value);
    // An absent key or a value other than 1 counts as no disk.
    return value == 1;
}

std::u16string GJobStorageFeature::text(int32_t key)
{
    RWWString value;
    // The result of the lookup is not needed: without the key the text stays empty.
    model()->documentSettings().getString(key, value);
    return value.str();
}

void GJobStorageFeature::setText(int32_t key, const std::u16string& text)
{
    model()->documentSettings().setString(key, RWWString(text));
}
