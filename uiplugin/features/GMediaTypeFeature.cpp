/*
 * Translates between the media names kept in the settings and the ids and display strings shown to
 * the user. The paper tab selects which of two settings is read or written, the first paper's or
 * the later pages'. Custom names come from the model through an iterator that startCustomNames
 * must set up before nextCustomName is called.
 */
#include "uiplugin/features/GMediaTypeFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/device/GFormToTrayDatabase.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MIterator.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <cstring>

namespace {

// Pairs a display string id with the exact name stored in the settings; both directions of the
// translation use the one table.
struct NamedMedia {
    int16_t id;
    const char* name;
};

constexpr NamedMedia kNamedMedia[] = {
    {11101, "Plain"},
    {11124, "PremIJPaper"},
    {11125, "PremIJHeavy"},
    {11126, "PremIJBright"},
    {11127, "PremIJPhoto"},
    {11128, "IJPhoto"},
    {11129, "PremIJTrans"},
    {11130, "BrochGloss"},
    {11131, "BrochMatte"},
};

// The keys whose change shows anew.
constexpr int32_t kMediaTypeKeys[] = {eAttr_UiPaperTab, eAttr_MediaTypeName, eAttr_AlternateMediaTypeName,
    eAttr_SeparateAlternatePages, eAttr_MediaNames};

}  // namespace

GMediaTypeFeature::GMediaTypeFeature(GSheetModel* model) : GFeature(model) { }

GMediaTypeFeature::~GMediaTypeFeature() = default;

// The comparison is case-sensitive, so "plain" gives 11133 while "Plain" gives 11101.
int16_t GMediaTypeFeature::idOfName(const RWCString& name)
{
    for (const auto& media : kNamedMedia)
        if (std::strcmp(name.data(), media.name) == 0) return media.id;
    return kCustom;
}

RWCString GMediaTypeFeature::nameOfId(int32_t id, const RWCString& text)
{
    // Ids above 11131 have no table entry, so the caller's text is the name. Below that, 11126
    // gives "PremIJBright" and an unlisted 11110 falls through to "Plain".
    if (id > kLastNamed) return text;
    for (const auto& media : kNamedMedia)
        if (media.id == id && id != kPlain) return RWCString(media.name);
    return RWCString("Plain");
}

const GFormToTrayDatabase* GMediaTypeFeature::database()
{
    return static_cast<const GFormToTrayDatabase*>(
        model()->documentSettings().findAttribute(eAttr_FormToTrayDatabase, ClassID::GFormToTrayDatabase));
}

bool GMediaTypeFeature::editingFirstPaper() { return uiStateValue(eAttr_UiPaperTab) == 0; }

bool GMediaTypeFeature::hasCustomAssignments()
{
    const GFormToTrayDatabase* assignments = database();
    return assignments && assignments->hasCustomAssignments();
}

// Under fit to size the sheet actually fed is the target size, so that form is looked up instead
// of the document's paper size.
bool GMediaTypeFeature::isAssigned(int16_t id)
{
    const GFormToTrayDatabase* assignments = database();
    if (!assignments) return false;
    GSettingsAccess settings = model()->documentSettings();
    int32_t fit = 0, form = 0;
    settings.getValue(eAttr_FitToSize, fit);
    settings.getValue(fit != 0 ? eAttr_FitToSizePaperSize : eAttr_PaperSize, form);
    return assignments->isFormMediaAssigned(static_cast<int16_t>(form), id) != 0;
}

void GMediaTypeFeature::startCustomNames()
{
    const GAttributeComposite* names = model()->mediaNames();
    // Without media names the iterator is null and the walk ends at once.
    m_names.reset(names ? names->newIterator() : nullptr);
}

bool GMediaTypeFeature::nextCustomName(RWWString& name)
{
    // The iterator is advanced before each read, and children that are not strings are passed
    // over.
    while (m_names && ++*m_names) {
        const auto* text = dynamic_cast<const GStringAttribute*>(m_names->key());
        if (!text) continue;
        name = RWWString(text->value().data(), RWWString::multiByte);
        return true;
    }
    return false;
}

void GMediaTypeFeature::currentName(RWCString& name)
{
    model()->documentSettings().getString(
        editingFirstPaper() ? eAttr_MediaTypeName : eAttr_AlternateMediaTypeName, name);
    const int16_t id = idOfName(name);
    // A custom name has no display string and is shown as stored.
    if (id > kLastNamed) return;
    RWWString shown;
    // When the string cannot be loaded, the stored name remains as the result.
    if (GUIResources::loadString(static_cast<UINT>(id), shown) > 0)
        name = shown.isAscii() ? shown.toAscii() : shown.toMultiByte();
}

int GMediaTypeFeature::setName(const RWCString& text, int32_t id)
{
    const RWCString stored = nameOfId(id, text);
    GSettingsAccess settings = model()->documentSettings();
    if (!editingFirstPaper()) return settings.setString(eAttr_AlternateMediaTypeName, stored);
    const int result = settings.setString(eAttr_MediaTypeName, stored);
    int32_t separate = 0;
    settings.getValue(eAttr_SeparateAlternatePages, separate);
    // With no separate paper for later pages both settings must agree, so the name is written
    // twice; the result returned is that of the first write.
    if (separate == 0) settings.setString(eAttr_AlternateMediaTypeName, stored);
    return result;
}

int GMediaTypeFeature::changedInEdit()
{
    GSettingsAccess settings = model()->documentSettings();
    for (int32_t key : kMediaTypeKeys)
        if (settings.wasChanged(key)) return 1;
    // A new paper size matters only when trays have custom assignments, since isAssigned then
    // depends on the form.
    return hasCustomAssignments() && settings.wasChanged(eAttr_PaperSize) ? 1 : 0;
}
