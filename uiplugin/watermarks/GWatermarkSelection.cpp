/*
 * Reads and writes the selected watermark name together with its page mode, and walks the names in
 * the definition list. Names are stored as multi-byte text and converted to wide text for the
 * callers. Reading the current name also validates it, so a query can write settings when the
 * definition is gone.
 */
#include "uiplugin/watermarks/GWatermarkSelection.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"

namespace {

constexpr UINT kSelectionNoneLabel = 11060;

// Null for an entry that is null, is not a composite or has no string under the name key, so
// callers need a single check.
const GStringAttribute* selectionNameOf(const MPersistentObject* entry)
{
    const auto* definition = dynamic_cast<const GAttributeComposite*>(entry);
    return definition ? dynamic_cast<const GStringAttribute*>(definition->findByKey(eAttr_WatermarkDefinitionName))
                      : nullptr;
}

}  // namespace

GWatermarkSelection::GWatermarkSelection(GSheetModel* model) : GFeature(model) { }

bool GWatermarkSelection::nameChanged()
{
    return model()->settingsOf(eAttr_WatermarkName).wasChanged(eAttr_WatermarkName) != 0;
}

bool GWatermarkSelection::listChanged()
{
    return model()->settingsOf(eAttr_WatermarkList).wasChanged(eAttr_WatermarkList) != 0;
}

void GWatermarkSelection::beginDefinitions() { m_next = 0; }

bool GWatermarkSelection::nextDefinitionName(RWWString& name)
{
    name = RWWString();
    GAttributeComposite* list = model()->watermarkList();
    if (!list || m_next >= list->entries()) return false;
    // The index moves on even when the entry has no name, so a further call continues behind it.
    const GStringAttribute* stored = selectionNameOf(list->childAt(m_next++));
    if (!stored) return false;
    name = RWWString(stored->value().data(), stored->value().length(), RWWString::multiByte);
    return true;
}

void GWatermarkSelection::select(const RWWString& name)
{
    RWWString label;
    GUIResources::loadString(kSelectionNoneLabel, label);
    RWWString chosen = name;
    // The choice lives where the job reads it; a tree without it gains it.
    GSettingsAccess settings = model()->watermarkChoice();
    // Mode 2 stands for no watermark. For a real name, a stored 1 stays 1, while a stored 2 or a
    // missing value becomes 0.
    int16_t mode = 2;
    if (chosen.length() == 0 || chosen == label) {
        chosen = RWWString();
    } else {
        int32_t stored = 0;
        mode = settings.getValue(eAttr_WatermarkPages, stored) && stored != 2 ? static_cast<int16_t>(stored) : 0;
    }
    settings.setValue(eAttr_WatermarkPages, mode);
    settings.setString(eAttr_WatermarkName, chosen.toMultiByte());
}

bool GWatermarkSelection::currentName(RWWString& name)
{
    RWCString stored;
    const bool found = model()->settingsOf(eAttr_WatermarkName).getString(eAttr_WatermarkName, stored) != 0;
    name = RWWString(stored.data(), stored.length(), RWWString::multiByte);
    // Validation runs only for a stored name; when none is stored, the settings stay untouched.
    return found && validateName(name);
}

bool GWatermarkSelection::validateName(RWWString& name)
{
    const RWCString wanted = name.toMultiByte();
    if (GAttributeComposite* list = model()->watermarkList()) {
        for (uint32_t i = 0; i < list->entries(); ++i) {
            const GStringAttribute* stored = selectionNameOf(list->childAt(i));
            if (stored && stored->value() == wanted) return true;
        }
    }
    // Reached without a list as well as without a match. Selecting the empty name writes mode 2
    // and clears the stored name, so no dangling choice remains.
    name = RWWString();
    select(name);
    return false;
}
